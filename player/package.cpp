#include "player/package.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "player/package_writer.h"
#include "player/project_file.h"
#include "player/project_intro.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/private_folder.h"
#include "platform/sdl_video.h"
#include "platform/system.h"
#include "render/image_decoder.h"
#include "render/texture_manager.h"

namespace {

// Data fields are copied in pieces of this size, so a large video never
// sits whole in memory.
constexpr size_t kCopyPiece = 33554432;

// Smallest size of one entry of each list, for checking a count against
// the bytes left before the list is read.
constexpr int64_t kMinGroup = 4;
constexpr int64_t kMinModel = 11 * 2 + 4 * 7;
constexpr int64_t kMinAnimation = 8;
constexpr int64_t kMinTexture = 14 * 2 + 4 + 4 + 1 + 4;
constexpr int64_t kMinVideo = 14 * 2 + 4 + 4 + 4;

// The two markers a package begins with, after its size.
constexpr char16_t kHashMarker[] = u"#VXP_PACKAGE_FILE#\r\n";
constexpr char16_t kPercentMarker[] = u"%VXP_PACKAGE_FILE%\r\n";
constexpr size_t kMarkerBytes = 40;
// Where the version begins, and where a "#" package's head ends (three
// units) and a "%" package's count ends.
constexpr size_t kVersionAt = 4 + kMarkerBytes;
constexpr size_t kHashHeadBytes = kVersionAt + 6;
constexpr size_t kPercentCountEnd = kVersionAt + 4;
static_assert(kPackageLeadBytes == kPercentCountEnd + 6);
// A package cut within its head says at most this size: 512 MiB and more
// have a top byte of 0x20 or above, as four bytes of text do, and a
// package that large cut within its head is far rarer than a note named
// as one.
constexpr int64_t kMostCutPackage = int64_t{1} << 29;

// The most bytes one name may have on the file systems here (NAME_MAX).
constexpr size_t kMaxNameBytes = 255;

bool IsSurrogate(ZChar c) { return c >= 0xD800 && c <= 0xDFFF; }

ZString UnitName(ZChar c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  ZString out = u"U+";
  for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<ZChar>(kHex[(c >> shift) & 0xF]);
  return out;
}

// Why no file or folder may have the name `leaf` (a last component): ".",
// ".." and the empty name are no names; ':' and the control characters are
// names no file may have where packages are played; and half of a UTF-16
// pair alone is none a name on disk can hold (written in UTF-8 it becomes
// U+FFFD, the very name of another file). Empty when it may.
ZString WhyNoFileName(ZStringView leaf) {
  if (leaf.empty()) return u"it is empty";
  if (leaf == u"." || leaf == u"..") return u"\"" + ZString(leaf) + u"\" names a folder";
  for (size_t i = 0; i < leaf.size(); ++i) {
    const ZChar c = leaf[i];
    if (c == u':') return u"it holds \":\"";
    if (c < 0x20 || c == 0x7F) return u"it holds the control character " + UnitName(c);
    if (!IsSurrogate(c)) continue;
    const bool paired = c <= 0xDBFF && i + 1 < leaf.size() && leaf[i + 1] >= 0xDC00 && leaf[i + 1] <= 0xDFFF;
    if (!paired) return u"it holds " + UnitName(c) + u", half of a UTF-16 pair alone, which no name on disk can hold";
    ++i;
  }
  return {};
}

// Whether `bytes` are `marker` in UTF-16LE as far as they go (its first
// kMarkerBytes at most).
bool MarkerStart(std::string_view bytes, const char16_t* marker) {
  bytes = bytes.substr(0, kMarkerBytes);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char16_t unit = marker[i / 2];
    const auto expected = static_cast<uint8_t>(i % 2 == 0 ? unit & 0xFF : unit >> 8);
    if (static_cast<uint8_t>(bytes[i]) != expected) return false;
  }
  return true;
}

// The little-endian value of the first (at most four) bytes.
uint32_t LittleEndian(std::string_view bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes.size() && i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  return v;
}

// Whether `bytes` are UTF-16LE digits as far as they go.
bool DigitsAsFarAsTheyGo(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (i % 2 == 0 ? b < '0' || b > '9' : b != 0) return false;
  }
  return true;
}

// The size of the smallest whole package with each marker, as the packer
// writes it: an empty project, nothing else, a version of three digits
// below the one that adds a project texture.
int64_t SmallestPackage(bool percent) {
  auto size = [](bool withPercent) {
    ZPackContents c;
    c.percentMarker = withPercent;
    c.version = u"100";
    return static_cast<int64_t>(BuildPackage(c).size());
  };
  static const int64_t sizes[2] = {size(false), size(true)};
  return sizes[percent ? 1 : 0];
}

