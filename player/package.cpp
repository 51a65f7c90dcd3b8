#include "player/package.h"

#include <GL/gl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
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

// Reads the package front to back; every read is checked against the bytes
// left, in 64 bits. A failed read leaves the reader failed.
class PackageReader {
 public:
  explicit PackageReader(ZEngine* engine) : in_(engine) {}

  bool Open(ZStringView path) {
    if (in_.Open(path) != 0) return false;
    size_ = in_.Size();
    return true;
  }
  int64_t Size() const { return size_; }
  int64_t Left() const { return size_ - pos_; }

  bool Bytes(size_t count, std::vector<uint8_t>& out) {
    out.clear();
    if (static_cast<int64_t>(count) > Left()) return false;
    if (count == 0) return true;
    const uint8_t* p = in_.ReadChunk(count);
    if (!p || in_.LastChunkSize() != count) return false;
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
  // A count of entries that each take at least minEach bytes.
  bool Count(int32_t& v, int64_t minEach) {
    return Int(v) && v >= 0 && static_cast<int64_t>(v) * minEach <= Left();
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
  // A data field, copied into the file at `relative` of the folder (none:
  // skipped). writeFailed tells a file that could not be written from a
  // package that ends too soon.
  bool Data(const plat::PrivateDir& folder, const std::string* relative, bool& writeFailed,
            int64_t* outSize = nullptr) {
    writeFailed = false;
    int32_t n = 0;
    if (!Int(n) || n < 0 || n > Left()) return false;
    if (outSize) *outSize = n;
    if (relative && n == 0 && outSize) return true;  // an empty optional file is not written
    std::unique_ptr<FILE, int (*)(FILE*)> out(relative ? folder.CreateFile(*relative) : nullptr, &std::fclose);
    if (relative && !out) {
      writeFailed = true;
      return false;
    }
    int64_t left = n;
    std::vector<uint8_t> piece;
    while (left > 0) {
      const size_t step = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(kCopyPiece)));
      if (!Bytes(step, piece)) return false;
      if (out && std::fwrite(piece.data(), 1, piece.size(), out.get()) != piece.size()) {
        writeFailed = true;
        return false;
      }
      left -= static_cast<int64_t>(step);
    }
    if (out && std::fflush(out.get()) != 0) {
      writeFailed = true;
      return false;
    }
    return true;
  }

 private:
  ZFileLoader in_;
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

// The run's private folder: the one it opened, else the one found now.
plat::PrivateDir PrivateFolderOf(const ZPackageState& state, bool create) {
  return state.privateFolder.Valid() ? state.privateFolder : plat::PrivateDir::OpenUserFolder(nullptr, create);
}

// Lets go of the run's extraction folder (closing the marker unlocks it).
void ReleaseExtraction(ZPackageState& state) {
  if (state.extractionMarker >= 0) ::close(state.extractionMarker);
  state.extractionMarker = -1;
  state.extraction = plat::PrivateDir();
}

bool IsOwnExtraction(const ZPackageState& state, const plat::PrivateDir& vrx, const std::string& leaf) {
  plat::FileId own, there;
  return state.extraction.Id(own) && vrx.EntryId(leaf, there) && own == there;
}

// Opens the marker of the folder `leaf` of "VRX" and takes its lock. The
// descriptor, or -1: when the folder holds no marker that is a regular
// file in a folder of this user's (the checks of the private folder), or
// when a live run holds it (then `live` is set). A killed run's lock went
// with its process.
int TakeMarker(const plat::PrivateDir& vrx, const std::string& leaf, bool& live) {
  live = false;
  const int fd = vrx.OpenFile(leaf + "/" + kExtractionMarker, false);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    live = true;
    return -1;
  }
  return fd;
}

// Deletes the player's folder `leaf` of "VRX", whose identity is `id`, the
// marker last. True when that folder is gone: once emptied it may be
// cleared by another run and another folder put at its name before the
// last step here, which then fails on a folder that is not this one.
bool DeleteMarked(const plat::PrivateDir& vrx, const std::string& leaf, const plat::FileId& id) {
  if (vrx.Delete(leaf, kExtractionMarker)) return true;
  plat::FileId now;
  return !vrx.EntryId(leaf, now) || !(now == id);
}

