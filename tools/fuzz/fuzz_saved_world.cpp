// A saved world, read as load stage 5 reads a chosen one
// (ZWorld::ReadSavedGame: the actor block, then the camera block, through one
// bounded byte reader) into a world with a current camera. A file it takes
// is saved again (ZWorld::SaveGame into the project's saved folder) and that
// file must be taken too; a refused one leaves the "File Error" or the
// loader's message and code, never a read outside the bytes.
#include <cstdlib>
#include <string>

#include "core/engine.h"
#include "core/world.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "render/camera.h"

namespace {

struct World {
  ZEngine engine;
  ZWorld world{&engine};
  ZCamera* camera = new ZCamera(&engine);
  plat::ManualClock clock;

  World() {
    const std::string level = fuzz::ScratchFolder() + "/level";
    if (std::system(("mkdir -p '" + level + "/Saved'").c_str()) != 0) std::abort();
    engine.projectFolder = fuzz::ToZ(level);
    camera->SetName(u"main");
    world.cameras.push_back(camera);
    world.currentCamera = camera;
    clock.SetLocalTime({2011, 3, 7, 9, 5, 0, 0, 0});
    plat::SetClock(&clock);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static World* w = new World;  // one world for the run
  const std::string input = fuzz::ScratchFolder() + "/input.vws";
  fuzz::WriteFile(input, data, size);
  const int rc = w->world.ReadSavedGame(fuzz::ToZ(input));
  if (rc != 0) return 0;
  if (size < ZCamera::kRecordSize) std::abort();  // a block taken past the end
  w->world.SaveGame();
  const ZString again = w->engine.projectFolder + u"\\Saved\\Saved 3-7-2011 9_5_0.vws";
  if (w->world.ReadSavedGame(again) != 0) std::abort();
  return 0;
}
