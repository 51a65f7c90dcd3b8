// The intro script reader on an arbitrary scripts\intro.txt in a project
// folder that also holds one image, so that the image commands find files.
#include <sys/stat.h>

#include <cstdlib>

#include "core/engine.h"
#include "core/intro.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static const std::string folder = [] {
    const std::string f = fuzz::ScratchFolder() + "/project";
    ::mkdir(f.c_str(), 0700);
    ::mkdir((f + "/scripts").c_str(), 0700);
    ::mkdir((f + "/textures").c_str(), 0700);
    static const uint8_t image[] = {'B', 'M'};
    fuzz::WriteFile(f + "/textures/a.bmp", image, sizeof image);
    return f;
  }();
  fuzz::WriteFile(folder + "/scripts/intro.txt", data, size);

  static ZEngine* engine = [] {
    auto* e = new ZEngine();
    e->silent = 1;
    return e;
  }();
  ZIntro intro(engine);
  bool missing = false;
  (void)intro.ReadScript(fuzz::ToZ(folder), missing);
  if (intro.Count() != intro.Images().size()) std::abort();
  for (size_t k = 0; k <= intro.Count(); ++k) {
    (void)intro.GetCurrentImage(k & 1);
    (void)intro.GetCurrentKey();
    (void)intro.Next();
  }
  (void)intro.GetEndImage();
  return 0;
}