// Flushes and closes a file written; 0, or the system's error (a full disk
// often shows only here).
int CloseWritten(FILE* file) {
  int error = 0;
  if (std::fflush(file) != 0) error = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

// Reads the package front to back; every read is checked against the bytes
// left, in 64 bits. A failed read leaves the reader failed.
class PackageReader {
 public:
  explicit PackageReader(ZEngine* engine) : in_(engine) {}

  bool Open(ZStringView path) {
    pos_ = 0;
    memory_ = nullptr;
    if (in_.Open(path) != 0) return false;
    size_ = in_.Size();
    return true;
  }
  // The same package's bytes in memory (the packer asks before it writes).
  bool Open(const std::string& bytes) {
    pos_ = 0;
    memory_ = &bytes;
    size_ = static_cast<int64_t>(bytes.size());
    return true;
  }
  int64_t Size() const { return size_; }
  int64_t Left() const { return size_ - pos_; }

  bool Bytes(size_t count, std::vector<uint8_t>& out) {
    out.clear();
    if (static_cast<int64_t>(count) > Left()) return false;
    if (count == 0) return true;
    const uint8_t* p = memory_ ? reinterpret_cast<const uint8_t*>(memory_->data()) + pos_ : in_.ReadChunk(count);
    if (!p || (!memory_ && in_.LastChunkSize() != count)) return false;
    out.assign(p, p + count);
    pos_ += static_cast<int64_t>(count);
    return true;
  }
  bool Int(int32_t& v) {
    std::vector<uint8_t> b;
    if (!Bytes(4, b)) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool Byte() {
    std::vector<uint8_t> b;
    return Bytes(1, b);
  }
  bool Units(int64_t count, ZString& out) {
    out.clear();
    if (count < 0 || count * 2 > Left()) return false;
    std::vector<uint8_t> b;
    if (!Bytes(static_cast<size_t>(count * 2), b)) return false;
    out.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<ZChar>(b[2 * i] | b[2 * i + 1] << 8);
    return true;
  }
  bool Text(ZString& out) {
    int32_t n = 0;
    return Int(n) && Units(n, out);
  }
  // A block marker: skipped by its length, never compared.
  bool Marker(int64_t chars) {
    if (chars * 2 > Left()) return false;
    std::vector<uint8_t> b;
    return Bytes(static_cast<size_t>(chars * 2), b);
  }
  // Moves past `count` bytes without reading them.
  bool Skip(int64_t count) {
    if (count < 0 || count > Left() || (!memory_ && !in_.SkipBytes(count))) return false;
    pos_ += count;
    return true;
  }
  // A data field, copied into the file at `relative` of the folder, or
  // skipped (none). An empty one is not written when `optional`. False when
  // the package ends too soon, or the file cannot be written: then
  // `writeError` holds the system's error (0 for a package cut short).
  bool Data(const plat::PrivateDir& folder, const std::string* relative, int& writeError, bool optional = false) {
    writeError = 0;
    int32_t n = 0;
    if (!Int(n) || n < 0 || n > Left()) return false;
    if (!relative) return Skip(n);
    if (n == 0 && optional) return true;
    FILE* out = folder.CreateFile(*relative, false, &writeError);
    if (!out) return false;
    int64_t left = n;
    std::vector<uint8_t> piece;
    while (left > 0) {
      const size_t step = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(kCopyPiece)));
      if (!Bytes(step, piece)) {
        std::fclose(out);
        return false;
      }
      if (std::fwrite(piece.data(), 1, piece.size(), out) != piece.size()) {
        writeError = errno != 0 ? errno : EIO;
        std::fclose(out);
        return false;
      }
      left -= static_cast<int64_t>(step);
    }
    writeError = CloseWritten(out);
    return writeError == 0;
  }

 private:
  ZFileLoader in_;
  const std::string* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

ZString FromUtf8(const std::string& s) { return plat::Utf8ToUtf16(s); }

ZString FileNameWithoutExtension(ZStringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  ZStringView leaf = slash == ZStringView::npos ? path : path.substr(slash + 1);
  const size_t dot = leaf.find_last_of(u'.');
  return ZString(dot == ZStringView::npos ? leaf : leaf.substr(0, dot));
}

// The name a package's folder and project file take (its file's name
// without its extension), and why the player plays no package from
// `packagePath` (empty when it may). Any other name its file has here is
// one its folder may have: ':' and the control characters included.
ZString PackageNameProblem(ZStringView packagePath, ZString& name) {
  name = FileNameWithoutExtension(packagePath);
  if (name.empty()) return u"The name before its \".vxp\" is empty: a package needs a name of its own.";
  if (name == u"." || name == u"..")
    return u"The name before its \".vxp\", \"" + name + u"\", names a folder: a package needs a name of its own.";
  return {};
}

// The drive and folder of a path (up to and including its last separator).
ZString FolderOf(ZStringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == ZStringView::npos ? ZString() : ZString(path.substr(0, slash + 1));
}

bool LoadImageFile(ZEngine* engine, ZStringView path, ZLoadingImage& out) {
  ZFileLoader loader(engine);
  uint8_t* bytes = nullptr;
  if (loader.ReadBinaryFile(path, &bytes, false) != 0 || !bytes || loader.Size() <= 0) return false;
  ZString folder, name, ext;
  image::SplitImagePath(ZString(path), folder, name, ext);
  const ZString lowerExt = plat::ToLower(ext);
  image::DecodedImage img;
  const size_t size = static_cast<size_t>(loader.Size());
  const int status = lowerExt == u".tga" ? image::DecodeTga(bytes, size, false, img)
                                         : image::DecodeOtherImage(bytes, size, lowerExt, false, img);
  if (status != image::DECODE_OK || img.width <= 0 || img.height <= 0) return false;
  out.pixels = std::move(img.pixels);
  out.width = img.width;
  out.height = img.height;
  out.hasAlpha = img.hasAlpha;
  return true;
}

// The loading image: the intro's, else the shared one beside the program,
// else the one in the common data folder; none keeps the previous image.
void ChooseLoadingImage(ZEngine* engine, ZStringView introImage, ZLoadingImage& image) {
  std::vector<ZString> candidates;
  if (!introImage.empty()) candidates.emplace_back(introImage);
  const std::string exe = plat::ExecutableFolder();
  if (!exe.empty()) candidates.push_back(FromUtf8(exe) + u"\\loading_vrx_shared.jpg");
  candidates.push_back(FromUtf8(plat::CommonDataFolder()) +
                       u"\\Quillmark\\VRX3D\\Data\\Shared Resources\\Textures\\loading_vrx_shared.jpg");
  for (const ZString& c : candidates) {
    ZLoadingImage loaded;
    if (LoadImageFile(engine, c, loaded)) {
      image = std::move(loaded);
      return;
    }
  }
}

void EndProgram(ZEngine* engine) {
  if (!engine) return;
  engine->quit = 1;
  engine->closeRequested = 1;
}

ZString Decimal(int64_t v) { return FromUtf8(std::to_string(v)); }

// The files every package's folder gets besides what it carries: the
// player writes its project's scripts there.
constexpr const char16_t* kScriptFiles[] = {u"Intro_script.txt", u"World_script.txt", u"Textures_script.txt",
                                            u"vui.vui"};

// Unpacks one package in two walks of the same reader: the first checks
// the whole package and measures the longest path it writes, writing
// nothing; only then is its folder made, named and written.
class Unpacker {
 public:
  Unpacker(ZEngine* engine, ZPackageState& state) : engine_(engine), state_(state), in_(engine) {}

  bool Run(ZStringView packagePath);
  // The first walk alone over a package's bytes, to be played from
  // `packagePath`: why it would be refused (empty: it would unpack). With
  // `here`, also for its name and for a path too long for this user's
  // folder here; without, a name the player refuses is judged as one it
  // plays. Its version is not judged; nothing is made.
  std::string RefusalOf(const std::string& bytes, ZStringView packagePath, bool here);

 private:
  // The package is refused for what is wrong with it; its author is told.
  bool Refuse(const ZString& why) {
    state_.refusal = plat::Utf16ToUtf8(why);
    Tell(u"The VXP file cannot be played: " + path_ + u"\n" + why);
    return false;
  }
  // Once a run for the same package and text: a play list goes round and
  // round, and a box each round would stop the show.
  void Tell(const ZString& text) {
    if (!engine_ || !state_.told.insert(path_ + u"\n" + text).second) return;
    engine_->ShowMessage(engine_->screensaver ? u"VRX Screensaver" : u"VRX Player", text);
  }
  bool CutShort(ZStringView what) { return Refuse(u"It ends in the middle of " + ZString(what) + u"."); }
  // A count of entries that each take at least `minEach` bytes.
  bool ReadCount(int32_t& v, int64_t minEach, const char16_t* what) {
    if (!in_.Int(v)) return CutShort(u"its count of " + ZString(what));
    if (v >= 0 && static_cast<int64_t>(v) * minEach <= in_.Left()) return true;
    return Refuse(u"Its count of " + ZString(what) + u" (" + Decimal(v) + u") is more than it holds.");
  }
  bool BadName(const ZString& name) {
    const size_t slash = name.find_last_of(u"\\/");
    const ZString why = WhyNoFileName(slash == ZString::npos ? ZStringView(name) : ZStringView(name).substr(slash + 1));
    return Refuse(u"It names a file \"" + name + u"\", which is no name a file may have here: " + why + u".");
  }
  // Something of the package could not be written (a full disk): said
  // with the path and the system's reason, and the program ends.
  bool Unwritable(ZStringView caption, const ZString& relative, int error) {
    state_.refusal = "not written";
    if (engine_)
      engine_->ShowMessage(caption, Full(relative) + u"\n" + FromUtf8(std::strerror(error != 0 ? error : EIO)));
    EndProgram(engine_);
    return false;
  }
  bool Header();
  bool Walk();
  // Whether every path of the package fits the engine's limit with its
  // folder `leaf` in "VRX" at `vrxPath`: refused when not; `room` is what
  // the longest path leaves for the folder's name.
  bool Fits(const ZString& vrxPath, const ZString& leaf, size_t& room);
  // One texture entry (marker, first name, second name, flag when asked,
  // data) into the folder `relative`; `written` gets its path there. `what`
  // names it in a refusal ("its texture").
  bool Texture(const ZString& relative, bool withFlag, const char16_t* what, ZString& firstName, ZString& written);
  // In the first walk: the name `relative` (below the extraction folder)
  // given to `what` ("its model"). Refused when the folder holds that name
  // already, as the player finds names (whatever their case), for something
  // else: a package whose files would overwrite each other, a file where a
  // folder goes, or a file where the player writes or looks for one of its
  // own. A name may come again only for the same kind of file when
  // `mayRepeat` (the same texture carried by each model that uses it: the
  // later copy is written over the earlier).
  bool Name(const ZString& relative, const char16_t* what, bool mayRepeat = false);
  // In the first walk: a file that is no model, no project file, yet whose
  // name the player would take for one, is refused.
  bool NotTakenForAnother(const ZString& relative, const ZString& leaf, const char16_t* what);
  bool MakeFolder(const ZString& relative, bool& made) {
    if (dry_ || made) return true;
    errno = 0;
    made = folder_.Folder(Rel(relative), true).Valid();
    if (made) return true;
    const int error = errno != 0 ? errno : EACCES;
    if (engine_) engine_->ShowMessage(u"Could not create directory.", Full(relative) + u"\n" + FromUtf8(std::strerror(error)));
    EndProgram(engine_);
    state_.refusal = "folder not made";
    return false;
  }
  // A data field into the file `relative`, or past it in the first walk.
  bool Data(const ZString& relative, const char16_t* what, bool optional = false) {
    if (!Measure(relative)) return false;
    int error = 0;
    const std::string rel = Rel(relative);
    if (in_.Data(folder_, dry_ ? nullptr : &rel, error, optional)) return true;
    return error != 0 ? Unwritable(u"Could not create file.", relative, error) : CutShort(what);
  }
  // Keeps the longest path written below the folder; in the first walk,
  // refuses a file whose name is longer on disk than a name may be.
  bool Measure(const ZString& relative) {
    if (relative.size() > longest_.size()) longest_ = relative;
    if (!dry_) return true;
    const std::string onDisk = Rel(relative);
    const size_t leaf = onDisk.find_last_of('/') + 1;  // 0 when none
    if (onDisk.size() - leaf <= kMaxNameBytes) return true;
    return Refuse(u"Its file \"" + relative + u"\" would have a name of " + Decimal(onDisk.size() - leaf) +
                  u" bytes on disk (in UTF-8), more than the " + Decimal(kMaxNameBytes) + u" a file's name may have.");
  }
  ZString Full(const ZString& relative) const { return relative.empty() ? root_ : root_ + u"\\" + relative; }
  static ZString Join(const ZString& folder, const ZString& leaf) {
    return folder.empty() ? leaf : folder + u"\\" + leaf;
  }
  // A path below the extraction folder as names joined by '/'. Everything
  // there is made through the folder's descriptor, never by path: nothing
  // on the way is resolved (resolving each new file would also list its
  // folder again and make unpacking quadratic), and no link is followed.
  static std::string Rel(const ZString& relative) {
    ZString rest = relative;
    for (ZChar& c : rest)
      if (c == u'\\') c = u'/';
    return plat::Utf16ToUtf8(rest);
  }
  // 0, or the system's error.
  int WriteFile(const ZString& relative, const std::vector<uint8_t>& head, const std::vector<uint8_t>& bytes) {
    int error = 0;
    FILE* out = folder_.CreateFile(Rel(relative), false, &error);
    if (!out) return error != 0 ? error : EIO;
    return WriteAndClose(out, head, bytes);
  }

  ZEngine* engine_;
  ZPackageState& state_;
  PackageReader in_;
  ZString path_;         // the package
  const std::string* bytes_ = nullptr;  // its bytes, when they are not read from path_
  ZString packageName_;  // its name: its project file's
  int32_t version_ = 0;
  bool dry_ = true;      // the first walk: nothing is written
  ZString longest_;      // the longest path below the folder of what it writes
  struct Named {
    ZString path;
    const char16_t* what;
  };
  std::map<ZString, Named> names_;  // by lower-cased path (the first walk's)
  ZString root_;
  plat::PrivateDir folder_;  // the extraction folder
};

bool Unpacker::Texture(const ZString& relative, bool withFlag, const char16_t* what, ZString& firstName,
                       ZString& written) {
  ZString second;
  if (!in_.Marker(14) || !in_.Text(firstName) || !in_.Text(second)) return CutShort(u"a texture");
  if (withFlag && !in_.Byte()) return CutShort(u"a texture");
  const ZString leaf = SafeLeafName(second);
  if (leaf.empty()) return BadName(second);
  written = Join(relative, leaf);
  if (!Name(written, what, true) || !NotTakenForAnother(written, leaf, what)) return false;
  return Data(written, u"a texture");
}

bool Unpacker::Name(const ZString& relative, const char16_t* what, bool mayRepeat) {
  if (!dry_) return true;
  // Judged as the disk will hold the name, in the form the file is made
  // under, and as the player finds it there (whatever its case).
  const auto [at, added] = names_.try_emplace(plat::ToLower(FromUtf8(Rel(relative))), Named{relative, what});
  if (added || (mayRepeat && ZStringView(at->second.what) == what)) return true;
  const Named& first = at->second;
  return Refuse(u"Two files of its folder would have one name: " + ZString(first.what) + u" \"" + first.path + u"\" and " +
                what + u" \"" + relative + u"\"" +
                (first.path == relative ? u"" : u" (one name as the player finds files, whatever their case)") + u".");
}

bool Unpacker::NotTakenForAnother(const ZString& relative, const ZString& leaf, const char16_t* what) {
  if (!dry_) return true;
  const ZString lower = plat::ToLower(leaf);
  auto extension = [&](ZStringView ext) {
    return lower.size() >= ext.size() && ZStringView(lower).substr(lower.size() - ext.size()) == ext;
  };
  if (extension(u".zmm"))
    return Refuse(u"It holds a file the player would take for a model: " + ZString(what) + u" \"" + relative +
                  u"\" (the player plays every \".zmm\" file of a package).");
  // Only the project picture lies beside the project file.
  if (relative == leaf && extension(u".vrx"))
    return Refuse(u"It holds a file the player would take for its project file: " + ZString(what) + u" \"" +
                  relative + u"\" (the player reads the \".vrx\" file beside its scripts).");
  return true;
}

// Size, marker and version; the reader stands after them.
bool Unpacker::Header() {
  if (!(bytes_ ? in_.Open(*bytes_) : in_.Open(path_)))
    return Refuse(FromUtf8(std::strerror(errno != 0 ? errno : EIO)) + u".");
  if (in_.Size() == 0) return Refuse(u"It is empty.");
  // What it begins with is judged before its size: a file that is no
  // package (a text, a note, a zip file named ".vxp", a file too short to
  // hold any of a marker) is said to be none, not taken for a damaged one
  // by the size its first bytes would make. A package cut short within
  // its head still begins as one, as far as it goes. Its head is read up
  // to the version's first three units, and no further: the blocks follow.
  std::vector<uint8_t> head, more;
  if (!in_.Bytes(static_cast<size_t>(std::min<int64_t>(in_.Size(), kVersionAt)), head))
    return Refuse(u"It cannot be read.");
  if (head.size() == kVersionAt) {
    const size_t versionBytes = head[4] == '%' ? kPackageLeadBytes - kVersionAt : kHashHeadBytes - kVersionAt;
    if (!in_.Bytes(static_cast<size_t>(std::min<int64_t>(in_.Left(), static_cast<int64_t>(versionBytes))), more))
      return Refuse(u"It cannot be read.");
    head.insert(head.end(), more.begin(), more.end());
  }
  const std::string_view headBytes(reinterpret_cast<const char*>(head.data()), head.size());
  if (!BeginsAsPackage(headBytes, in_.Size()))
    return Refuse(u"It is not a package: it does not begin as a package does.");
  const int32_t total = static_cast<int32_t>(LittleEndian(headBytes));
  if (total != in_.Size())
    return Refuse(u"It holds " + Decimal(in_.Size()) + u" bytes, but says it holds " + Decimal(total) +
                  u": it was cut short or added to.");
  // Its size is right, so it holds its whole head.
  auto units = [&](size_t at, size_t count) {
    ZString out;
    for (size_t i = 0; i < count && at + 2 * i + 1 < head.size(); ++i)
      out += static_cast<ZChar>(head[at + 2 * i] | head[at + 2 * i + 1] << 8);
    return out;
  };
  ZString version;
  if (head[4] == '#') {
    version = units(kVersionAt, 3);
  } else {
    const int32_t count = static_cast<int32_t>(LittleEndian(headBytes.substr(kVersionAt)));
    ZString rest;
    if (count < 3 || !in_.Units(count - 3, rest)) return Refuse(u"Its version is not three digits.");
    version = units(kPercentCountEnd, 3) + rest;
  }
  if (version.size() < 3 || !std::all_of(version.begin(), version.begin() + 3, [](ZChar c) { return c >= u'0' && c <= u'9'; }))
    return Refuse(u"Its version is not three digits.");
  version_ = (version[0] - u'0') * 100 + (version[1] - u'0') * 10 + (version[2] - u'0');
  if (version_ > state_.playerVersion) {
    state_.refusal = "version too new";
    Tell(u"This file requires VRX Screensaver Version " + version.substr(0, 3) + u".\nAborting.");
    return false;
  }
  return true;
}

// Everything after the version: checked and measured in the first walk,
// written in the second.
bool Unpacker::Walk() {
  ZTextureManager* textures = engine_ && !dry_ ? engine_->textureManager : nullptr;
  for (const char16_t* script : kScriptFiles) Measure(script);

  // The project file, written with its byte-order mark.
  if (!in_.Marker(16)) return CutShort(u"its project file");
  const ZString projectFile = packageName_ + u".vrx";
  if (!Measure(projectFile)) return false;
  const ZString sharedTextures = u"Shared Textures";
  const ZString userTextures = u"User Textures";
  const ZString sharedAnimations = u"Shared Animations";
  // The names of the extraction folder that are not the package's to give:
  // its project file's, the files the player writes there before the load
  // and its mark, the folders the engine is pointed at, and those a run
  // writes its saved games and stereo log into.
  names_.clear();
  Name(projectFile, u"its project file");
  for (const char16_t* script : kScriptFiles) Name(script, u"a script the player writes there");
  Name(FromUtf8(kExtractionMarker), u"the player's mark");
  Name(sharedTextures, u"the folder of its shared textures");
  Name(userTextures, u"the folder of its user textures");
  Name(sharedAnimations, u"the folder of its shared animations");
  Name(u"Saved", u"the folder of its run's saved games");
  Name(u"scripts", u"the folder of its run's stereo log");
  {
    int32_t chars = 0;
    if (!in_.Int(chars) || chars < 0 || static_cast<int64_t>(chars) * 2 > in_.Left())
      return CutShort(u"its project file");
    if (dry_) {
      if (!in_.Skip(static_cast<int64_t>(chars) * 2)) return CutShort(u"its project file");
    } else {
      std::vector<uint8_t> bytes;
      if (!in_.Bytes(static_cast<size_t>(chars) * 2, bytes)) return CutShort(u"its project file");
      if (const int error = WriteFile(projectFile, {0xFF, 0xFE}, bytes); error != 0)
        return Unwritable(u"Could not create vrx file.", projectFile, error);
    }
  }
  if (engine_ && !dry_) engine_->projectFolder = Full(projectFile);

  // The project texture.
  if (version_ >= 140) {
    ZString first, written;
    if (!Texture(ZString(), true, u"its project picture", first, written)) return false;
    if (textures) {
      ZString from = Full(written), to = Full(written);
      textures->AddTextureRemap(from, to);
    }
  }

  // The intro's loading image, learnt by reading the intro as the player will.
  if (!dry_) {
    if (engine_) engine_->texturesFolder = root_ + u"\\";
    ZProjectFile project(engine_);
    ZString introImage;
    // Only read: an old-style project is converted in memory.
    if (project.Load(Full(projectFile), true) == 0) {
      const ZQuietEngine quiet(engine_);
      introImage = PeekProjectIntro(engine_, project, Full(projectFile), root_).loadingImage;
    }
    ChooseLoadingImage(engine_, introImage, state_.loadingImage);
    state_.loadingImageTime = plat::GetClock().Ticks();
    if (engine_ && engine_->deviceContext) BlitLoadingImage(engine_, state_.loadingImage);
  }

  // Model groups.
  int32_t groups = 0;
  if (!ReadCount(groups, kMinGroup, u"model groups")) return false;
  for (int32_t g = 0; g < groups; ++g) {
    int32_t models = 0;
    if (!ReadCount(models, kMinModel, u"models")) return false;
    const ZString group = Decimal(g);
    bool groupMade = false;
    for (int32_t m = 0; m < models; ++m) {
      ZString source, id, name;
      if (!in_.Marker(11) || !in_.Text(source) || !in_.Text(id) || !in_.Text(name)) return CutShort(u"a model");
      const ZString modelName = SafeLeafName(name);
      if (modelName.empty()) return BadName(name);
      if (m == 0 && !Name(group, u"the folder of its model group")) return false;
      if (!MakeFolder(group, groupMade)) return false;
      const ZString model = Join(group, modelName + u".zmm");
      if (!Name(model, u"its model")) return false;
      // Where the player looks for the model's actor script, in this order,
      // whether or not the package carries one.
      for (const char16_t* script : {u".txt", u"_script.txt", u".zms"})
        if (!Name(Join(group, modelName + script), u"its model's actor script", true)) return false;
      if (!Data(model, u"a model")) return false;
      // The actor script only when there is one.
      if (!Data(Join(group, modelName + u".zms"), u"an actor script", true)) return false;
      int32_t animations = 0;
      if (!ReadCount(animations, kMinAnimation, u"animations")) return false;
      for (int32_t a = 0; a < animations; ++a) {
        ZString animName;
        if (!in_.Text(animName)) return CutShort(u"an animation");
        const ZString animLeaf = SafeLeafName(animName);
        if (animLeaf.empty()) return BadName(animName);
        const ZString animation = Join(group, animLeaf + u".zma");
        if (!Name(animation, u"its animation", true) || !Data(animation, u"an animation")) return false;
      }
      int32_t textureCount = 0;
      if (!ReadCount(textureCount, kMinTexture, u"textures")) return false;
      for (int32_t t = 0; t < textureCount; ++t) {
        ZString first, written;
        if (!Texture(group, true, u"its texture", first, written)) return false;
        if (textures) {
          ZString from = Full(written), to = Full(written);
          textures->AddTextureRemap(from, to);
        }
      }
      if (!dry_) {
        state_.modelIds[Full(model)] = id;
        state_.modelFolders[Full(model)] = plat::ToLower(FolderOf(source));
      }
    }
  }

  // Shared textures, user textures, videos, shared animations.
  bool sharedMade = false, userMade = false, animationsMade = false;
  int32_t count = 0;
  if (!ReadCount(count, kMinTexture, u"shared textures")) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!MakeFolder(sharedTextures, sharedMade)) return false;
    ZString first, written;
    if (!Texture(sharedTextures, true, u"its shared texture", first, written)) return false;
    if (textures) {
      ZString to = Full(written);
      textures->AddTextureRemap(first, to);
    }
  }
  if (!ReadCount(count, kMinTexture, u"user textures")) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!MakeFolder(userTextures, userMade)) return false;
    ZString first, written;
    if (!Texture(userTextures, true, u"its user texture", first, written)) return false;
    if (textures) {
      ZString from = Full(written), to = Full(written);
      textures->AddTextureRemap(from, to);
    }
  }
  if (!ReadCount(count, kMinVideo, u"videos")) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!MakeFolder(userTextures, userMade)) return false;
    ZString first, written;
    if (!Texture(userTextures, false, u"its video", first, written)) return false;
    if (textures) {
      ZString from = Full(written), to = Full(written);
      textures->AddVideoRemap(from, to);
    }
  }
  if (!ReadCount(count, kMinAnimation, u"shared animations")) return false;
  for (int32_t i = 0; i < count; ++i) {
    ZString name;
    if (!in_.Text(name)) return CutShort(u"a shared animation");
    const ZString animLeaf = SafeLeafName(name);
    if (animLeaf.empty()) return BadName(name);
    if (!MakeFolder(sharedAnimations, animationsMade)) return false;
    const ZString animation = Join(sharedAnimations, animLeaf + u".zma");
    if (!Name(animation, u"its shared animation", true) || !Data(animation, u"a shared animation")) return false;
  }
  if (engine_ && !dry_) {
    engine_->sharedTexturesFolder = Full(sharedTextures);
    engine_->userTexturesFolder = Full(userTextures);
    engine_->sharedAnimationFolder = Full(sharedAnimations);
  }
  return true;
}

