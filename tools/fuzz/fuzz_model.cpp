// The model file reader on an arbitrary .zmm file: the kind check and the
// whole read, with textures standing in (every texture loads, none touches
// the graphics driver) and shaders on unless FUZZ_SHADERS=0. A TEXT model is
// read into a text actor and then given a text, as the player does, which
// replaces the file's geometry of its first object. The file's text is also
// read with every value noted, as the model tool asks the reader, to the same
// result and meshes. Then the objects' render records, made on request and
// kept.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "actor/actor.h"

#include "core/engine.h"
#include "fuzz_support.h"
#include "fuzz_walker.h"
#include "model/model.h"
#include "model/object.h"
#include "model/value_cursor.h"
#include "render/texture_manager.h"

namespace {

class StubTextures : public ZTextureManager {
 public:
  using ZTextureManager::ZTextureManager;
  int LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool, int kind, bool) override {
    id = ++next_;
    hasAlpha = (path.size() & 1) ? 1 : 0;
    transparency = 0;
    (void)kind;
    return 0;
  }

 private:
  int next_ = 100;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static ZEngine* engine = [] {
    // As a real world runs: shaders on, so normal maps make tangents.
    // FUZZ_SHADERS=0 reads models as without them.
    const char* shaders = std::getenv("FUZZ_SHADERS");
    return fuzz::SilentEngine<StubTextures>(!(shaders && shaders[0] == '0'));
  }();
  const std::string file = fuzz::ScratchFolder() + "/model.zmm";
  fuzz::WriteFile(file, data, size);
  const ZString path = fuzz::ToZ(file);

  int kind = 0;
  if (ReadModelKind(engine, path, kind) != 0) {
    // The player's guess for a file that is no model: one of the kinds.
    kind = GuessModelKind(engine, path);
    if (kind < 0 || kind > ZModel::kText) std::abort();
  }
  std::unique_ptr<ZModel> owned =
      kind == ZModel::kText ? std::make_unique<ZTextActor>(engine) : std::make_unique<ZModel>(engine);
  ZModel& model = *owned;
  const int rc = model.ReadModelFiles(path);
  if (rc != 0 && rc != 1 && rc != 2) std::abort();
  if (rc != 1) {
    // The model's text read again with every value noted, as the model tool
    // asks the reader (runs of binary values then taken one by one): the
    // same result and the same meshes.
    ZFileLoader loader(nullptr);
    if (ReadValueFile(loader, path, false) != 0) std::abort();
    ZValueCursor cursor(loader.Text(), loader.TextEnd());
    std::vector<ZValueRead> reads;
    cursor.SetTrace(&reads);
    ZModel traced(nullptr);
    if (traced.ReadModelText(cursor, path) != rc) std::abort();
    if (rc == 0) {
      if (traced.objects.size() != model.objects.size()) std::abort();
      for (size_t i = 0; i < model.objects.size(); ++i) {
        const ZObject& a = *model.objects[i];
        const ZObject& b = *traced.objects[i];
        if (a.vertexCount != b.vertexCount || a.faceCount != b.faceCount || a.texCoordCount != b.texCoordCount)
          std::abort();
        for (size_t v = 0; v < a.restPositions.size() && v < b.restPositions.size(); ++v)
          if (std::memcmp(&a.restPositions[v], &b.restPositions[v], sizeof(ZVec3)) != 0) std::abort();
        for (size_t f = 0; f < a.faces.size() && f < b.faces.size(); ++f)
          if (std::memcmp(&a.faces[f], &b.faces[f], sizeof(ZIndex3)) != 0) std::abort();
      }
    }
  }
  if (std::getenv("FUZZ_VERBOSE")) std::fprintf(stderr, "kind %d, read %d, %zu objects\n", kind, rc, model.objects.size());
  if (rc == 0) {
    if (auto* text = dynamic_cast<ZTextActor*>(&model)) {
      // Two lines, underlined for odd sizes, the other settings the
      // player's defaults; and the empty list, which keeps the geometry.
      const std::vector<ZString> lines = size % 3 ? std::vector<ZString>{u"Ag", u"O"} : std::vector<ZString>{};
      try {
        text->BuildText(lines, u"arial", 1.0f, 700, 0, static_cast<int>(size & 1), 0, 0, 10.0f,
                        static_cast<int>(size % 5));
      } catch (const std::runtime_error&) {
        std::abort();  // the tessellator is always there
      }
    }
    model.ComputeBounds();
    model.BuildFacePlanes();
    // The render records as the octree asks for them, one by one, and as
    // the sorted-transparency pass keeps them; both agree.
    for (ZObject* o : model.objects) {
      std::vector<ZFaceRecord> asked;
      for (int32_t f = -1; f <= o->faceCount; ++f) asked.push_back(o->FaceRecordAt(f));
      const std::vector<ZFaceRecord>& kept = o->KeepFaceRecords();
      for (size_t f = 0; f < kept.size(); ++f)
        for (int k = 0; k < 3; ++k)
          if (kept[f].positions[k] != asked[f + 1].positions[k] || kept[f].texCoords[k] != asked[f + 1].texCoords[k] ||
              kept[f].colours[k].r != asked[f + 1].colours[k].r)
            std::abort();
    }
  }
  return 0;
}
