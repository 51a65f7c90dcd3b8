// A click's message file: ReadMessageFile on an arbitrary messages\<name>
// of a project folder, read whole and cut to the message box's limit.
#include <sys/stat.h>

#include <cstdlib>

#include "actor/inventory.h"
#include "core/engine.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static const std::string folder = [] {
    const std::string f = fuzz::ScratchFolder() + "/project";
    ::mkdir(f.c_str(), 0700);
    ::mkdir((f + "/messages").c_str(), 0700);
    return f;
  }();
  static ZEngine* engine = [] {
    auto* e = new ZEngine();
    e->silent = 1;
    e->projectFolder = fuzz::ToZ(folder);
    return e;
  }();
  fuzz::WriteFile(folder + "/messages/note.txt", data, size);
  ZString text = u"unchanged";
  if (ReadMessageFile(engine, u"note.txt", text)) {
    if (text.size() > kMessageTextLimit) std::abort();
  } else if (text != u"unchanged") {
    std::abort();
  }
  return 0;
}
