#include "player/extraction_folders.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>

#include "platform/text.h"
#include "player/package.h"

plat::PrivateDir PrivateFolderOf(const ZPackageState& state, bool create) {
  return state.privateFolder.Valid() ? state.privateFolder : plat::PrivateDir::OpenUserFolder(nullptr, create);
}

void ReleaseExtraction(ZPackageState& state) {
  if (state.extractionMarker >= 0) ::close(state.extractionMarker);
  state.extractionMarker = -1;
  state.extraction = plat::PrivateDir();
}

namespace {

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

// New extraction folders are made under a hidden name of their own first:
// the prefix, then the maker's process id, so that any run can tell one
// whose maker is gone.
constexpr const char kStagingPrefix[] = ".velmora-unpacking-";
// The names a package's folder may take when live runs hold the first ones
// (players side by side with the lock off): "<name>", "<name> (2)", ...
constexpr int kExtractionNames = 100;

std::function<void(const char*)>& StepHook() {
  static std::function<void(const char*)> hook;
  return hook;
}

}  // namespace

void ExtractionStep(const char* step) {
  if (StepHook()) StepHook()(step);
}

namespace {

std::string StagingName() {
  static std::atomic<uint32_t> counter{0};
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return kStagingPrefix + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
         std::to_string(now.tv_nsec);
}

// Whether `name` is a hidden folder some run began making whose process
// is gone (a process id that lives again keeps it: it is left, never
// taken).
bool StagedByAnEndedRun(const std::string& name) {
  if (name.rfind(kStagingPrefix, 0) != 0) return false;
  const char* digits = name.c_str() + sizeof kStagingPrefix - 1;
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(digits, &end, 10);
  if (end == digits || *end != '-' || errno != 0 || pid <= 0 || pid > INT32_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Whether the entry `name` of `vrx` is still `folder`.
bool StillThere(const plat::PrivateDir& vrx, const std::string& name, const plat::PrivateDir& folder) {
  plat::FileId there, own;
  return vrx.EntryId(name, there) && folder.Id(own) && there == own;
}

// Whether the marker of `folder` is the file `fd` holds.
bool MarkerIs(const plat::PrivateDir& folder, int fd) {
  plat::FileId there;
  struct stat st {};
  return folder.EntryId(kExtractionMarker, there) && ::fstat(fd, &st) == 0 &&
         there == plat::FileIdOf(st);
}

// Makes a new extraction folder in "VRX" under a hidden name (`staged`),
// with its marker inside, held locked, so that a folder that bears a
// package's name is never without its marker, not even for a moment.
// Another run that ends sweeps the hidden folders whose maker is gone; one
// that cannot tell (a process of another namespace) may take this one
// before its marker is locked: it is then made again under a new name.
// None, with the system's error and why, when it cannot be made (ENOENT
// when "VRX" itself went meanwhile): then nothing of it is left.
plat::PrivateDir StageExtraction(ZPackageState& state, const plat::PrivateDir& vrx, std::string& staged, int& error,
                                 std::string& why) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    staged = StagingName();
    const plat::PrivateDir folder = vrx.NewFolder(staged, &error, &why);
    if (!folder.Valid()) {
      if (error == EEXIST || (error == ENOENT && !vrx.Removed())) continue;
      return {};
    }
    ExtractionStep("staged");
    const int marker = folder.OpenFile(kExtractionMarker, true, nullptr, &error);
    if (marker < 0) why = std::strerror(error);
    if (marker >= 0) ExtractionStep("mark made");
    int lockError = 0;
    if (marker >= 0 && ::flock(marker, LOCK_EX | LOCK_NB) != 0) lockError = errno;
    if (marker >= 0 && lockError == 0) {
      ExtractionStep("marked");
      // Held, it is this run's, unless another took it before the lock.
      if (StillThere(vrx, staged, folder) && MarkerIs(folder, marker)) {
        static constexpr char kText[] = "unpacked by velmora-player\n";
        // The marker's presence is what counts, not its text.
        [[maybe_unused]] const ssize_t written = ::write(marker, kText, sizeof kText - 1);
        state.extraction = folder;
        state.extractionMarker = marker;
        error = 0;
        why.clear();
        return folder;
      }
      lockError = EWOULDBLOCK;
    }
    if (marker >= 0) ::close(marker);
    // Taken meanwhile (gone, or its marker held by the run deleting it): no
    // one else has this name, so what is left of it may go.
    const bool taken = !StillThere(vrx, staged, folder) || lockError == EWOULDBLOCK;
    vrx.Delete(staged, kExtractionMarker);
    if (taken) {
      if (vrx.Removed()) {
        error = ENOENT;
        why = vrx.Path() + ": " + std::strerror(ENOENT);
        return {};
      }
      continue;
    }
    if (lockError != 0) {
      error = lockError;
      why = std::string("Its mark cannot be locked: ") + std::strerror(lockError);
    }
    return {};
  }
  error = EBUSY;
  why = vrx.Path() + ": every new folder was taken by another run as soon as it was made";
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

bool IsHighSurrogate(ZChar c) { return c >= 0xD800 && c <= 0xDBFF; }

// The n-th name a package's folder may take (1: `wanted` itself, then
// "<wanted> (2)", ...), in at most `room` characters: a longer form is cut
// from the end of `wanted`, so a name that fits alone keeps fitting beside
// another run's. Empty when no form fits.
ZString FolderName(const ZString& wanted, int n, size_t room) {
  if (n == 1) return wanted.size() <= room ? wanted : ZString();
  const ZString tail = u" (" + plat::Utf8ToUtf16(std::to_string(n)) + u")";
  if (tail.size() >= room) return {};
  size_t keep = std::min(wanted.size(), room - tail.size());
  if (keep < wanted.size() && keep > 0 && IsHighSurrogate(wanted[keep - 1])) --keep;
  return keep == 0 ? ZString() : wanted.substr(0, keep) + tail;
}

}  // namespace

plat::PrivateDir MakeExtraction(ZPackageState& state, const plat::PrivateDir& vrx, const ZString& wanted, size_t room,
                                ZString& placed, ZString& blocked, int& error, std::string& why) {
  ReleaseExtraction(state);
  blocked = wanted;
  for (int stage = 0; stage < 8; ++stage) {
    std::string staged;
    const plat::PrivateDir folder = StageExtraction(state, vrx, staged, error, why);
    if (!folder.Valid()) return {};
    // Nothing of the new folder stays when it takes no name.
    const auto giveUp = [&](const ZString& name, int code, std::string reason) {
      blocked = name;
      error = code;
      why = std::move(reason);
      vrx.Delete(staged, kExtractionMarker);
      ReleaseExtraction(state);
      return plat::PrivateDir();
    };
    bool again = false;
    for (int n = 1; n <= kExtractionNames && !again; ++n) {
      const ZString name = FolderName(wanted, n, room);
      if (name.empty()) return giveUp(wanted, ENAMETOOLONG, "Every other name of this folder is too long.");
      const std::string real = plat::Utf16ToUtf8(name);
      for (int round = 0; round < 16; ++round) {
        if (vrx.Rename(staged, real, &error)) {
          // The same folder, now known by its name.
          plat::PrivateDir named = vrx.Folder(real, false);
          plat::FileId a, b;
          if (named.Valid() && named.Id(a) && folder.Id(b) && a == b) {
            placed = name;
            state.extraction = named;
            return named;
          }
          error = EIO;
        }
        // The new folder was taken before its name (or "VRX" went): made
        // again, or in a new "VRX".
        if (error == ENOENT) {
          ReleaseExtraction(state);
          if (vrx.Removed()) {
            why = vrx.Path() + ": " + std::strerror(ENOENT);
            return {};
          }
          again = true;
          break;
        }
        if (error != EEXIST && error != ENOTEMPTY) return giveUp(name, error, std::strerror(error));
        const Occupant there = MakeWay(state, vrx, real);
        if (there == Occupant::kLive) break;
        // What the player did not make stays; in its own name's place the
        // package is not played, so that its author learns why.
        if (there == Occupant::kNotOurs) {
          if (n > 1) break;
          return giveUp(wanted, EEXIST, kNotUnpacked);
        }
      }
      if (!again && n == kExtractionNames) return giveUp(wanted, EBUSY, "Every folder of this name is another player's.");
    }
  }
  error = EBUSY;
  why = vrx.Path() + ": every new folder was taken by another run before it was named";
  return {};
}

ZString VrxPathOf(const plat::PrivateDir& user) {
  return user.Valid() ? plat::Utf8ToUtf16(user.Path()) + u"\\VRX" : PackageRootFolder();
}

namespace {

// The name below "VRX" of a path that names a folder right inside it, in
// the form the unpacking gives it ("<private folder>\\VRX\\<name>"); empty
// for any other path.
std::string ExtractionLeaf(const plat::PrivateDir& user, ZStringView path) {
  const ZString root = plat::Utf8ToUtf16(user.Path()) + u"\\VRX\\";
  if (path.substr(0, root.size()) != root) return {};
  const ZStringView leaf = path.substr(root.size());
  if (leaf.empty() || leaf == u"." || leaf == u".." || leaf.find_first_of(u"\\/") != ZStringView::npos) return {};
  return plat::Utf16ToUtf8(leaf);
}

}  // namespace

ZPackageState::~ZPackageState() {
  if (extractionMarker >= 0) ::close(extractionMarker);
}

ZString PackageRootFolder() { return plat::Utf8ToUtf16(plat::PrivateDir::UserFolderPath()) + u"\\VRX"; }

bool MakePackageRootFolder(std::string* reason) {
  const plat::PrivateDir user = plat::PrivateDir::OpenUserFolder(reason);
  return user.Valid() && user.Folder("VRX", true, reason).Valid();
}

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
      // A folder a run was making: only once its maker is gone, which its
      // marker's lock alone cannot tell before it is taken.
      if (name.rfind(kStagingPrefix, 0) == 0) {
        if (StagedByAnEndedRun(name) && !DeleteEndedRuns(vrx, name)) vrx.RemoveIfEmpty(name);
        continue;
      }
      DeleteExtraction(state, vrx, name, true);
    }
    user.RemoveIfEmpty("VRX");
  }
  ReleaseExtraction(state);
}

void SetExtractionStepHook(std::function<void(const char*)> hook) { StepHook() = std::move(hook); }
