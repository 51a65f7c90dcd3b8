#include "foundation/io/file_loader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <new>
#include <cstdio>
#include <sys/types.h>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

#include "foundation/io/fresh_memory.h"
#include "foundation/io/message_funnel.h"
#include "platform/output_file.h"
#include "platform/paths.h"

uint8_t gBinaryValueMode = 0;

namespace {

constexpr ZStringView kFileError = u"File Error";

// Reads up to size bytes; a file that shrank meanwhile gives what is left.
size_t ReadAllBytes(FILE* f, uint8_t* dst, size_t size) {
  size_t done = 0;
  while (done < size) {
    const size_t n = std::fread(dst + done, 1, size - done, f);
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::atomic<ZFileLoader::AllocationProbe> gAllocationProbe{nullptr};

void ProbeAllocation(size_t bytes) {
  if (ZFileLoader::AllocationProbe probe = gAllocationProbe.load()) probe(bytes);
}

constexpr ZStringView kTooLarge = u"File is too large: ";
constexpr ZStringView kNoMemory = u"Not enough memory to read file: ";
constexpr ZStringView kZeroInsideText = u"File holds zero bytes amid its text, as UTF-16 saved without its byte-order mark does: ";
// ReadText's answers for a file that holds a byte-order mark and nothing
// else, and for 8-bit text with a zero byte amid it.
constexpr int kOnlyByteOrderMark = -1;
constexpr int kZeroInside = -2;

// A whole file read as text: its bytes from the open file, its units in a
// buffer of the loader's kind.
class FileTextSource final : public plat::TextSource {
 public:
  explicit FileTextSource(FILE* f) : file_(f) {}
  size_t Read(uint8_t* dst, size_t count) override { return ReadAllBytes(file_, dst, count); }
  ZChar* Allocate(size_t units) override {
    ProbeAllocation(units * sizeof(ZChar));
    buffer_.reset(new ZChar[units]);
    AdviseHugePages(buffer_.get(), units * sizeof(ZChar));
    return buffer_.get();
  }
  std::unique_ptr<ZChar[]> Take() { return std::move(buffer_); }

 private:
  FILE* file_;
  std::unique_ptr<ZChar[]> buffer_;
};

}  // namespace

void ZFileLoader::SetAllocationProbe(AllocationProbe probe) { gAllocationProbe.store(probe); }

ZFileLoader::ZFileLoader(ZMessageFunnel* messages) : messages_(messages) {}

ZFileLoader::~ZFileLoader() {
  Close();
  if (buffersNotOwned_) {
    // Whoever took the pointers frees them.
    (void)text_.release();
    (void)bytes_.release();
  }
}

void ZFileLoader::Report(bool show, ZStringView what, ZStringView path) {
  if (!show) return;
  ZString text(what);
  text += path;
  ShowThroughFunnel(messages_, kFileError, text);
}

FILE* ZFileLoader::OpenForRead(ZStringView path, bool showMessages, int64_t& size) {
  failure_ = Failure::kNone;
  if (!FileExists(path, false)) {
    failure_ = Failure::kNotFound;
    ReportFailure(showMessages ? failure_ : Failure::kNone, path);
    return nullptr;
  }
  // A folder, pipe or device is an opening error here; a pipe is never
  // waited on.
  FILE* f = plat::OpenRegularFile(plat::ResolvePath(path), size);
  if (!f) {
    failure_ = Failure::kCannotOpen;
    ReportFailure(showMessages ? failure_ : Failure::kNone, path);
    return nullptr;
  }
  if (size == 0) {
    std::fclose(f);
    failure_ = Failure::kEmpty;
    ReportFailure(showMessages ? failure_ : Failure::kNone, path);
    return nullptr;
  }
  if (size > kMaxLoaderFileBytes) {
    std::fclose(f);
    failure_ = Failure::kTooLarge;
    Report(true, kTooLarge, path);
    return nullptr;
  }
  return f;
}

void ZFileLoader::ReportFailure(Failure failure, ZStringView path) {
  switch (failure) {
    case Failure::kNotFound: Report(true, u"File not found: ", path); break;
    case Failure::kCannotOpen: Report(true, u"Error opening file: ", path); break;
    case Failure::kEmpty: Report(true, u"File is empty: ", path); break;
    default: break;  // none, or shown when it happened
  }
}

template <typename Read>
int ZFileLoader::ReadWhole(ZStringView path, bool showMessages, Read read) {
  path_ = ZString(path);
  int64_t size = 0;
  FILE* f = OpenForRead(path, showMessages, size);
  if (!f) return 1;
  int rc = 1;
  try {
    rc = read(f, size);
  } catch (const std::bad_alloc&) {
    failure_ = Failure::kNoMemory;
    Report(true, kNoMemory, path);
  }
  std::fclose(f);
  if (rc == kOnlyByteOrderMark) {
    // A mark with nothing after it is an empty file, whatever its encoding.
    failure_ = Failure::kEmpty;
    ReportFailure(showMessages ? failure_ : Failure::kNone, path);
    rc = 1;
  } else if (rc == kZeroInside) {
    // Read up to its first zero it would be another text (one letter of a
    // UTF-16 script), failing far from here or not at all.
    failure_ = Failure::kUnreadableEncoding;
    ZString text(kZeroInsideText);
    text += path;
    text += u"\nText is read as UTF-8, as Latin-1, or as UTF-16 with its byte-order mark (FF FE or FE FF).";
    ShowThroughFunnel(messages_, kFileError, text);
    rc = 1;
  }
  return rc;
}

int ZFileLoader::ReadTextFile(ZStringView path, ZChar** outText, bool showMessages, bool terminate,
                              EightBit eightBit) {
  (void)terminate;
  return ReadWhole(path, showMessages,
                   [&](FILE* f, int64_t size) { return ReadText(f, size, outText, eightBit); });
}

bool ZFileLoader::ReadEightBitAsText() {
  const size_t from = eightBitFirstHigh_;
  eightBitFirstHigh_ = kNoEightBitText;
  if (from == kNoEightBitText || !text_ || from >= textLength_) return false;
  const size_t length = plat::ReadEightBitAsUtf8(text_.get(), textLength_, from);
  if (length == textLength_) return false;
  textLength_ = length;
  return true;
}

int ZFileLoader::ReadText(FILE* f, int64_t size, ZChar** outText, EightBit eightBit) {
  // The text buffer is the only buffer as big as the file: UTF-16 units are
  // read straight into it, 8-bit bytes into its upper half and widened and
  // decoded where they lie.
  FileTextSource source(f);
  const plat::DecodedText decoded = plat::DecodeText(source, static_cast<size_t>(size), eightBit == EightBit::kBytes);
  if (decoded.outcome == plat::DecodedText::Outcome::kOnlyMark) return kOnlyByteOrderMark;
  if (decoded.outcome == plat::DecodedText::Outcome::kZeroInside) return kZeroInside;
  size_ = size;
  if (buffersNotOwned_) (void)text_.release();
  text_ = source.Take();
  textLength_ = decoded.length;
  eightBitFirstHigh_ = decoded.firstHigh;
  if (outText) *outText = text_.get();
  return 0;
}

int ZFileLoader::ReadBinaryFile(ZStringView path, uint8_t** outBytes, bool showMessages) {
  return ReadWhole(path, showMessages, [&](FILE* f, int64_t size) { return ReadBytes(f, size, outBytes); });
}

int ZFileLoader::ReadBytes(FILE* f, int64_t size, uint8_t** outBytes) {
  ProbeAllocation(static_cast<size_t>(size) + 2);
  std::unique_ptr<uint8_t[]> raw(new uint8_t[static_cast<size_t>(size) + 2]);
  AdviseHugePages(raw.get(), static_cast<size_t>(size) + 2);
  const size_t n = ReadAllBytes(f, raw.get(), static_cast<size_t>(size));
  raw[n] = 0;
  raw[n + 1] = 0;
  if (buffersNotOwned_) (void)bytes_.release();
  bytes_ = std::move(raw);
  size_ = static_cast<int64_t>(n);
  if (outBytes) *outBytes = bytes_.get();
  return 0;
}

int ZFileLoader::DetectEncoding(ZStringView path, bool showMessages) {
  path_ = ZString(path);
  int64_t size = 0;
  FILE* f = OpenForRead(path, showMessages, size);
  if (!f) return 0;
  uint8_t head[3] = {};
  const size_t n = ReadAllBytes(f, head, 3);
  std::fclose(f);
  size_ = size;
  if (n < 3) return 0;
  plat::TextEncoding encoding;
  plat::ReadTextMark(head, n, encoding);
  switch (encoding) {
    case plat::TextEncoding::kUtf16Le: return 1;
    case plat::TextEncoding::kUtf8: return 2;
    case plat::TextEncoding::kUtf16Be: return 3;
    default: return 0;
  }
}

int ZFileLoader::Open(ZStringView path, const char* mode) {
  Close();
  path_ = ZString(path);
  if (!mode) mode = "rb";
  const bool writes = std::strpbrk(mode, "wa+") != nullptr;
  int64_t size = 0;
  if (writes) {
    file_ = std::fopen(plat::ResolvePathForWrite(path).c_str(), mode);
    if (file_ && !plat::IsRegularStream(file_, size)) Close();
  } else {
    file_ = plat::OpenRegularFile(plat::ResolvePath(path), size);
  }
  if (!file_) return 1;
  size_ = size;
  return 0;
}

uint8_t* ZFileLoader::ReadChunk(size_t count) {
  chunkSize_ = 0;
  if (!file_) return nullptr;
  // A count beyond the rest of the file allocates no more than is there.
  const long at = std::ftell(file_);
  if (at >= 0 && size_ >= at) count = std::min<size_t>(count, static_cast<size_t>(size_ - at));
  // The chunk lands in the text buffer, with room for a terminating unit.
  std::unique_ptr<ZChar[]> buffer(new ZChar[count / 2 + 2]());
  uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.get());
  chunkSize_ = ReadAllBytes(file_, bytes, count);
  if (buffersNotOwned_) (void)text_.release();
  text_ = std::move(buffer);
  textLength_ = chunkSize_ / 2;
  eightBitFirstHigh_ = kNoEightBitText;
  return bytes;
}

bool ZFileLoader::SkipBytes(int64_t count) {
  if (!file_ || count < 0) return false;
  const off_t at = ::ftello(file_);
  if (at < 0 || count > size_ - static_cast<int64_t>(at)) return false;
  return ::fseeko(file_, static_cast<off_t>(count), SEEK_CUR) == 0;
}

int ZFileLoader::OpenForWrite(ZStringView path, bool withBom) {
  return OpenForWrite(std::fopen(plat::ResolvePathForWrite(path).c_str(), "wb"), path, withBom);
}

int ZFileLoader::OpenForWrite(FILE* file, ZStringView path, bool withBom) {
  Close();
  path_ = ZString(path);
  file_ = file;
  writeFailed_ = false;
  if (!file_) return 1;
  size_ = 0;
  if (withBom) {
    static const uint8_t bom[2] = {0xFF, 0xFE};
    Write(bom, 2);
  }
  return 0;
}

void ZFileLoader::Write(const void* bytes, size_t count) {
  if (!file_ || count == 0) return;
  if (std::fwrite(bytes, 1, count, file_) != count) writeFailed_ = true;
  bytesWritten_ += count;
  if (std::fflush(file_) != 0) writeFailed_ = true;
}

void ZFileLoader::Flush() {
  if (file_ && std::fflush(file_) != 0) writeFailed_ = true;
}

void ZFileLoader::Close() {
  if (file_) {
    // A full disk may show only when the last bytes go.
    if (std::fclose(file_) != 0) writeFailed_ = true;
    file_ = nullptr;
  }
}

bool ZFileLoader::WriteWholeFile(ZStringView path, const void* bytes, size_t count, bool showMessages,
                                 bool withBom) {
  std::string whole = withBom ? std::string("\xFF\xFE", 2) : std::string();
  if (count > 0) whole.append(static_cast<const char*>(bytes), count);
  // Whole or not at all: a file of that name is replaced only once every
  // byte is on the disk.
  std::string failure;
  if (plat::WriteWholeFile(plat::ResolvePathForWrite(path), whole, failure)) return true;
  Report(showMessages, u"File could not be opened: ", path);
  return false;
}

std::unique_ptr<ZChar[]> ZFileLoader::TakeText() {
  textLength_ = 0;
  eightBitFirstHigh_ = kNoEightBitText;
  return std::move(text_);
}

std::unique_ptr<uint8_t[]> ZFileLoader::TakeBytes() { return std::move(bytes_); }

void ZFileLoader::FreeBuffers() {
  text_.reset();
  textLength_ = 0;
  eightBitFirstHigh_ = kNoEightBitText;
  bytes_.reset();
}

bool FileExists(ZStringView path, bool rejectHidden) {
  // A directory search for a path ending in a separator finds nothing.
  if (path.empty() || path.back() == u'\\' || path.back() == u'/') return false;
  if (!plat::PathExists(path)) return false;
  if (rejectHidden) {
    const std::string real = plat::ResolvePath(path);
    std::string_view leaf = real;
    while (leaf.size() > 1 && leaf.back() == '/') leaf.remove_suffix(1);
    const size_t slash = leaf.rfind('/');
    if (slash != std::string_view::npos) leaf.remove_prefix(slash + 1);
    if (plat::IsHiddenName(plat::Utf8ToUtf16(leaf)) && leaf != "." && leaf != "..") return false;
  }
  return true;
}

int QueryFileSize(ZStringView path, int32_t& size) {
  int64_t bytes = 0;
  FILE* f = plat::OpenRegularFile(plat::ResolvePath(path), bytes);
  if (!f) return 1;
  std::fclose(f);
  if (bytes > INT32_MAX) return 1;
  size = static_cast<int32_t>(bytes);
  return 0;
}

namespace {

// The extension of a leaf name with its dot; empty when it has none.
ZStringView ExtensionOf(ZStringView name) {
  const size_t dot = name.rfind(u'.');
  if (dot == ZStringView::npos) return {};
  return name.substr(dot);
}

// Every folder entered during one call, by device and inode: a folder
// reached again (through a link back up the chain, or through a second link
// from elsewhere) is not searched again. Remembering only the current chain
// would search a web of links once per path through it, which grows
// exponentially with its depth.
struct FolderKey {
  size_t operator()(const plat::FileId& id) const {
    return std::hash<uint64_t>()(id.device * 0x9E3779B97F4A7C15ull ^ id.inode);
  }
};
struct FindState {
  std::unordered_set<plat::FileId, FolderKey> entered;
  std::unordered_set<plat::FileId, FolderKey> listedFolders;
  ZFindFilesStats* stats = nullptr;
};

void FindFilesIn(const ZString& folder, ZStringView ext, std::vector<ZString>& list, bool recurse,
                 FindState& state) {
  plat::FileId id;
  if (plat::GetFileId(folder, id) && !state.entered.insert(id).second) return;
  if (state.stats) ++state.stats->foldersEntered;
  const bool anyExtension = ext == u".*";
  for (const plat::DirEntry& e : plat::ListDirectory(folder)) {
    const ZString path = folder + e.name;
    const ZStringView have = ExtensionOf(e.name);
    bool matches = (anyExtension ? !have.empty() : have == ext) && !e.isHidden;
    // A folder reached again through a link is listed once, as it is searched once.
    plat::FileId folderId;
    if (matches && e.isDirectory && plat::GetFileId(path, folderId))
      matches = state.listedFolders.insert(folderId).second;
    if (matches) list.push_back(path);
    if (e.isDirectory && recurse) FindFilesIn(path + u"\\", ext, list, recurse, state);
  }
}

}  // namespace

void FindFiles(ZStringView folder, ZStringView ext, std::vector<ZString>& list, bool recurse,
               ZFindFilesStats* stats) {
  ZString base(folder);
  if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base += u'\\';
  FindState state;
  state.stats = stats;
  FindFilesIn(base, ext, list, recurse, state);
}

void FindFiles(ZStringView folder, ZStringView ext, bool recurse, std::vector<ZString>& list) {
  FindFiles(folder, ext, list, recurse);
}

bool ParseFloatText(std::string_view text, float& out, size_t* consumed) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string s(text);
  char* end = nullptr;
  const float v = strtof_l(s.c_str(), &end, cLocale);
  if (end == s.c_str()) return false;
  if (consumed) *consumed = static_cast<size_t>(end - s.c_str());
  out = v;
  return true;
}

