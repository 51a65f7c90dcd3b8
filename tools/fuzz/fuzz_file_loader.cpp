// The file loader on an arbitrary file: text decoding, binary reading and the
// encoding check, then every value parser, in text and in binary form, over
// the decoded text until one reports the end. 8-bit text without a mark is
// checked against the C library's own UTF-8 decoder (iconv): read as text it
// is that decoder's UTF-16 when the decoder takes it whole and it holds a
// byte beyond ASCII, one unit per byte otherwise; read as bytes it is one
// unit per byte, and the later re-read as text gives the text read.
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
  const bool marked = (size >= 3 && data[0] == 0xFF && data[1] == 0xFE) ||
                      (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) ||
                      (size == 2 && data[0] == 0xFF && data[1] == 0xFE);

  ZFileLoader loader(nullptr);
  ZChar* text = nullptr;
  if (loader.ReadTextFile(path, &text, true) == 0) {
    Check(text && text[loader.TextLength()] == 0);
    const std::u16string read(text, loader.TextLength());
    if (!marked) {
      const std::string bytes(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
      std::u16string perByte;
      bool high = false;
      for (unsigned char b : bytes) {
        perByte.push_back(b);
        high = high || b >= 0x80;
      }
      std::u16string utf8;
      const bool asUtf8 = high && IconvUtf8(bytes, utf8);
      Check(read == (asUtf8 ? utf8 : perByte));
      ZFileLoader byBytes(nullptr);
      Check(byBytes.ReadTextFile(path, nullptr, true, true, ZFileLoader::EightBit::kBytes) == 0);
      Check(std::u16string(byBytes.Text(), byBytes.TextLength()) == perByte);
      Check(byBytes.ReadEightBitAsText() == asUtf8);
      Check(std::u16string(byBytes.Text(), byBytes.TextLength()) == read);
      Check(byBytes.Text()[byBytes.TextLength()] == 0);
    }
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
