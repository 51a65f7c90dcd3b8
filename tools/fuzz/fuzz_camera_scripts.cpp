// Camera scripts and their animation files, read the way load stage 2 reads
// them: the input, cut at its first zero byte, becomes two camera scripts of
// a project's scripts folder (Camera_a_script.txt, Camera_b_script.txt)
// beside animation files of both; then every camera builds its views and the
// current one loads its projection, with the real engine and world and a real
// GL context (Mesa; run it under xvfb-run). The first byte picks the y-up,
// metre and stereo settings a project may have.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "core/engine.h"
#include "core/world.h"
#include "fuzz_support.h"
#include "render/camera.h"
#include "render/light_manager.h"
#include "script/world_script.h"
#include "support/gl_context.h"

namespace {

ZEngine* gFuzzEngine = nullptr;
ZWorld* gFuzzWorld = nullptr;
std::string gFolder;

void ClearCameras() {
  gFuzzWorld->currentCamera = nullptr;
  for (ZCamera* c : gFuzzWorld->cameras) delete c;
  gFuzzWorld->cameras.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceMessages();
  static vtest::GlContext* gl = new vtest::GlContext(16, 16);
  (void)gl;
  gFolder = fuzz::ScratchFolder() + "/project";
  ::mkdir(gFolder.c_str(), 0700);
  ::mkdir((gFolder + "/scripts").c_str(), 0700);
  for (const char* name : {"/scripts/Camera_a_1.zma", "/scripts/camera_A_walk.ZMA", "/scripts/Camera_b_x.zma"})
    fuzz::WriteFile(gFolder + name, reinterpret_cast<const uint8_t*>("x"), 1);
  gFuzzEngine = new ZEngine();
  gFuzzEngine->silent = 1;
  gFuzzEngine->projectFolder = fuzz::ToZ(gFolder);
  gFuzzEngine->screenWidth = 64;
  gFuzzEngine->screenHeight = 48;
  gFuzzWorld = new ZWorld(gFuzzEngine);
  // One full load before any input, so that GL's first allocations are not
  // counted against it.
  (void)LoadCameraScripts(gFuzzWorld, gFuzzEngine->projectFolder + u"\\Scripts\\");
  for (ZCamera* c : gFuzzWorld->cameras) c->SetupMultiview(false);
  ClearCameras();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t settings = size ? data[0] : 0;
  const uint8_t* cut = size ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
  const size_t first = cut ? static_cast<size_t>(cut - data) : size;
  fuzz::WriteFile(gFolder + "/scripts/Camera_a_script.txt", data, first);
  fuzz::WriteFile(gFolder + "/scripts/Camera_b_script.txt", cut ? cut + 1 : data, cut ? size - first - 1 : 0);
  gFuzzEngine->yUp = settings & 1;
  gFuzzEngine->scriptUnitsMeters = (settings >> 1) & 1;
  gFuzzEngine->stereo = (settings >> 2) & 1;
  gFuzzEngine->projectVersion = (settings & 8) ? 1.1f : 1.0f;
  const int result = LoadCameraScripts(gFuzzWorld, gFuzzEngine->projectFolder + u"\\Scripts\\");
  if (result != 0 && result != 4) std::abort();
  // A camera always exists after a load that succeeded, and the current
  // camera is one of the list.
  if (result == 0 && (gFuzzWorld->cameras.empty() || !gFuzzWorld->currentCamera)) std::abort();
  bool found = gFuzzWorld->currentCamera == nullptr;
  for (ZCamera* c : gFuzzWorld->cameras) found = found || c == gFuzzWorld->currentCamera;
  if (!found) std::abort();
  if (result == 0) {
    for (ZCamera* c : gFuzzWorld->cameras) {
      c->SetupMultiview(false);
      c->SyncViewCameras();
    }
    gFuzzWorld->currentCamera->ApplyProjection();
  }
  gFuzzEngine->modelRotate = 0;
  gFuzzWorld->lightManager->DestroyAll();
  ClearCameras();
  return 0;
}
