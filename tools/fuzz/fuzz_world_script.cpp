// The world-script interpreter on an arbitrary scripts\world.txt of a
// project folder, read the way load stage 2 reads it (the default script of
// the folder), with the real engine and world and, when one can be made, a
// real GL context for the fog and light words. The first byte of the input
// picks the frame settings an earlier camera script may have left: y-up and
// metres; the script itself can change them again. A sound manager on
// OpenAL Soft's null device serves the sound words; after each input the
// world is reset as a reload resets it, so the cameras, event records,
// particle templates, items and weapon of one input do not pile up.
#include <sys/stat.h>

#include <cstdlib>

#include "media/sound_manager.h"

#include "core/engine.h"
#include "core/world.h"
#include "fuzz_support.h"
#include "render/light_manager.h"
#include "script/world_script.h"
#include "support/gl_context.h"

namespace {

ZEngine* gFuzzEngine = nullptr;
ZWorld* gFuzzWorld = nullptr;
std::string gFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceMessages();
  // The context is made once, before any input, so that what the driver
  // keeps for itself is not taken for a leak of one input.
  static vtest::GlContext* gl = new vtest::GlContext(16, 16);
  (void)gl;
  gFolder = fuzz::ScratchFolder() + "/project";
  ::mkdir(gFolder.c_str(), 0700);
  ::mkdir((gFolder + "/scripts").c_str(), 0700);
  setenv("ALSOFT_DRIVERS", "null", 1);
  gFuzzEngine = new ZEngine();
  gFuzzEngine->silent = 1;
  gFuzzEngine->projectFolder = fuzz::ToZ(gFolder);
  gFuzzEngine->soundManager = new ZSoundManager(gFuzzEngine);
  gFuzzWorld = new ZWorld(gFuzzEngine);
  // Lights are enabled on the context once, so the first input's GL
  // allocations are not counted against it.
  (void)RunWorldScript(gFuzzWorld, u"createpositionallight \"warm\" fixed\r\nfogmode 1\r\n", 0);
  gFuzzWorld->lightManager->DestroyAll();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t settings = size ? data[0] : 0;
  fuzz::WriteFile(gFolder + "/scripts/world.txt", data, size);
  gFuzzEngine->yUp = settings & 1;
  gFuzzEngine->scriptUnitsMeters = (settings >> 1) & 1;
  const int result = RunWorldScript(gFuzzWorld, u"", 1);
  if (result != 0 && result != 4) std::abort();
  if (gFuzzWorld->lightManager->GetLightCount() > ZLightManager::kMaxLights) std::abort();
  // The reset empties the lights too; the next input starts again from
  // GL_LIGHT0.
  gFuzzWorld->Reset();
  return 0;
}
