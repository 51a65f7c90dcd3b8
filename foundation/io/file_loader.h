// Whole-file reading and writing, the directory helpers, and the value parsers
// of the data files (models, animations, morphs, camera animations).
//
// Every file is read in one call and decoded to UTF-16 text by the rule of
// platform/text.h (plat::DecodeText): UTF-16LE or UTF-16BE with a
// byte-order mark, UTF-8 with a byte-order mark; 8-bit text without a mark
// as UTF-8 when the whole text is well-formed UTF-8 holding a byte beyond
// ASCII (what editors here save), otherwise one unit per byte (Latin-1).
// The text always ends with a zero unit; TextLength() says where the decoded
// content ends, and the value parsers are given that end so that a truncated
// file fails instead of being read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/matrix4.h"
#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZMessageFunnel;

// The value mode of the value parsers: 0 text values, 1 binary values. Each
// reader sets it from its own file before parsing; it is never reset.
extern uint8_t gBinaryValueMode;

// Largest file the loader reads whole (1 GiB). A bigger file, real or sparse,
// is refused with "File is too large: " + path rather than allocated; a
// read whose buffers cannot be allocated fails with "Not enough memory to
// read file: " + path. Both are shown whether or not the caller asked for
// messages (they are never the quiet "is it there?" probe), and the read
// fails with 1 like any other. So is 8-bit text with a zero byte amid it,
// more after it than zeros, line ends and blanks (UTF-16 saved without its
// byte-order mark): "File holds zero bytes amid its text, as UTF-16 saved
// without its byte-order mark does: " + path, and the encodings that are
// read.
inline constexpr int64_t kMaxLoaderFileBytes = int64_t{1} << 30;

class ZFileLoader {
 public:
  // Messages go through the funnel (none: a box of their own).
  explicit ZFileLoader(ZMessageFunnel* messages);
  ~ZFileLoader();
  ZFileLoader(const ZFileLoader&) = delete;
  ZFileLoader& operator=(const ZFileLoader&) = delete;

  // How a file of 8-bit text without a byte-order mark is read. Its text
  // ends at its first zero byte either way; as text, only when nothing but
  // zero bytes, line ends and blanks follow it (more text after it is
  // UTF-16 without its mark, and the read fails).
  enum class EightBit {
    // As UTF-8 when the whole text is well-formed UTF-8 and holds a byte
    // beyond ASCII; otherwise one unit per byte, Latin-1 values, so that a
    // file saved in Latin-1 reads as it always has.
    kText,
    // One unit per byte whatever the bytes are: for a file whose bytes may
    // be data (a binary-form model), until its reader asks for
    // ReadEightBitAsText. A zero byte only ends the text.
    kBytes,
  };

  // Reads the whole file and decodes it; outText points at the loader's text
  // buffer, which always ends with a zero unit (terminate is kept for the
  // callers that ask for it; the buffer is terminated either way). 0 on
  // success, 1 when the file is missing, cannot be opened or is empty; the
  // message is shown only when asked. A file that holds nothing but a
  // byte-order mark (FF FE, or EF BB BF) is empty. A failed read keeps the
  // previous text.
  int ReadTextFile(ZStringView path, ZChar** outText, bool showMessages, bool terminate = true,
                   EightBit eightBit = EightBit::kText);
  // After a read with EightBit::kBytes: reads that text again as
  // EightBit::kText would have, where it lies (Text() stays; the text can
  // only get shorter). True when the text changed; false, with the text as
  // it was, when it is no such text or not well-formed UTF-8, and after any
  // other read. Asked once per read.
  bool ReadEightBitAsText();
  // The whole file as bytes (followed by two zero bytes that Size() does not
  // count); same failures as ReadTextFile.
  int ReadBinaryFile(ZStringView path, uint8_t** outBytes, bool showMessages);
  // 1 for a UTF-16LE byte-order mark, 2 for the UTF-8 mark, 3 for the
  // UTF-16BE mark, else 0 (also after any failure). Keeps no file and no
  // buffer.
  int DetectEncoding(ZStringView path, bool showMessages);