bool Unpacker::Fits(const ZString& vrxPath, const ZString& leaf, size_t& room) {
  // Every path the engine keeps of the package fits its limit: the folder's
  // name has what its longest file leaves.
  const size_t fixed = vrxPath.size() + 2 + longest_.size();
  room = fixed < kMaxPathLength ? kMaxPathLength - fixed : 0;
  if (leaf.size() <= room) return true;
  const ZString longest = vrxPath + u"\\" + leaf + u"\\" + longest_;
  return Refuse(u"Unpacked, its file " + longest + u" would have a path of " + Decimal(longest.size()) +
                u" characters, more than the " + Decimal(kMaxPathLength) +
                u" a path may have: give the package a shorter name.");
}

std::string Unpacker::RefusalOf(const std::string& bytes, ZStringView packagePath, bool here) {
  state_.refusal.clear();
  path_ = ZString(packagePath);
  bytes_ = &bytes;
  if (const ZString refused = PackageNameProblem(packagePath, packageName_); !refused.empty()) {
    if (here) {
      Refuse(refused);
      return state_.refusal;
    }
    packageName_ = u"package";  // what it holds is judged as under a name the player plays
  }
  dry_ = true;
  size_t room = 0;
  if (Header() && Walk() && here) Fits(VrxPathOf(plat::PrivateDir::OpenUserFolder(nullptr, false)), packageName_, room);
  return state_.refusal;
}

