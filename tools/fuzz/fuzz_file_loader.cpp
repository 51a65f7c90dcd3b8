// The file loader on an arbitrary file: text decoding, binary reading and the
// encoding check, then every value parser, in text and in binary form, over
// the decoded text until one reports the end.
#include <cstdlib>

#include "foundation/io/file_loader.h"
#include "fuzz_support.h"

namespace {

// Runs the parsers in turn from the start of the text; each must either stop
// (null) or move forward and never past the end.
void ParseAll(const ZChar* text, const ZChar* end, uint8_t mode) {
  gBinaryValueMode = mode;
  fuzz::RunValueParsers(text, end, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  const std::string file = fuzz::ScratchFolder() + "/value_file.txt";
  fuzz::WriteFile(file, data, size);
  const ZString path = fuzz::ToZ(file);

  ZFileLoader loader(nullptr);
  ZChar* text = nullptr;
  if (loader.ReadTextFile(path, &text, true) == 0) {
    if (!text || text[loader.TextLength()] != 0) std::abort();
    ParseAll(text, loader.TextEnd(), 0);
    ParseAll(text, loader.TextEnd(), 1);
  }
  uint8_t* bytes = nullptr;
  if (loader.ReadBinaryFile(path, &bytes, true) == 0) {
    if (static_cast<size_t>(loader.Size()) != size || bytes[size] != 0 || bytes[size + 1] != 0) std::abort();
  }
  (void)loader.DetectEncoding(path, true);
  return 0;
}