  // Chunked reading of one open file (the package player).
  int Open(ZStringView path, const char* mode = nullptr);
  // Reads up to count bytes of the open file into the text buffer and returns
  // it; LastChunkSize() says how many were read. Null without an open file.
  uint8_t* ReadChunk(size_t count);
  size_t LastChunkSize() const { return chunkSize_; }
  // Moves past count bytes of the open file without reading them; false
  // without an open file, or when they are not all there.
  bool SkipBytes(int64_t count);

  // Creates or truncates the file; FF FE first when asked. 1 when the file
  // cannot be created (no message).
  int OpenForWrite(ZStringView path, bool withBom);
  // The same for a file its caller has created itself (the loader takes the
  // stream and closes it); path only names it. 1 when the stream is null.
  int OpenForWrite(FILE* file, ZStringView path, bool withBom);
  void Write(const void* bytes, size_t count);
  void Flush();
  void Close();
  // Whether a write to the file opened last, its flush or its close failed
  // (a full disk, a file-size limit): what it holds is then cut short.
  bool WriteFailed() const { return writeFailed_; }
  // Writes the file whole or not at all: a file already there is replaced
  // only once every byte is on the disk, and a write that fails part way (a
  // full disk, a file-size limit) leaves it as it was. False on any
  // failure ("File could not be opened: " and the path when asked).
  bool WriteWholeFile(ZStringView path, const void* bytes, size_t count, bool showMessages, bool withBom);

  // With the flag set the destructor leaves both buffers to whoever took
  // them (TakeText / TakeBytes hand them over with their ownership).
  void SetBuffersNotOwned(bool notOwned) { buffersNotOwned_ = notOwned; }
  std::unique_ptr<ZChar[]> TakeText();
  std::unique_ptr<uint8_t[]> TakeBytes();
  void FreeBuffers();

  // Why the last whole-file read failed; kNone after a success. A caller
  // that tries several names quietly can then name the file that was there
  // but could not be read.
  enum class Failure { kNone, kNotFound, kCannotOpen, kEmpty, kTooLarge, kNoMemory, kUnreadableEncoding };
  Failure LastFailure() const { return failure_; }
  // Shows the message that a read asked for messages would have shown for
  // this failure of the path ("File Error"). Too large, out of memory and
  // an unreadable encoding were shown when they happened and are not
  // repeated.
  void ReportFailure(Failure failure, ZStringView path);

  // Called with the byte count before each whole-file buffer is allocated;
  // tests install one that throws std::bad_alloc. Null removes it.
  using AllocationProbe = void (*)(size_t bytes);
  static void SetAllocationProbe(AllocationProbe probe);

  ZChar* Text() const { return text_.get(); }
  // Units of decoded text before the terminating zero.
  size_t TextLength() const { return textLength_; }
  // One past the decoded text: the end to give the value parsers.
  const ZChar* TextEnd() const { return text_ ? text_.get() + textLength_ : nullptr; }
  uint8_t* Bytes() const { return bytes_.get(); }
  // Size in bytes of the last file opened or read.
  int64_t Size() const { return size_; }
  const ZString& Path() const { return path_; }
  uint64_t BytesWritten() const { return bytesWritten_; }
  bool IsOpen() const { return file_ != nullptr; }

 private:
  // Opens the file for reading after the directory check; shows the message
  // of the failure when asked. Returns null on failure.
  FILE* OpenForRead(ZStringView path, bool showMessages, int64_t& size);
  void Report(bool show, ZStringView what, ZStringView path);
  int ReadText(FILE* f, int64_t size, ZChar** outText, EightBit eightBit);
  int ReadBytes(FILE* f, int64_t size, uint8_t** outBytes);
  // Opens the file, hands it to read (f, size) and closes it; running out
  // of memory is reported as such. 1 when it cannot be opened.
  template <typename Read>
  int ReadWhole(ZStringView path, bool showMessages, Read read);

