// The file loader on an arbitrary file: text decoding, binary reading and the
// encoding check, then every value parser, in text and in binary form, over
// the decoded text until one reports the end.
#include <cstdlib>

#include "core/io/file_loader.h"
#include "fuzz_support.h"

namespace {

// Runs the parsers in turn from the start of the text; each must either stop
// (null) or move forward and never past the end.
void ParseAll(const ZChar* text, const ZChar* end, uint8_t mode) {
  gBinaryValueMode = mode;
  const ZChar* pos = text;
  int32_t i = 0, i3[3] = {};
  float f = 0, v2[2] = {};
  ZString s;
  ZVec3 v;
  ZColor3 c;
  ZMatrix4 m;
  for (int step = 0; pos; ++step) {
    const ZChar* next = nullptr;
    switch (step % 9) {
      case 0: next = ParseIntValue(pos, end, i); break;
      case 1: next = ParseFloatValue(pos, end, f); break;
      case 2: next = ParseStringValue(pos, end, s); break;
      case 3: next = ParseVec3Value(pos, end, v); break;
      case 4: next = ParseColor3Value(pos, end, c); break;
      case 5: next = ParseInt3Value(pos, end, i3); break;
      case 6: next = ParseVec2Value(pos, end, v2); break;
      case 7: next = ParseMatrix4x3Value(pos, end, m); break;
      default: next = ParseMatrix3x3Value(pos, end, m); break;
    }
    if (next && (next <= pos || next > end)) std::abort();
    pos = next;
  }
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