// ---------------------------------------------------------------------------
// Value parsers

namespace {

constexpr ptrdiff_t kSlotUnits = 4;  // 8 bytes

// The text of a value line and the position after its line end.
struct ValueLine {
  ZStringView text;
  const ZChar* next;
};

bool TakeLine(const ZChar* pos, const ZChar* end, ValueLine& line) {
  if (!pos || !end || pos >= end) return false;
  const ZChar* p = pos;
  while (p < end && *p != u'\r' && *p != u'\n') ++p;
  line.text = ZStringView(pos, static_cast<size_t>(p - pos));
  if (p < end && *p == u'\r') ++p;
  if (p < end && *p == u'\n') ++p;
  line.next = p;
  return true;
}

bool IsBlank(ZChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

int32_t Saturate(long long v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Like C's string-to-int: blanks, a sign, digits; stops at the first
// non-digit; out-of-range values saturate. Reads the text in place and
// returns the position after the digits, or null when there are none.
const ZChar* ScanInt(const ZChar* p, const ZChar* end, int32_t& out) {
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == u'+' || *p == u'-')) negative = *p++ == u'-';
  if (p >= end || *p < u'0' || *p > u'9') return nullptr;
  long long v = 0;
  while (p < end && *p >= u'0' && *p <= u'9') {
    if (v < 10000000000LL) v = v * 10 + (*p - u'0');
    ++p;
  }
  out = Saturate(negative ? -v : v);
  return p;
}

// The units a C number can be made of (digits, signs, the point, letters of
// exponents, hex digits, infinities and NaNs, a NaN's parenthesised tag).
// The conversion never reads past the first unit outside this set, so
// copying the run that ends there gives it everything it would look at.
bool MayBeInNumber(ZChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.' ||
         c == u'+' || c == u'-' || c == u'(' || c == u')' || c == u'_';
}

// The float nearest to a plain decimal digits / power (power a power of
// ten), given d, the double nearest to it. Rounding d once more gives that
// float unless d lies exactly halfway between two floats while the decimal
// does not; then the sign of the division's remainder, which fma gives
// exactly, says on which side the decimal lies. d is 0 or a normal float's
// magnitude (1e-22 to 2^53), so halfway means the 29 mantissa bits that a
// float drops hold their top bit alone.
float NearestFloat(uint64_t digits, double power, double d) {
  constexpr uint64_t kDropped = (uint64_t{1} << 29) - 1;
  const uint64_t bits = std::bit_cast<uint64_t>(d);
  if ((bits & kDropped) != (uint64_t{1} << 28)) return static_cast<float>(d);
  const double remainder = std::fma(-d, power, static_cast<double>(digits));
  if (remainder == 0) return static_cast<float>(d);  // a true tie: to even
  const float down = static_cast<float>(std::bit_cast<double>(bits & ~kDropped));
  return remainder > 0 ? std::nextafter(down, std::numeric_limits<float>::infinity()) : down;
}

// The common number of a model file, a plain decimal of few digits
// ("-12.25"), converted exactly: its digits as an integer of at most 2^53
// divided by a power of ten of at most 10^22 are both exact doubles, so the
// one division gives the nearest double, and NearestFloat the nearest float.
// Null for anything else (exponents, long runs of digits, a number followed
// by more of a number's units), which the full conversion takes.
const ZChar* ScanPlainDecimal(const ZChar* p, const ZChar* end, float& out) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const ZChar* r = p;
  bool negative = false;
  if (r < end && (*r == u'+' || *r == u'-')) negative = *r++ == u'-';
  uint64_t digits = 0;
  int count = 0;
  int fraction = 0;
  bool point = false;
  for (; r < end; ++r) {
    const ZChar c = *r;
    if (c >= u'0' && c <= u'9') {
      if (++count > 19) return nullptr;
      digits = digits * 10 + static_cast<uint64_t>(c - u'0');
      fraction += point ? 1 : 0;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (count == 0 || (r < end && MayBeInNumber(*r))) return nullptr;
  if (digits > (uint64_t{1} << 53) || fraction > 22) return nullptr;
  const double power = kPowersOfTen[fraction];
  const float v = NearestFloat(digits, power, static_cast<double>(digits) / power);
  out = negative ? -v : v;
  return r;
}

// Like C's string-to-float in the C locale: leading blanks, the longest
// number prefix, rounded once to the nearest float. Returns the position
// after the number, or null when there is none; out may be an infinity (a
// value beyond the float range, or written as one) or a NaN. Plain decimal
// numbers, all a model file holds, are converted in place without touching
// the locale; the rest (hexadecimal, infinities, NaNs, values out of range,
// runs longer than any value line) go through the C library's conversion,
// which gives the same result for every input.
const ZChar* ScanFloat(const ZChar* p, const ZChar* end, float& out) {
  while (p < end && IsBlank(*p)) ++p;
  if (const ZChar* next = ScanPlainDecimal(p, end, out)) return next;
  char buf[72];
  size_t n = 0;
  const ZChar* r = p;
  while (r < end && n < sizeof buf - 1 && MayBeInNumber(*r)) buf[n++] = static_cast<char>(*r++);
  buf[n] = 0;
  if (r < end && MayBeInNumber(*r)) {
    std::string run(buf, n);
    while (r < end && MayBeInNumber(*r)) run.push_back(static_cast<char>(*r++));
    size_t used = 0;
    if (!ParseFloatText(run, out, &used)) return nullptr;
    return p + used;
  }
  size_t i = 0;
  const bool negative = n > 0 && buf[0] == '-';
  if (n > 0 && (buf[0] == '+' || buf[0] == '-')) ++i;
  const bool decimal = i < n && ((buf[i] >= '0' && buf[i] <= '9') || buf[i] == '.') &&
                       !(buf[i] == '0' && i + 1 < n && (buf[i + 1] == 'x' || buf[i + 1] == 'X'));
  if (decimal) {
    float v = 0.0f;
    const std::from_chars_result res = std::from_chars(buf + i, buf + n, v, std::chars_format::general);
    if (res.ec == std::errc()) {
      out = negative ? -v : v;
      return p + (res.ptr - buf);
    }
    if (res.ec == std::errc::invalid_argument) return nullptr;
    // Out of range: the C conversion's infinity or underflowed value.
  }
  size_t used = 0;
  if (!ParseFloatText(std::string_view(buf, n), out, &used)) return nullptr;
  return p + used;
}

// A small scanf: "%f" and "%d" skip blanks and read a number into the next
// output, a blank matches any run of blanks (none included), any other
// character must match itself. Returns the number of values read, or -1
// when a "%f" number is no finite float (beyond the float range, an infinity
// or a NaN): such a value is refused, not stored.
int ScanPattern(ZStringView s, const char* pattern, float* outF, int32_t* outI) {
  const ZChar* i = s.data();
  const ZChar* end = s.data() + s.size();
  int count = 0;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '%') {
      ++p;
      const ZChar* next;
      if (*p == 'f') {
        float v = 0;
        next = ScanFloat(i, end, v);
        if (!next) return count;
        if (!std::isfinite(v)) return -1;
        outF[count++] = v;
      } else {
        int32_t v = 0;
        next = ScanInt(i, end, v);
        if (!next) return count;
        outI[count++] = v;
      }
      i = next;
    } else if (*p == ' ') {
      while (i < end && IsBlank(*i)) ++i;
    } else {
      if (i >= end || *i != static_cast<ZChar>(*p)) return count;
      ++i;
    }
  }
  return count;
}

