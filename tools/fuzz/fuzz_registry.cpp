// The registry store's reader on an arbitrary user hive file: the key check,
// string and number reads of the key and value that the seeds use, then a
// write, which reads and rewrites the whole file.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "fuzz_support.h"
#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = [] {
    const std::string f = fuzz::ScratchFolder() + "/user.ini";
    ::setenv("VELMORA_HKCU", f.c_str(), 1);
    return f;
  }();
  fuzz::WriteFile(file, data, size);
  using plat::Hive;
  const ZStringView key = u"Software\\K";
  (void)plat::RegKeyExists(Hive::CurrentUser, key);
  ZString text;
  (void)plat::RegReadString(Hive::CurrentUser, key, u"S", text);
  char16_t small[8];
  (void)plat::RegReadString(Hive::CurrentUser, key, u"S", small, sizeof small);
  if (std::find(std::begin(small), std::end(small), u'\0') == std::end(small)) std::abort();  // unterminated
  uint32_t number = 0;
  (void)plat::RegReadDword(Hive::CurrentUser, key, u"D", number);
  // The first section and value of a name win, in reading and in writing.
  if (plat::RegWriteDword(Hive::CurrentUser, key, u"W", 7) &&
      (plat::RegReadDword(Hive::CurrentUser, key, u"W", number) != plat::RegStatus::Ok || number != 7))
    std::abort();
  return 0;
}