bool Unpacker::Run(ZStringView packagePath) {
  state_.refusal.clear();
  state_.modelIds.clear();
  state_.modelFolders.clear();
  path_ = ZString(packagePath);

  // The package's own name names its project file, and its folder too
  // unless the screensaver has fixed folders.
  if (const ZString refused = PackageNameProblem(packagePath, packageName_); !refused.empty()) {
    state_.extractionFolder.clear();
    return Refuse(refused);
  }
  // The run keeps one folder at a time: its earlier one goes first.
  if (state_.extraction.Valid()) DeleteFolder(state_, state_.extractionFolder);
  ReleaseExtraction(state_);
  state_.extractionFolder.clear();

  // 1. The whole package, checked and measured before anything is made.
  dry_ = true;
  if (!Header() || !Walk()) return false;

  // 2. The extraction folder, made afresh, in the user's own "VRX" folder,
  // through descriptors from the checked private folder on
  // (plat::PrivateDir). A folder of that name that the player did not make
  // stays, and this package is not unpacked over it.
  ZString leaf = packageName_;
  if (state_.mode == ZUnpackMode::kScreensaver) leaf = u"VRX_Saver";
  if (state_.mode == ZUnpackMode::kPreview) leaf = u"VRX_Preview";
  const plat::PrivateDir user = PrivateFolderOf(state_, true);
  const ZString vrxPath = VrxPathOf(user);
  size_t room = 0;
  if (!Fits(vrxPath, leaf, room)) return false;
  root_ = vrxPath + u"\\" + leaf;
  state_.extractionFolder = root_;
  std::string why = user.Failure();
  int error = 0;
  if (user.Valid()) {
    // "VRX" is removed by a run that ends and finds it empty: one opened
    // just before is opened anew, and so is one removed between its making
    // and its opening.
    for (int round = 0; round < 8; ++round) {
      errno = 0;
      const plat::PrivateDir vrx = user.Folder("VRX", true, &why);
      if (!vrx.Valid() && errno == ENOENT) continue;
      if (!vrx.Valid()) break;
      ExtractionStep("root opened");
      ZString placed, blocked;
      folder_ = MakeExtraction(state_, vrx, leaf, room, placed, blocked, error, why);
      root_ = vrxPath + u"\\" + (folder_.Valid() ? placed : blocked);
      state_.extractionFolder = root_;
      if (folder_.Valid() || error != ENOENT || !vrx.Removed()) break;
    }
  }
  if (!folder_.Valid()) {
    if (engine_) engine_->ShowMessage(u"Could not create directory.", root_ + u"\n" + FromUtf8(why));
    EndProgram(engine_);
    state_.refusal = "extraction folder not made";
    return false;
  }

  // 3. The package, written.
  dry_ = false;
  if (!Header() || !Walk()) return false;
  if (engine_) {
    engine_->unpackedPackageFolder = root_;
    // What the run writes goes into the package's own folder.
    engine_->writeFolder = plat::WriteFolder::Below(folder_, std::string(), root_);
  }
  return true;
}

}  // namespace

