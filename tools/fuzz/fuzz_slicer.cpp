// Avatar assembly on an arbitrary model file: its first object with faces is
// the body, its objects named "slicer..." are slicer volumes of the object
// before them, and every other object is a clothing piece whose covers and
// layer come from its place in the file. The slicer passes, cuts, writes the
// cut meshes and has the model reader read them back (both value forms, as
// the file was written). First byte of nothing: the input is the file.
#include <cstdlib>

#include "avatar/mesh_slicer.h"
#include "avatar/object_context.h"
#include "core/engine.h"
#include "fuzz_support.h"
#include "model/model.h"
#include "model/object.h"
#include "render/texture_manager.h"

namespace {

class StubTextures : public ZTextureManager {
 public:
  using ZTextureManager::ZTextureManager;
  int LoadTexture(ZString&, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool, int, bool) override {
    id = ++next_;
    hasAlpha = 0;
    transparency = 0;
    return 0;
  }

 private:
  int next_ = 100;
};

bool IsVolume(const ZObject* o) { return o->name.find(u"slicer") != ZString::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static ZEngine* engine = [] {
    ZVariantFlags flags;
    flags.player = 1;
    auto* e = new ZEngine(flags);
    e->silent = 1;
    delete e->textureManager;
    e->textureManager = new StubTextures(e);
    return e;
  }();
  const std::string file = fuzz::ScratchFolder() + "/avatar.zmm";
  fuzz::WriteFile(file, data, size);
  ZModel model(engine);
  if (model.ReadModelFiles(fuzz::ToZ(file)) != 0) return 0;

  ZObject* body = nullptr;
  std::vector<std::pair<ZObject*, ZObject*>> volumes;  // (volume, owner)
  ZObject* lastPiece = nullptr;
  int32_t index = 0;
  for (ZObject* o : model.objects) {
    ++index;
    if (IsVolume(o)) {
      if (lastPiece) volumes.emplace_back(o, lastPiece);
      continue;
    }
    auto* context = new ZObjectContext(engine);
    if (!body && o->faceCount > 0) {
      body = o;
      context->partName = u"body";
    } else {
      context->partName = u"piece";
      context->coversFeet = index & 1;
      context->coversLegs = (index >> 1) & 1;
      context->coversTorso = (index >> 2) & 1;
      context->clothingLayer = index % 4;
      lastPiece = o;
    }
    o->SetContext(context);
  }
  if (!body) return 0;

  {
    ZMeshSlicer slicer(engine);
    slicer.SetOwnerModel(&model);
    slicer.SetBody(body);
    for (const auto& [volume, owner] : volumes) slicer.AddSlicerVolume(volume, owner);
    if (!slicer.Slice()) std::abort();  // a main slicer always ends its pass
  }
  for (const auto& entry : volumes) model.RemoveObject(entry.first);
  // Every object, rebuilt ones included, indexes only what it holds.
  for (const ZObject* o : model.objects) {
    for (size_t f = 0; f < o->faces.size(); ++f)
      for (int k = 0; k < 3; ++k) {
        if (o->faces[f][k] < 0 || o->faces[f][k] >= o->vertexCount) std::abort();
        if (f < o->textureFaces.size() && !o->cornerTexCoords.empty() &&
            (o->textureFaces[f][k] < 0 || static_cast<size_t>(o->textureFaces[f][k]) >= o->cornerTexCoords.size()))
          std::abort();
      }
    if (o->skinned && o->skinWeights.size() != static_cast<size_t>(o->vertexCount)) std::abort();
  }
  return 0;
}
