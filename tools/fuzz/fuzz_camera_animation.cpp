// The camera animation reader (.zma, both value forms) on an arbitrary file,
// loaded twice into one camera as a camera script's several files would be;
// then every clip is played past its end, forward and reversed.
#include <cmath>
#include <cstdlib>

#include "core/engine.h"
#include "fuzz_support.h"
#include "model/animation.h"
#include "render/camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static const std::string path = fuzz::ScratchFolder() + "/camera.zma";
  fuzz::WriteFile(path, data, size);
  static ZEngine* engine = [] {
    auto* e = new ZEngine();
    e->silent = 1;
    return e;
  }();
  ZCamera camera(engine);
  for (int pass = 0; pass < 2; ++pass) (void)camera.LoadAnimationFile(fuzz::ToZ(path));
  if (camera.clips.size() != camera.tracks.size()) std::abort();
  for (size_t i = 0; i < camera.clips.size(); ++i) {
    for (bool reverse : {false, true}) {
      camera.reverse = reverse;
      camera.PlayAnimationIndex(static_cast<int>(i));
      for (int step = 0; step < 8; ++step) camera.UpdateAnimation(0.4f);
    }
  }
  return 0;
}