// Why DeleteEndedRuns left a folder.
enum class Kept { kNoMarker, kLive, kNotEmptied };

// Deletes the folder `leaf` of "VRX" when an ended run made it. Its
// marker's lock is held all through the delete and the marker goes last,
// still held: no other run takes the folder for an ended run's meanwhile,
// nor finds it without its marker. True when it is gone; otherwise `kept`
// says why not.
bool DeleteEndedRuns(const plat::PrivateDir& vrx, const std::string& leaf, Kept* kept = nullptr) {
  bool live = false;
  const int marker = TakeMarker(vrx, leaf, live);
  if (marker < 0) {
    if (kept) *kept = live ? Kept::kLive : Kept::kNoMarker;
    return false;
  }
  // Held by its marker, the folder cannot be replaced meanwhile.
  plat::FileId id;
  const bool gone = vrx.EntryId(leaf, id) && DeleteMarked(vrx, leaf, id);
  ::close(marker);
  if (kept) *kept = Kept::kNotEmptied;
  return gone;
}

bool HoldsPlayedProject(const ZPackageState& state, const plat::PrivateDir& vrx, const std::string& leaf) {
  for (const ZString& folder : state.inPlaceFolders)
    if (vrx.Holds(leaf, folder)) return true;
  return false;
}

// Deletes the folder `leaf` of "VRX" when it is this run's own extraction
// folder or, with endedRuns, one an ended run made. True when it is gone.
bool DeleteExtraction(ZPackageState& state, const plat::PrivateDir& vrx, const std::string& leaf, bool endedRuns) {
  plat::FileId there;
  if (!vrx.EntryId(leaf, there)) return true;  // not there
  // An author's project, even inside a folder the player made, is theirs.
  if (HoldsPlayedProject(state, vrx, leaf)) return false;
  // The marker goes last: a folder that cannot be emptied (a mount inside)
  // stays known as the player's.
  if (IsOwnExtraction(state, vrx, leaf)) {
    plat::FileId own;
    const bool gone = state.extraction.Id(own) && DeleteMarked(vrx, leaf, own);
    ReleaseExtraction(state);
    return gone;
  }
  return endedRuns && DeleteEndedRuns(vrx, leaf);
}

// New extraction folders are made under a hidden name of their own first.
constexpr const char kStagingPrefix[] = ".velmora-unpacking-";
// The names a package's folder may take when live runs hold the first ones
// (players side by side with the lock off): "<name>", "<name> (2)", ...
constexpr int kExtractionNames = 100;

std::string StagingName() {
  static std::atomic<uint32_t> counter{0};
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return kStagingPrefix + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
         std::to_string(now.tv_nsec);
}

// Makes a new extraction folder in "VRX" under a hidden name (`staged`),
// with its marker inside, held locked, so that a folder that bears a
// package's name is never without its marker, not even for a moment.
// None, with the system's error, when it cannot be made: then nothing of it
// is left.
plat::PrivateDir StageExtraction(ZPackageState& state, const plat::PrivateDir& vrx, std::string& staged, int& error) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    staged = StagingName();
    const plat::PrivateDir folder = vrx.NewFolder(staged, &error);
    if (!folder.Valid()) {
      if (error == EEXIST) continue;
      return {};
    }
    const int marker = folder.OpenFile(kExtractionMarker, true, nullptr, &error);
    if (marker >= 0 && ::flock(marker, LOCK_EX | LOCK_NB) == 0) {
      static constexpr char kText[] = "unpacked by velmora-player\n";
      // The marker's presence is what counts, not its text.
      [[maybe_unused]] const ssize_t written = ::write(marker, kText, sizeof kText - 1);
      state.extraction = folder;
      state.extractionMarker = marker;
      error = 0;
      return folder;
    }
    if (marker >= 0) {
      ::close(marker);
      error = EWOULDBLOCK;
    }
    // A run that holds the instance lock sweeps folders no live run holds,
    // and may take this one between its making and its marker's lock: then
    // it is made again under a new name. Any other failure ends here.
    const bool takenMeanwhile = error == ENOENT || error == EWOULDBLOCK;
    vrx.Delete(staged, kExtractionMarker);
    if (!takenMeanwhile) return {};
  }
  return {};
}