// The line end after a value, CR LF or a bare LF (or the end of the text):
// the position after it, or null when the line goes on.
const ZChar* AfterLineEnd(const ZChar* p, const ZChar* end) {
  if (p < end && *p == u'\r') ++p;
  else if (p < end && *p != u'\n') return nullptr;
  if (p < end && *p == u'\n') ++p;
  return p;
}

const ZChar* SkipSpaces(const ZChar* p, const ZChar* end) {
  while (p < end && (*p == u' ' || *p == u'\t')) ++p;
  return p;
}

// A vector line as exporters write it, "[x, y, z]" of plain decimals (or
// "[i,j,k]" of integers) and its line end, read in one pass. Null for any
// other line, which the pattern reader then takes; on such lines both give
// the same values.
const ZChar* ReadPlainTriple(const ZChar* pos, const ZChar* end, float* outF, int32_t* outI) {
  if (pos >= end || *pos != u'[') return nullptr;
  const ZChar* p = pos + 1;
  for (int k = 0; k < 3; ++k) {
    p = SkipSpaces(p, end);
    if (outF) {
      p = ScanPlainDecimal(p, end, outF[k]);
    } else {
      // A sign or digit first: the integer reader would skip line ends.
      if (p >= end || !((*p >= u'0' && *p <= u'9') || *p == u'+' || *p == u'-')) return nullptr;
      p = ScanInt(p, end, outI[k]);
    }
    if (!p || p >= end || *p != (k < 2 ? u',' : u']')) return nullptr;
    ++p;
  }
  return AfterLineEnd(p, end);
}

