// The file loader on an arbitrary file: text decoding, binary reading and the
// encoding check, then every value parser, in text and in binary form, over
// the decoded text until one reports the end. 8-bit text without a mark is
// checked against the C library's own UTF-8 decoder (iconv): read as text it
// is that decoder's UTF-16 when the decoder takes it whole and it holds a
// byte beyond ASCII, one unit per byte otherwise, and it is refused (named)
// when a byte other than zero, CR, LF, space or tab follows its first zero
// byte; read as bytes it
// is one unit per byte up to that zero, and the later re-read as text gives
// the text read. UTF-16 with a mark, either byte order, is its units.
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/io/file_loader.h"
#include "fuzz_support.h"

namespace {

// Runs the parsers in turn from the start of the text; each must either stop
// (null) or move forward and never past the end.
void ParseAll(const ZChar* text, const ZChar* end, uint8_t mode) {
  gBinaryValueMode = mode;
  fuzz::RunValueParsers(text, end, 0);
}

// The bytes as UTF-16 by iconv, or false when it refuses them (an invalid or
// cut-off sequence).
bool IconvUtf8(const std::string& in, std::u16string& out) {
  static iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string buffer(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) return false;
  const size_t bytes = buffer.size() - dstLeft;
  out.resize(bytes / 2);
  std::memcpy(out.data(), buffer.data(), bytes);
  return true;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  const std::string file = fuzz::ScratchFolder() + "/value_file.txt";
  fuzz::WriteFile(file, data, size);
  const ZString path = fuzz::ToZ(file);
  const bool utf16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
  const bool marked = utf16 || (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF);
  const size_t firstZero = strnlen(reinterpret_cast<const char*>(data), size);
  bool zeroInside = false;
  for (size_t i = firstZero; i < size && !zeroInside; ++i) {
    const uint8_t b = data[i];
    zeroInside = b != 0 && b != '\r' && b != '\n' && b != ' ' && b != '\t';
  }
  // 8-bit text without a mark up to its first zero: one unit per byte, and
  // what it reads as (UTF-8 when iconv takes it whole and it has a byte
  // beyond ASCII).
  std::u16string perByte, eightBit;
  bool high = false;
  for (size_t i = 0; i < firstZero; ++i) {
    perByte.push_back(data[i]);
    high = high || data[i] >= 0x80;
  }
  const bool asUtf8 = high && IconvUtf8(std::string(reinterpret_cast<const char*>(data), firstZero), eightBit);
  if (!asUtf8) eightBit = perByte;

  ZFileLoader loader(nullptr);
  ZChar* text = nullptr;
  const int rc = loader.ReadTextFile(path, &text, true);
  // 8-bit text with a zero byte amid it is refused as such, and only it.
  Check((loader.LastFailure() == ZFileLoader::Failure::kUnreadableEncoding) == (!marked && zeroInside && size > 0));
  if (rc == 0) {
    Check(text && text[loader.TextLength()] == 0);
    const std::u16string read(text, loader.TextLength());
    if (utf16 && size > 2) {
      std::u16string units;
      for (size_t i = 2; i + 1 < size; i += 2)
        units.push_back(data[0] == 0xFF ? static_cast<char16_t>(data[i] | data[i + 1] << 8)
                                        : static_cast<char16_t>(data[i] << 8 | data[i + 1]));
      Check(read == units);
    }
    if (!marked) Check(read == eightBit);
    ParseAll(text, loader.TextEnd(), 0);
    ParseAll(text, loader.TextEnd(), 1);
  }
  if (!marked && size > 0) {
    // Read as bytes (a binary-form model's slots): up to the first zero,
    // whatever follows; then as text on request.
    ZFileLoader byBytes(nullptr);
    Check(byBytes.ReadTextFile(path, nullptr, true, true, ZFileLoader::EightBit::kBytes) == 0);
    Check(std::u16string(byBytes.Text(), byBytes.TextLength()) == perByte);
    Check(byBytes.ReadEightBitAsText() == asUtf8);
    Check(std::u16string(byBytes.Text(), byBytes.TextLength()) == eightBit);
    Check(byBytes.Text()[byBytes.TextLength()] == 0);
  }
  uint8_t* bytes = nullptr;
  if (loader.ReadBinaryFile(path, &bytes, true) == 0) {
    if (static_cast<size_t>(loader.Size()) != size || bytes[size] != 0 || bytes[size + 1] != 0) std::abort();
  }
  (void)loader.DetectEncoding(path, true);
  return 0;
}