enum class Occupant { kCleared, kLive, kNotOurs };

// Makes way at the name `leaf` of "VRX" for a new extraction folder: what
// is there goes when it is an empty folder (a stopped run's: it holds
// nothing of anyone's) or one whose run has ended. kLive when a live run's
// folder (or one of the player's that cannot be emptied) holds the name;
// kNotOurs for anything else (an author's folder, a file, a link), which
// stays as it is. (The run's own earlier folder is deleted before a new one
// is made.)
Occupant MakeWay(ZPackageState& state, const plat::PrivateDir& vrx, const std::string& leaf) {
  // Looked at twice: a player's folder deleted between the looks (its
  // marker goes last) is no author's folder without a marker.
  for (int look = 0; look < 2; ++look) {
    int error = 0;
    if (vrx.RemoveIfEmpty(leaf, &error)) return Occupant::kCleared;
    if (error != ENOTEMPTY && error != EEXIST) return Occupant::kNotOurs;
    if (HoldsPlayedProject(state, vrx, leaf)) return Occupant::kNotOurs;
    Kept kept = Kept::kNoMarker;
    if (DeleteEndedRuns(vrx, leaf, &kept)) return Occupant::kCleared;
    if (kept != Kept::kNoMarker) return Occupant::kLive;
  }
  return Occupant::kNotOurs;
}

const char kNotUnpacked[] = "A folder this program did not unpack is in the way: move or rename it.";

// Makes the extraction folder for a package whose folder is `wanted` and
// gives it that name where nothing else holds it, else the first of
// "<wanted> (2)", "<wanted> (3)", ... that no live run holds. It is renamed
// into place whole, marker and all, and never where anything appeared
// meanwhile. The folder and its name (`placed`); or none, with the name it
// concerns (`blocked`) and why.
plat::PrivateDir MakeExtraction(ZPackageState& state, const plat::PrivateDir& vrx, const std::string& wanted,
                                std::string& placed, std::string& blocked, std::string& why) {
  ReleaseExtraction(state);
  blocked = wanted;
  std::string staged;
  int error = 0;
  const plat::PrivateDir folder = StageExtraction(state, vrx, staged, error);
  if (!folder.Valid()) {
    why = std::strerror(error);
    return {};
  }
  // Nothing of the new folder stays when it takes no name.
  const auto giveUp = [&](const std::string& name, std::string reason) {
    blocked = name;
    why = std::move(reason);
    vrx.Delete(staged, kExtractionMarker);
    ReleaseExtraction(state);
    return plat::PrivateDir();
  };
  for (int n = 1; n <= kExtractionNames; ++n) {
    const std::string name = n == 1 ? wanted : wanted + " (" + std::to_string(n) + ")";
    for (int round = 0; round < 16; ++round) {
      if (vrx.Rename(staged, name, &error)) {
        // The same folder, now known by its name.
        plat::PrivateDir named = vrx.Folder(name, false);
        plat::FileId a, b;
        if (named.Valid() && named.Id(a) && folder.Id(b) && a == b) {
          placed = name;
          state.extraction = named;
          return named;
        }
        error = EIO;
      }
      if (error != EEXIST && error != ENOTEMPTY) return giveUp(name, std::strerror(error));
      const Occupant there = MakeWay(state, vrx, name);
      if (there == Occupant::kLive) break;
      // What the player did not make stays; in its own name's place the
      // package is not played, so that its author learns why.
      if (there == Occupant::kNotOurs) {
        if (n > 1) break;
        return giveUp(wanted, kNotUnpacked);
      }
    }
  }
  return giveUp(wanted, "Every folder of this name is another player's.");
}