bool ReadSlots(const ZChar* pos, const ZChar* end, int count, uint32_t* out) {
  if (!pos || !end || pos > end || end - pos < kSlotUnits * count) return false;
  for (int k = 0; k < count; ++k) std::memcpy(&out[k], pos + k * kSlotUnits, 4);
  return true;
}

float SlotFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Truncates toward zero to an int (saturating), then keeps the low byte.
uint8_t ColorByte(float v) {
  long long n;
  if (!(v == v)) n = 0;
  else if (v >= 2147483648.0f) n = INT32_MAX;
  else if (v <= -2147483648.0f) n = INT32_MIN;
  else n = static_cast<long long>(v);
  return static_cast<uint8_t>(n & 0xFF);
}

}  // namespace

const ZChar* ParseIntValue(const ZChar* pos, const ZChar* end, int32_t& out) {
  if (gBinaryValueMode) {
    uint32_t slot;
    if (!ReadSlots(pos, end, 1, &slot)) return nullptr;
    out = static_cast<int32_t>(slot);
    return pos + kSlotUnits;
  }
  ValueLine line;
  if (!TakeLine(pos, end, line)) return nullptr;
  int32_t v = 0;
  out = ScanInt(line.text.data(), line.text.data() + line.text.size(), v) ? v : 0;
  return line.next;
}

