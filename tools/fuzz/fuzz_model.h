// The model file reader on an arbitrary .zmm file: the kind check and the
// whole read, with textures standing in (every texture loads, none touches
// the graphics driver). Shared by the targets with shaders off and on: with
// shaders on, materials with a normal map build tangents and the map
// branches of finalisation run.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "core/engine.h"
#include "fuzz_support.h"
#include "model/model.h"
#include "model/object.h"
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

namespace fuzz {

inline int RunModelReader(const uint8_t* data, size_t size, bool shaders) {
  fuzz::SilenceMessages();
  static ZEngine* engine = [shaders] {
    auto* e = new ZEngine();
    e->silent = 1;
    e->shadersAvailable = shaders ? 1 : 0;
    delete e->textureManager;
    e->textureManager = new StubTextures(e);
    return e;
  }();
  const std::string file = fuzz::ScratchFolder() + "/model.zmm";
  fuzz::WriteFile(file, data, size);
  const ZString path = fuzz::ToZ(file);

  int kind = 0;
  (void)ReadModelKind(engine, path, kind);
  ZModel model(engine);
  const int rc = model.ReadModelFiles(path);
  if (rc != 0 && rc != 1 && rc != 2) std::abort();
  if (std::getenv("FUZZ_VERBOSE")) std::fprintf(stderr, "kind %d, read %d, %zu objects\n", kind, rc, model.objects.size());
  if (rc == 0) {
    model.ComputeBounds();
    model.BuildFacePlanes();
  }
  return 0;
}

}  // namespace fuzz