  ZMessageFunnel* messages_;
  FILE* file_ = nullptr;
  std::unique_ptr<ZChar[]> text_;
  size_t textLength_ = 0;
  std::unique_ptr<uint8_t[]> bytes_;
  ZString path_;
  int64_t size_ = 0;
  uint64_t bytesWritten_ = 0;
  bool writeFailed_ = false;
  size_t chunkSize_ = 0;
  bool buffersNotOwned_ = false;
  Failure failure_ = Failure::kNone;
  // Where the 8-bit text without a mark that was last read one unit per
  // byte has its first unit beyond ASCII; none for every other text.
  static constexpr size_t kNoEightBitText = SIZE_MAX;
  size_t eightBitFirstHigh_ = kNoEightBitText;
};

// True when the path names an existing entry (file or folder); with
// rejectHidden an entry whose name starts with '.' does not count.
bool FileExists(ZStringView path, bool rejectHidden);
// 0 and the size in bytes, or 1 when the file cannot be opened or its size
// does not fit the 32-bit count (size untouched).
int QueryFileSize(ZStringView path, int32_t& size);
// Appends the full path of every file in folder (ending with a separator)
// whose extension equals ext (with its dot, compared with case; ".*" for any
// file that has an extension), and with recurse of every such file in the
// sub-folders. Entries come in sorted order, depth first; hidden files are
// left out, hidden folders are still searched. A folder whose name has the
// extension is listed as well (before what it holds), so that its reader
// refuses it as it refuses a pipe ("Error opening file: ") instead of the
// asset going missing without a word.
// Each folder (by device and inode) is searched once per call, however many
// links lead to it, so loops and webs of links end and list a file once.
struct ZFindFilesStats {
  size_t foldersEntered = 0;
};
void FindFiles(ZStringView folder, ZStringView ext, std::vector<ZString>& list, bool recurse,
               ZFindFilesStats* stats = nullptr);
void FindFiles(ZStringView folder, ZStringView ext, bool recurse, std::vector<ZString>& list);

// C's string-to-float in the C locale whatever the process locale: leading
// blanks, the longest number prefix, rounded once to the nearest float; an
// infinity beyond the float range. False when no number starts the text.
bool ParseFloatText(std::string_view text, float& out, size_t* consumed = nullptr);

// Value parsers. Each reads one value at pos, stores it and returns the
// position after it; end is one past the last unit of the text. They return
// null when the value is cut off by the end of the text (a binary slot that
// does not fit, a string without its terminator, nothing left to read), and
// when a text number is no finite float (beyond the float range, as
// "1e39" or forty digits are, or an infinity or NaN written out): the
// destination is then left as it was.
//
// Text form: one value per line, up to the line's CR (or a bare LF); the
// position returned is past the line end. A vector that does not match its
// pattern keeps its unmatched components. Numbers are rounded once, to the
// nearest float, as a scanf "%f" does.
// Binary form: 8-byte slots, the value's 4 bytes little-endian then 4 bytes
// skipped; a string is zero-terminated UTF-16 in place.
const ZChar* ParseIntValue(const ZChar* pos, const ZChar* end, int32_t& out);
const ZChar* ParseFloatValue(const ZChar* pos, const ZChar* end, float& out);
const ZChar* ParseStringValue(const ZChar* pos, const ZChar* end, ZString& out);
const ZChar* ParseVec3Value(const ZChar* pos, const ZChar* end, ZVec3& out);
const ZChar* ParseColor3Value(const ZChar* pos, const ZChar* end, ZColor3& out);
const ZChar* ParseInt3Value(const ZChar* pos, const ZChar* end, int32_t out[3]);
const ZChar* ParseVec2Value(const ZChar* pos, const ZChar* end, float out[2]);
// Vector i becomes column i of rows 0..2 (elements i, 4 + i, 8 + i); row 3
// is never written. The 4x3 form's fourth vector is the translation.
const ZChar* ParseMatrix4x3Value(const ZChar* pos, const ZChar* end, ZMatrix4& out);
const ZChar* ParseMatrix3x3Value(const ZChar* pos, const ZChar* end, ZMatrix4& out);
