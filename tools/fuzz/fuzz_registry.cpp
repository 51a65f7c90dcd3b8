// The registry store's reader on an arbitrary user hive file (decoded as
// every text file is: a mark's encoding, UTF-8, else Latin-1): the key
// check, string and number reads of the key and value that the seeds use,
// then a write, which reads and rewrites the whole file as UTF-8; what was
// read before reads the same after it.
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
  const plat::RegStatus numberStatus = plat::RegReadDword(Hive::CurrentUser, key, u"D", number);
  const uint32_t numberBefore = number;
  const plat::RegStatus textStatus = plat::RegReadString(Hive::CurrentUser, key, u"S", text);
  // The first section and value of a name win, in reading and in writing.
  if (plat::RegWriteDword(Hive::CurrentUser, key, u"W", 7)) {
    if (plat::RegReadDword(Hive::CurrentUser, key, u"W", number) != plat::RegStatus::Ok || number != 7) std::abort();
    // Written back (as UTF-8, whatever it was read as), the values read the
    // same (a key the write made now holds only what it wrote).
    auto same = [](plat::RegStatus before, plat::RegStatus after) {
      return after == before || (before == plat::RegStatus::MissingKey && after == plat::RegStatus::MissingValue);
    };
    ZString after;
    uint32_t numberAfter = 0;
    const plat::RegStatus afterStatus = plat::RegReadString(Hive::CurrentUser, key, u"S", after);
    if (!same(textStatus, afterStatus) || (textStatus == plat::RegStatus::Ok && after != text)) std::abort();
    if (!same(numberStatus, plat::RegReadDword(Hive::CurrentUser, key, u"D", numberAfter)) ||
        (numberStatus == plat::RegStatus::Ok && numberAfter != numberBefore))
      std::abort();
  }
  return 0;
}