ZPackageState& PackagePlayerState() {
  static ZPackageState state;
  return state;
}

bool BeginsAsPackage(std::string_view leadingBytes, int64_t fileSize) {
  // Its size alone could be any file's first bytes.
  if (fileSize <= 4 || leadingBytes.size() <= 4) return false;
  const std::string_view marker = leadingBytes.substr(4, kMarkerBytes);
  const bool hash = MarkerStart(marker, kHashMarker);
  if (!hash && !MarkerStart(marker, kPercentMarker)) return false;
  const std::string_view version = leadingBytes.substr(std::min(leadingBytes.size(), kVersionAt));
  // Its whole head: the marker decides.
  if (hash && fileSize >= static_cast<int64_t>(kHashHeadBytes)) return true;
  if (!hash && fileSize >= static_cast<int64_t>(kPercentCountEnd) &&
      fileSize - static_cast<int64_t>(kPercentCountEnd) >= 2 * static_cast<int64_t>(LittleEndian(version)))
    return true;
  // Cut within it: everything it holds agrees with a package's head.
  const int64_t total = LittleEndian(leadingBytes);
  if (total <= fileSize || total < SmallestPackage(!hash) || total >= kMostCutPackage) return false;
  if (hash) return DigitsAsFarAsTheyGo(version.substr(0, 6));
  // The least count of at least 3 that the count's bytes allow, as far as
  // they go, and the units it counts beyond the smallest package's three.
  const size_t known = std::min<size_t>(version.size(), 4);
  uint64_t count = LittleEndian(version.substr(0, known));
  if (count < 3) {
    if (known == 4) return false;
    count = known == 0 ? 3 : count + (uint64_t{1} << (8 * known));
  }
  if (SmallestPackage(true) + 2 * static_cast<int64_t>(count - 3) > total) return false;
  return DigitsAsFarAsTheyGo(version.substr(std::min<size_t>(version.size(), 4), 6));
}