// The name below "VRX" of a path that names a folder right inside it, in
// the form the unpacking gives it ("<private folder>\\VRX\\<name>"); empty
// for any other path.
std::string ExtractionLeaf(const plat::PrivateDir& user, ZStringView path) {
  const ZString root = FromUtf8(user.Path()) + u"\\VRX\\";
  if (path.substr(0, root.size()) != root) return {};
  const ZStringView leaf = path.substr(root.size());
  if (leaf.empty() || leaf == u"." || leaf == u".." || leaf.find_first_of(u"\\/") != ZStringView::npos) return {};
  return plat::Utf16ToUtf8(leaf);
}

void EndProgram(ZEngine* engine) {
  if (!engine) return;
  engine->quit = 1;
  engine->closeRequested = 1;
}

class Unpacker {
 public:
  Unpacker(ZEngine* engine, ZPackageState& state) : engine_(engine), state_(state), in_(engine) {}

  bool Run(ZStringView packagePath);

 private:
  bool Refuse(const char* why) {
    state_.refusal = why;
    return false;
  }
  // Reads one texture entry (marker, first name, second name, flag when
  // asked, data) into the folder. outPath gets the written path.
  bool Texture(const ZString& folder, bool withFlag, ZString& firstName, ZString& outPath);
  bool MakeFolder(const ZString& folder, bool& made) {
    if (made) return true;
    made = folder_.Folder(Rel(folder), true).Valid();
    return made;
  }
  // A path inside the extraction folder as names below it. Everything there
  // is made through the folder's descriptor, never by path: nothing on the
  // way is resolved (resolving each new file would also list its folder
  // again and make unpacking quadratic), and no link is followed.
  std::string Rel(const ZString& path) const {
    if (path.size() <= root_.size()) return std::string();
    ZString rest(ZStringView(path).substr(root_.size() + 1));
    for (ZChar& c : rest)
      if (c == u'\\') c = u'/';
    return plat::Utf16ToUtf8(rest);
  }
  bool WriteFile(const ZString& path, const std::vector<uint8_t>& head, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> out(folder_.CreateFile(Rel(path)), &std::fclose);
    if (!out) return false;
    for (const std::vector<uint8_t>* part : {&head, &bytes})
      if (!part->empty() && std::fwrite(part->data(), 1, part->size(), out.get()) != part->size()) return false;
    return std::fflush(out.get()) == 0;
  }

  ZEngine* engine_;
  ZPackageState& state_;
  PackageReader in_;
  ZString root_;
  plat::PrivateDir folder_;  // the extraction folder
};

bool Unpacker::Texture(const ZString& folder, bool withFlag, ZString& firstName, ZString& outPath) {
  ZString second;
  if (!in_.Marker(14) || !in_.Text(firstName) || !in_.Text(second)) return Refuse("texture entry cut short");
  if (withFlag && !in_.Byte()) return Refuse("texture entry cut short");
  const ZString leaf = SafeLeafName(second);
  if (leaf.empty()) return Refuse("texture name refused");
  outPath = folder + u"\\" + leaf;
  bool writeFailed = false;
  const std::string rel = Rel(outPath);
  if (!in_.Data(folder_, &rel, writeFailed)) return Refuse(writeFailed ? "texture not written" : "texture data cut short");
  return true;
}