const ZChar* ParseFloatValue(const ZChar* pos, const ZChar* end, float& out) {
  if (gBinaryValueMode) {
    uint32_t slot;
    if (!ReadSlots(pos, end, 1, &slot)) return nullptr;
    out = SlotFloat(slot);
    return pos + kSlotUnits;
  }
  ValueLine line;
  if (!TakeLine(pos, end, line)) return nullptr;
  float v = 0;
  const bool number = ScanFloat(line.text.data(), line.text.data() + line.text.size(), v) != nullptr;
  // A number that is no finite float is refused: the file is corrupt.
  if (number && !std::isfinite(v)) return nullptr;
  out = number ? v : 0.0f;
  return line.next;
}

const ZChar* ParseStringValue(const ZChar* pos, const ZChar* end, ZString& out) {
  if (!pos || !end || pos >= end) return nullptr;
  if (gBinaryValueMode) {
    const ZChar* p = pos;
    while (p < end && *p != 0) ++p;
    if (p >= end) return nullptr;  // no terminator inside the text
    out.assign(pos, p);
    return p + 1;
  }
  ValueLine line;
  if (!TakeLine(pos, end, line)) return nullptr;
  out.assign(line.text);
  return line.next;
}

const ZChar* ParseVec3Value(const ZChar* pos, const ZChar* end, ZVec3& out) {
  if (gBinaryValueMode) {
    uint32_t slots[3];
    if (!ReadSlots(pos, end, 3, slots)) return nullptr;
    out.x = SlotFloat(slots[0]);
    out.y = SlotFloat(slots[1]);
    out.z = SlotFloat(slots[2]);
    return pos + 3 * kSlotUnits;
  }
  if (pos && end) {
    float v[3];
    if (const ZChar* next = ReadPlainTriple(pos, end, v, nullptr)) {
      out = ZVec3(v[0], v[1], v[2]);
      return next;
    }
  }
  ValueLine line;
  if (!TakeLine(pos, end, line)) return nullptr;
  float v[3];
  const int n = ScanPattern(line.text, "[%f, %f, %f]", v, nullptr);
  if (n < 0) return nullptr;
  if (n > 0) out.x = v[0];
  if (n > 1) out.y = v[1];
  if (n > 2) out.z = v[2];
  return line.next;
}