ZString SafeLeafName(ZStringView name) {
  const size_t slash = name.find_last_of(u"\\/");
  ZStringView leaf = slash == ZStringView::npos ? name : name.substr(slash + 1);
  return WhyNoFileName(leaf).empty() ? ZString(leaf) : ZString();
}

bool UnpackPackage(ZEngine* engine, ZStringView packagePath, ZPackageState& state) {
  Unpacker unpacker(engine, state);
  const bool accepted = unpacker.Run(packagePath);
  if (!accepted && !state.extractionFolder.empty()) {
    // Whatever the refusal, nothing of the package is left behind.
    DeleteFolder(state, state.extractionFolder);
  }
  return accepted;
}

bool UnpackPackage(ZStringView packagePath) { return UnpackPackage(gEngine, packagePath, PackagePlayerState()); }

int WriteAndClose(FILE* file, const std::vector<uint8_t>& head, const std::vector<uint8_t>& bytes) {
  for (const std::vector<uint8_t>* part : {&head, &bytes}) {
    if (!part->empty() && std::fwrite(part->data(), 1, part->size(), file) != part->size()) {
      const int error = errno != 0 ? errno : EIO;
      std::fclose(file);
      return error;
    }
  }
  return CloseWritten(file);
}

std::string PackageNameRefusal(ZStringView packagePath) {
  ZString name;
  return plat::Utf16ToUtf8(PackageNameProblem(packagePath, name));
}

