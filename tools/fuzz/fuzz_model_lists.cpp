// The terrain and structure lists on an arbitrary .zmm file: the file is the
// one model of the terrain folder and of the structures folder of a project;
// both lists load, build their planes and free them, as load stages 1, 2 and
// 8 do. The same file read as an actor then builds and refreshes its vertex
// buffers and draw order (everything the draw reads, short of GL).
#include <sys/stat.h>

#include <cstdlib>

#include "core/engine.h"
#include "fuzz_support.h"
#include "fuzz_walker.h"
#include "model/model.h"
#include "model/model_list.h"
#include "model/object.h"
#include "render/texture_manager.h"

namespace {

// Every texture loads (so that textured and normal-mapped groups occur);
// odd-length names have alpha.
class StubTextures : public ZTextureManager {
 public:
  using ZTextureManager::ZTextureManager;
  int LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool, int, bool) override {
    id = static_cast<int>(path.size() % 7) + 1;
    hasAlpha = (path.size() & 1) ? 1 : 0;
    transparency = 0;
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  // As in a world whose card has the shader extensions: normal maps load
  // and tangents are made.
  static ZEngine* engine = fuzz::SilentEngine<StubTextures>(true);
  static const std::string project = [] {
    const std::string p = fuzz::ScratchFolder() + "/level";
    ::mkdir(p.c_str(), 0700);
    ::mkdir((p + "/models").c_str(), 0700);
    ::mkdir((p + "/models/terrain").c_str(), 0700);
    ::mkdir((p + "/models/structures").c_str(), 0700);
    return p;
  }();
  fuzz::WriteFile(project + "/models/terrain/t.zmm", data, size);
  fuzz::WriteFile(project + "/models/structures/s.zmm", data, size);
  engine->projectFolder = fuzz::ToZ(project);

  {
    ZTerrainList terrain(engine);
    ZStructureList structures(engine);
    terrain.LoadFolder(engine->projectFolder);
    structures.LoadFolder(engine->projectFolder);
    if (terrain.Models().size() != 1 || structures.Models().size() != 1) std::abort();
    terrain.FreePlanes();
    structures.FreePlanes();
    if (terrain.TotalFaces() < 0 || structures.TotalFaces() < 0) std::abort();
  }

  ZModel actor(engine);
  actor.actor = 1;
  if (actor.Load(fuzz::ToZ(project + "/models/terrain/t.zmm")) == 0) {
    actor.tint[0] = 128;
    actor.dimmed = 1;
    actor.brightenEnabled = 1;
    actor.RefreshVertexColours();
    for (ZObject* o : actor.objects) {
      o->RefreshVertexBuffers();
      o->RefreshBufferTexCoords();
      o->SortMaterialGroups();
      ZObject copy(*o);
      if (copy.plainVertices.size() != o->plainVertices.size()) std::abort();
    }
  }
  engine->modelBeingLoaded = nullptr;
  return 0;
}
