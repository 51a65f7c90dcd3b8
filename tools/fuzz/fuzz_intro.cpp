// The intro script reader on an arbitrary scripts\intro.txt in a project
// folder that also holds one image, so that the image commands find files.
// 8-bit text without a mark whose first zero byte has more after it than
// zeros, line ends and blanks is refused: the reading stops, and the
// script is never called missing; with only those after it, a script with
// text before that zero reads as that text alone does. An empty file is a
// missing script.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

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
  const bool reads = intro.ReadScript(fuzz::ToZ(folder), missing);
  if (intro.Count() != intro.Images().size()) std::abort();
  if (size == 0 && !missing) std::abort();
  const bool marked = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF) ||
                                    (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF));
  const size_t firstZero = strnlen(reinterpret_cast<const char*>(data), size);
  if (!marked && firstZero < size) {
    bool zeroInside = false;
    for (size_t i = firstZero; i < size && !zeroInside; ++i) {
      const uint8_t b = data[i];
      zeroInside = b != 0 && b != '\r' && b != '\n' && b != ' ' && b != '\t';
    }
    if (zeroInside && (reads || missing)) std::abort();
    if (!zeroInside && firstZero > 0) {
      // The same script cut at its zero byte.
      fuzz::WriteFile(folder + "/scripts/intro.txt", data, firstZero);
      ZIntro cut(engine);
      bool cutMissing = false;
      if (cut.ReadScript(fuzz::ToZ(folder), cutMissing) != reads || cutMissing != missing) std::abort();
      if (cut.Images().size() != intro.Images().size()) std::abort();
      for (size_t i = 0; i < cut.Images().size(); ++i)
        if (cut.Images()[i].path != intro.Images()[i].path) std::abort();
    }
  }
  for (size_t k = 0; k <= intro.Count(); ++k) {
    (void)intro.GetCurrentImage(k & 1);
    (void)intro.GetCurrentKey();
    (void)intro.Next();
  }
  (void)intro.GetEndImage();
  return 0;
}