std::string PackageRefusal(const std::string& bytes, ZStringView packagePath) {
  ZPackageState state;
  state.playerVersion = 999;
  return Unpacker(nullptr, state).RefusalOf(bytes, packagePath, false);
}

std::string PackageRefusalHere(const std::string& bytes, ZStringView packagePath) {
  ZPackageState state;
  state.playerVersion = 999;
  return Unpacker(nullptr, state).RefusalOf(bytes, packagePath, true);
}

bool ShowsAsLoadingImage(ZStringView path) {
  ZLoadingImage image;
  return LoadImageFile(nullptr, path, image);
}

void ChoosePlayerLoadingImage(ZEngine* engine, ZStringView introImage, ZLoadingImage& image) {
  ChooseLoadingImage(engine, introImage, image);
}

void BlitLoadingImage(ZEngine* engine, const ZLoadingImage& image) {
  if (!engine) return;
  engine->loadingColor = ZColor3();
  const int32_t w = engine->screenWidth, h = engine->screenHeight;
  glViewport(0, 0, w, h);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const size_t channels = image.hasAlpha ? 4 : 3;
  if (image.width > 0 && image.height > 0 &&
      image.pixels.size() >= static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * channels) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPushAttrib(GL_ENABLE_BIT | GL_PIXEL_MODE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2i(0, 0);
    glPixelZoom(static_cast<float>(w) / static_cast<float>(image.width),
                static_cast<float>(h) / static_cast<float>(image.height));
    glDrawPixels(image.width, image.height, image.hasAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, image.pixels.data());
    glPixelZoom(1.0f, 1.0f);
    glPopAttrib();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  if (engine->deviceContext) plat::SwapGlWindow(engine->deviceContext);
}