bool Unpacker::Run(ZStringView packagePath) {
  state_.refusal.clear();
  state_.modelIds.clear();
  state_.modelFolders.clear();

  // 1. The extraction folder, made afresh, in the user's own "VRX" folder.
  // The package's own name names its project file, and its folder too
  // unless the screensaver has fixed folders.
  const ZString packageName = SafeLeafName(FileNameWithoutExtension(packagePath));
  if (packageName.empty()) {
    state_.extractionFolder.clear();
    return Refuse("package name refused");
  }
  // The run keeps one at a time: its earlier one goes first.
  if (state_.extraction.Valid()) DeleteFolder(state_, state_.extractionFolder);
  ReleaseExtraction(state_);
  state_.extractionFolder.clear();
  ZString leaf = packageName;
  if (state_.mode == ZUnpackMode::kScreensaver) leaf = u"VRX_Saver";
  if (state_.mode == ZUnpackMode::kPreview) leaf = u"VRX_Preview";
  // The folder is made and written through descriptors from the checked
  // private folder on (plat::PrivateDir). A folder of that name that the
  // player did not make stays, and this package is not unpacked over it.
  const plat::PrivateDir user = PrivateFolderOf(state_, true);
  const ZString vrxPath = user.Valid() ? FromUtf8(user.Path()) + u"\\VRX" : PackageRootFolder();
  root_ = vrxPath + u"\\" + leaf;
  state_.extractionFolder = root_;
  std::string why = user.Failure();
  const plat::PrivateDir vrx = user.Valid() ? user.Folder("VRX", true, &why) : plat::PrivateDir();
  if (vrx.Valid()) {
    std::string placed, blocked;
    folder_ = MakeExtraction(state_, vrx, plat::Utf16ToUtf8(leaf), placed, blocked, why);
    root_ = vrxPath + u"\\" + FromUtf8(folder_.Valid() ? placed : blocked);
    state_.extractionFolder = root_;
  }
  if (!folder_.Valid()) {
    if (engine_) engine_->ShowMessage(u"Could not create directory.", root_ + u"\n" + FromUtf8(why));
    EndProgram(engine_);
    return Refuse("extraction folder not made");
  }

  // 2. Size, marker and version.
  if (!in_.Open(packagePath)) return Refuse("package cannot be read");
  int32_t total = 0;
  if (in_.Size() < 4 || !in_.Int(total) || total != in_.Size()) return Refuse("total size wrong");
  ZString marker;
  if (!in_.Units(20, marker)) return Refuse("marker cut short");
  ZString version;
  if (marker == u"#VXP_PACKAGE_FILE#\r\n") {
    if (!in_.Units(3, version)) return Refuse("version cut short");
  } else if (marker == u"%VXP_PACKAGE_FILE%\r\n") {
    if (!in_.Text(version)) return Refuse("version cut short");
  } else {
    return Refuse("bad marker");
  }
  if (version.size() < 3 || !std::all_of(version.begin(), version.begin() + 3, [](ZChar c) { return c >= u'0' && c <= u'9'; }))
    return Refuse("bad version");
  const int32_t packageVersion = (version[0] - u'0') * 100 + (version[1] - u'0') * 10 + (version[2] - u'0');
  if (packageVersion > state_.playerVersion) {
    if (engine_) {
      const ZStringView caption = engine_->screensaver ? u"VRX Screensaver" : u"VRX Player";
      engine_->ShowMessage(caption, u"This file requires VRX Screensaver Version " + version.substr(0, 3) + u".\nAborting.");
    }
    return Refuse("version too new");
  }

  // 3. The project file, written with its byte-order mark.
  if (!in_.Marker(16)) return Refuse("project block cut short");
  const ZString projectPath = root_ + u"\\" + packageName + u".vrx";
  {
    int32_t chars = 0;
    if (!in_.Int(chars) || chars < 0 || static_cast<int64_t>(chars) * 2 > in_.Left())
      return Refuse("project text cut short");
    std::vector<uint8_t> bytes;
    if (!in_.Bytes(static_cast<size_t>(chars) * 2, bytes)) return Refuse("project text cut short");
    if (!WriteFile(projectPath, {0xFF, 0xFE}, bytes)) {
      if (engine_) engine_->ShowMessage(u"Could not create vrx file.", u"");
      EndProgram(engine_);
      return Refuse("project file not written");
    }
  }
  if (engine_) engine_->projectFolder = projectPath;

  // The project texture.
  ZTextureManager* textures = engine_ ? engine_->textureManager : nullptr;
  if (packageVersion >= 140) {
    ZString first, written;
    if (!Texture(root_, true, first, written)) return false;
    if (textures) {
      ZString from = written, to = written;
      textures->AddTextureRemap(from, to);
    }
  }

  // The intro's loading image, learnt from a temporary intro.
  if (engine_) engine_->texturesFolder = root_ + u"\\";
  {
    ZProjectFile project(engine_);
    ZString introImage;
    // Only read: an old-style project is converted in memory.
    if (project.Load(projectPath, true) == 0) {
      const ZQuietEngine quiet(engine_);
      introImage = PeekProjectIntro(engine_, project, projectPath, root_).loadingImage;
    }
    ChooseLoadingImage(engine_, introImage, state_.loadingImage);
    state_.loadingImageTime = plat::GetClock().Ticks();
    if (engine_ && engine_->deviceContext) BlitLoadingImage(engine_, state_.loadingImage);
  }

  // 4. Model groups.
  int32_t groups = 0;
  if (!in_.Count(groups, kMinGroup)) return Refuse("group count refused");
  for (int32_t g = 0; g < groups; ++g) {
    int32_t models = 0;
    if (!in_.Count(models, kMinModel)) return Refuse("model count refused");
    const ZString groupFolder = root_ + u"\\" + plat::Utf8ToUtf16(std::to_string(g));
    bool groupMade = false;
    for (int32_t m = 0; m < models; ++m) {
      ZString source, id, name;
      if (!in_.Marker(11) || !in_.Text(source) || !in_.Text(id) || !in_.Text(name)) return Refuse("model entry cut short");
      const ZString modelName = SafeLeafName(name);
      if (modelName.empty()) return Refuse("model name refused");
      if (!MakeFolder(groupFolder, groupMade)) return Refuse("group folder not made");
      const ZString modelPath = groupFolder + u"\\" + modelName + u".zmm";
      bool writeFailed = false;
      const std::string modelRel = Rel(modelPath);
      if (!in_.Data(folder_, &modelRel, writeFailed)) return Refuse(writeFailed ? "model not written" : "model data cut short");
      // The actor script only when there is one.
      {
        const ZString scriptPath = groupFolder + u"\\" + modelName + u".zms";
        const std::string scriptRel = Rel(scriptPath);
        int64_t size = 0;
        if (!in_.Data(folder_, &scriptRel, writeFailed, &size)) return Refuse(writeFailed ? "script not written" : "script data cut short");
      }
      int32_t animations = 0;
      if (!in_.Count(animations, kMinAnimation)) return Refuse("animation count refused");
      for (int32_t a = 0; a < animations; ++a) {
        ZString animName;
        if (!in_.Text(animName)) return Refuse("animation name cut short");
        const ZString animLeaf = SafeLeafName(animName);
        if (animLeaf.empty()) return Refuse("animation name refused");
        const ZString animPath = groupFolder + u"\\" + animLeaf + u".zma";
        const std::string animRel = Rel(animPath);
        if (!in_.Data(folder_, &animRel, writeFailed)) return Refuse(writeFailed ? "animation not written" : "animation data cut short");
      }
      int32_t textureCount = 0;
      if (!in_.Count(textureCount, kMinTexture)) return Refuse("texture count refused");
      for (int32_t t = 0; t < textureCount; ++t) {
        ZString first, written;
        if (!Texture(groupFolder, true, first, written)) return false;
        if (textures) {
          ZString from = written, to = written;
          textures->AddTextureRemap(from, to);
        }
      }
      state_.modelIds[modelPath] = id;
      state_.modelFolders[modelPath] = plat::ToLower(FolderOf(source));
    }
  }

  // 5. Shared textures, user textures, videos, shared animations.
  const ZString sharedTextures = root_ + u"\\Shared Textures";
  const ZString userTextures = root_ + u"\\User Textures";
  const ZString sharedAnimations = root_ + u"\\Shared Animations";
  bool sharedMade = false, userMade = false, animationsMade = false;
  int32_t count = 0;
  if (!in_.Count(count, kMinTexture)) return Refuse("shared texture count refused");
  for (int32_t i = 0; i < count; ++i) {
    if (!MakeFolder(sharedTextures, sharedMade)) return Refuse("folder not made");
    ZString first, written;
    if (!Texture(sharedTextures, true, first, written)) return false;
    if (textures) {
      ZString to = written;
      textures->AddTextureRemap(first, to);
    }
  }
  if (engine_) engine_->sharedTexturesFolder = sharedTextures;
  if (!in_.Count(count, kMinTexture)) return Refuse("user texture count refused");
  for (int32_t i = 0; i < count; ++i) {
    if (!MakeFolder(userTextures, userMade)) return Refuse("folder not made");
    ZString first, written;
    if (!Texture(userTextures, true, first, written)) return false;
    if (textures) {
      ZString from = written, to = written;
      textures->AddTextureRemap(from, to);
    }
  }
  if (engine_) engine_->userTexturesFolder = userTextures;
  if (!in_.Count(count, kMinVideo)) return Refuse("video count refused");
  for (int32_t i = 0; i < count; ++i) {
    if (!MakeFolder(userTextures, userMade)) return Refuse("folder not made");
    ZString first, written;
    if (!Texture(userTextures, false, first, written)) return false;
    if (textures) {
      ZString from = written, to = written;
      textures->AddVideoRemap(from, to);
    }
  }
  if (!in_.Count(count, kMinAnimation)) return Refuse("shared animation count refused");
  for (int32_t i = 0; i < count; ++i) {
    ZString name;
    if (!in_.Text(name)) return Refuse("shared animation name cut short");
    const ZString animLeaf = SafeLeafName(name);
    if (animLeaf.empty()) return Refuse("shared animation name refused");
    if (!MakeFolder(sharedAnimations, animationsMade)) return Refuse("folder not made");
    const ZString animPath = sharedAnimations + u"\\" + animLeaf + u".zma";
    bool writeFailed = false;
    const std::string animRel = Rel(animPath);
    if (!in_.Data(folder_, &animRel, writeFailed)) return Refuse(writeFailed ? "shared animation not written" : "shared animation data cut short");
  }
  if (engine_) {
    engine_->sharedAnimationFolder = sharedAnimations;
    engine_->unpackedPackageFolder = root_;
    // What the run writes goes into the package's own folder.
    engine_->writeFolder = plat::WriteFolder::Below(folder_, std::string(), root_);
  }
  return true;
}

}  // namespace

