// Camera scripts and their animation files, read the way load stage 2 reads
// them: the input, cut at its first zero byte, becomes two camera scripts of
// a project's scripts folder (Camera_a_script.txt, Camera_b_script.txt)
// beside animation files of both; then every camera builds its views and the
// current one loads its projection and plays its clips for a moment, with
// the real engine and world and a real GL context (Mesa; run it under
// xvfb-run). The first byte picks the y-up, metre and stereo settings a
// project may have. The animation files are valid clips (a text "CAMERA_LOOKAT"
// clip, a free-running one and a binary one), so that a script's camera gets
// real clips; whatever status the load returns is accepted.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/engine.h"
#include "core/world.h"
#include "fuzz_support.h"
#include "model/model_writer.h"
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
  const std::string lookAt =
      "A\r\nZANIMATION\r\n1.0\r\nTYPE\r\nCAMERA_LOOKAT\r\nREPEAT\r\nCYCLIC_REVERSIBLE\r\nFRAMES\r\n31\r\n"
      "NAME\r\nFly\r\nPOSITION_KEYS\r\n3\r\n0\r\n0 0 5\r\n15\r\n10 0 5\r\n30\r\n20 0 5\r\n"
      "LOOKAT_KEYS\r\n3\r\n0\r\n0 10 5\r\n15\r\n10 10 5\r\n30\r\n20 10 5\r\nDEPTHSCALE_KEYS\r\n2\r\n"
      "0\r\n0.5\r\n15\r\n0.6\r\n3DTO2D_KEYS\r\n2\r\n0\r\n1.0\r\n15\r\n0.5\r\nEND_ANIMATION\r\nEND_FILE\r\n";
  const std::string freeRun =
      "A\nZANIMATION\n1.0\nREPEAT\nFREE-RUN\nFRAMES\n11\nPOSITION_KEYS\n2\n0\n0.0 0.0 0.0\n10\n1.0 2.0 3.0\n"
      "END_ANIMATION\nEND_FILE\n";
  ZValueList binary;
  binary.Str(u"ZANIMATION").Float(1.0f).Str(u"REPEAT").Str(u"REVERSIBLE").Str(u"FRAMES").Int(21);
  binary.Str(u"NAME").Str(u"back").Str(u"POSITION_KEYS").Int(2).Int(0).Vec3(1, 1, 1).Int(20).Vec3(2, 4, 8);
  binary.Str(u"END_ANIMATION").Str(u"END_FILE");
  const std::string binaryClip = WriteBinaryValues(binary.entries);
  const std::pair<const char*, const std::string*> clips[] = {
      {"/scripts/Camera_a_1.zma", &lookAt}, {"/scripts/camera_A_walk.ZMA", &freeRun}, {"/scripts/Camera_b_x.zma", &binaryClip}};
  for (const auto& [name, bytes] : clips)
    fuzz::WriteFile(gFolder + name, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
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
  // Any status: the scripts' own (4 after a script error), an animation
  // file's (1 when it is incomplete, the loader's codes).
  const int result = LoadCameraScripts(gFuzzWorld, gFuzzEngine->projectFolder + u"\\Scripts\\");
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
    // Every clip of every camera, played for a moment past its end.
    for (ZCamera* c : gFuzzWorld->cameras) {
      for (size_t i = 0; i < c->clips.size(); ++i) {
        c->PlayAnimationIndex(static_cast<int>(i));
        for (int step = 0; step < 8; ++step) c->UpdateAnimation(0.3f);
      }
    }
  }
  gFuzzEngine->modelRotate = 0;
  gFuzzWorld->lightManager->DestroyAll();
  ClearCameras();
  return 0;
}