const ZChar* ParseColor3Value(const ZChar* pos, const ZChar* end, ZColor3& out) {
  if (gBinaryValueMode) {
    uint32_t slots[3];
    if (!ReadSlots(pos, end, 3, slots)) return nullptr;
    out.r = static_cast<uint8_t>(slots[0] & 0xFF);
    out.g = static_cast<uint8_t>(slots[1] & 0xFF);
    out.b = static_cast<uint8_t>(slots[2] & 0xFF);
    return pos + 3 * kSlotUnits;
  }
  ValueLine line;
  if (!TakeLine(pos, end, line)) return nullptr;
  float v[3];
  const int n = ScanPattern(line.text, "[%f,%f,%f]", v, nullptr);
  if (n < 0) return nullptr;
  if (n > 0) out.r = ColorByte(v[0]);
  if (n > 1) out.g = ColorByte(v[1]);
  if (n > 2) out.b = ColorByte(v[2]);
  return line.next;
}

const ZChar* ParseInt3Value(const ZChar* pos, const ZChar* end, int32_t out[3]) {
  if (gBinaryValueMode) {
    uint32_t slots[3];
    if (!ReadSlots(pos, end, 3, slots)) return nullptr;
    for (int k = 0; k < 3; ++k) out[k] = static_cast<int32_t>(slots[k]);
    return pos + 3 * kSlotUnits;
  }
  if (pos && end) {
    int32_t v[3];
    if (const ZChar* next = ReadPlainTriple(pos, end, nullptr, v)) {
      for (int k = 0; k < 3; ++k) out[k] = v[k];
      return next;
    }
  }
  ValueLine line;
  if (!TakeLine(pos, end, line)) return nullptr;
  int32_t v[3];
  const int n = ScanPattern(line.text, "[%d,%d,%d]", nullptr, v);
  for (int k = 0; k < n; ++k) out[k] = v[k];
  return line.next;
}