ZPackageState::~ZPackageState() {
  if (extractionMarker >= 0) ::close(extractionMarker);
}

ZPackageState& PackagePlayerState() {
  static ZPackageState state;
  return state;
}

ZString PackageRootFolder() { return FromUtf8(plat::PrivateDir::UserFolderPath()) + u"\\VRX"; }

bool MakePackageRootFolder(std::string* reason) {
  const plat::PrivateDir user = plat::PrivateDir::OpenUserFolder(reason);
  return user.Valid() && user.Folder("VRX", true, reason).Valid();
}

ZString SafeLeafName(ZStringView name) {
  const size_t slash = name.find_last_of(u"\\/");
  ZStringView leaf = slash == ZStringView::npos ? name : name.substr(slash + 1);
  if (leaf.empty() || leaf == u"." || leaf == u"..") return {};
  for (ZChar c : leaf) {
    if (c == u':' || c < 0x20 || c == 0x7F) return {};
  }
  return ZString(leaf);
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

bool DeleteFolder(ZPackageState& state, ZStringView path) {
  // The root is checked, not made: a root that is not (or no longer) ours
  // deletes nothing.
  const plat::PrivateDir user = PrivateFolderOf(state, false);
  const plat::PrivateDir vrx = user.Folder("VRX", false);
  const std::string leaf = ExtractionLeaf(user, path);
  return vrx.Valid() && !leaf.empty() && DeleteExtraction(state, vrx, leaf, true);
}

bool DeleteFolder(ZStringView path, bool /*permanent*/) { return DeleteFolder(PackagePlayerState(), path); }

void DeleteUnpackedPackages(ZPackageState& state) {
  const plat::PrivateDir user = PrivateFolderOf(state, false);
  const plat::PrivateDir vrx = user.Folder("VRX", false);
  if (vrx.Valid()) {
    for (const std::string& name : vrx.Names()) {
      DeleteExtraction(state, vrx, name, state.soleUser);
      // A run stopped while it made its folder, before the marker.
      if (state.soleUser && name.rfind(kStagingPrefix, 0) == 0) vrx.RemoveIfEmpty(name);
    }
    user.RemoveIfEmpty("VRX");
  }
  ReleaseExtraction(state);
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