const ZChar* ParseVec2Value(const ZChar* pos, const ZChar* end, float out[2]) {
  if (gBinaryValueMode) {
    uint32_t slots[2];
    if (!ReadSlots(pos, end, 2, slots)) return nullptr;
    out[0] = SlotFloat(slots[0]);
    out[1] = SlotFloat(slots[1]);
    return pos + 2 * kSlotUnits;
  }
  ValueLine line;
  if (!TakeLine(pos, end, line)) return nullptr;
  float v[2];
  const int n = ScanPattern(line.text, "[%f, %f]", v, nullptr);
  if (n < 0) return nullptr;
  for (int k = 0; k < n; ++k) out[k] = v[k];
  return line.next;
}

namespace {

const ZChar* ParseMatrixColumns(const ZChar* pos, const ZChar* end, ZMatrix4& out, int columns) {
  for (int i = 0; i < columns; ++i) {
    ZVec3 v(out.m[i], out.m[4 + i], out.m[8 + i]);
    pos = ParseVec3Value(pos, end, v);
    if (!pos) return nullptr;
    out.m[i] = v.x;
    out.m[4 + i] = v.y;
    out.m[8 + i] = v.z;
  }
  return pos;
}

}  // namespace

const ZChar* ParseMatrix4x3Value(const ZChar* pos, const ZChar* end, ZMatrix4& out) {
  return ParseMatrixColumns(pos, end, out, 4);
}

const ZChar* ParseMatrix3x3Value(const ZChar* pos, const ZChar* end, ZMatrix4& out) {
  return ParseMatrixColumns(pos, end, out, 3);
}
