#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace plat {

namespace {

std::string JoinReal(const std::string& dir, const std::string& leaf) {
  if (dir.empty()) return leaf;
  if (dir.back() == '/') return dir + leaf;
  return dir + "/" + leaf;
}

// One directory's listing as it was read: the names in sorted order and an
// index from the case-folded name to the real one (the first in sorted
// order), so a lookup neither copies the listing nor folds every name.
struct Listing {
  struct timespec mtime {};   // the directory's modification time then
  struct timespec readAt {};  // when the reading began
  std::vector<std::string> names;  // UTF-8, sorted case-insensitively
  std::unordered_set<std::string> exact;
  std::unordered_map<ZString, std::string> folded;
};
using ListingPtr = std::shared_ptr<const Listing>;

std::mutex gCacheMutex;
std::unordered_map<std::string, ListingPtr> gCache;

// File times may come from a coarse clock (two seconds on some file systems,
// a scheduler tick or a server's clock on others): a change within the same
// tick as the listing leaves the time as it was. A listing is trusted only
// when the directory's time is older than its reading by more than this.
constexpr int64_t kTimeGranularityNs = 2'000'000'000;

bool StatPath(const std::string& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

ZString Fold(ZStringView name) {
  ZString out(name);
  for (auto& c : out) c = ToUpperChar(c);
  return out;
}

// True when nothing can have changed in the directory unseen since the
// listing was read: its time is the same and lies well before the reading.
bool KnownFresh(const Listing& l) { return Nanoseconds(l.readAt) - Nanoseconds(l.mtime) > kTimeGranularityNs; }

ListingPtr ReadListing(const std::string& dir, const struct stat& st) {
  auto l = std::make_shared<Listing>();
  l->mtime = st.st_mtim;
  clock_gettime(CLOCK_REALTIME, &l->readAt);
  std::vector<std::pair<ZString, std::string>> entries;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      ZString wide = Utf8ToUtf16(n);
      entries.emplace_back(std::move(wide), std::move(n));
    }
    closedir(d);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return CompareNoCase(a.first, b.first) < 0; });
  l->names.reserve(entries.size());
  l->exact.reserve(entries.size());
  l->folded.reserve(entries.size());
  for (auto& [wide, name] : entries) {
    l->folded.emplace(Fold(wide), name);  // keeps the first in sorted order
    l->exact.insert(name);
    l->names.push_back(std::move(name));
  }
  return l;
}

// The listing of a real directory; the cached one while the directory's time
// is unchanged, unless `reread`. Null when it is no directory.
ListingPtr GetListing(const std::string& dir, bool reread = false) {
  struct stat st {};
  if (!StatPath(dir, st) || !S_ISDIR(st.st_mode)) return nullptr;
  if (!reread) {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    auto it = gCache.find(dir);
    if (it != gCache.end() && SameTime(it->second->mtime, st.st_mtim)) return it->second;
  }
  ListingPtr l = ReadListing(dir, st);
  std::lock_guard<std::mutex> lock(gCacheMutex);
  gCache[dir] = l;
  return l;
}

// Every name of a directory, sorted; read again unless the cached listing
// is known to be complete.
ListingPtr DirListing(const std::string& dir) {
  ListingPtr l = GetListing(dir);
  if (l && !KnownFresh(*l)) l = GetListing(dir, true);
  return l;
}

const std::string* LookUp(const Listing& l, const std::string& name, const ZString& foldedName) {
  if (l.exact.count(name)) return &*l.exact.find(name);
  auto it = l.folded.find(foldedName);
  return it == l.folded.end() ? nullptr : &it->second;
}

// The real name in `dir` of a component given in any case: the exact name
// first, else the first match in sorted order. A cached listing that may be
// stale is read again when it finds nothing or names what is gone.
bool FindInDirectory(const std::string& dir, const std::string& comp, std::string& out) {
  ListingPtr l = GetListing(dir);
  if (!l) return false;
  const ZString foldedName = Fold(Utf8ToUtf16(comp));
  const std::string* hit = LookUp(*l, comp, foldedName);
  if (!KnownFresh(*l)) {
    struct stat st {};
    if (!hit || !StatPath(JoinReal(dir, *hit), st)) {
      l = GetListing(dir, true);
      if (!l) return false;
      hit = LookUp(*l, comp, foldedName);
    }
  }
  if (!hit) return false;
  out = *hit;
  return true;
}

std::vector<std::string> SplitComponents(const std::string& p) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    if (c == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

std::string Normalise(ZStringView path) {
  std::string p = Utf16ToUtf8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Resolves component by component while the path so far exists; a component
// that matches nothing is kept as given (a new file or folder).
std::string Resolve(ZStringView path) {
  const std::string p = Normalise(path);
  if (p.empty()) return p;
  struct stat st {};
  if (StatPath(p, st)) return p;
  const bool absolute = p[0] == '/';
  const std::vector<std::string> parts = SplitComponents(absolute ? p.substr(1) : p);
  std::string cur = absolute ? "/" : "";
  bool exists = true;
  for (const std::string& comp : parts) {
    std::string chosen = comp;
    if (exists && !comp.empty() && comp != "." && comp != ".." && !StatPath(JoinReal(cur, comp), st)) {
      std::string found;
      if (FindInDirectory(cur.empty() ? "." : cur, comp, found)) chosen = found;
    }
    cur = JoinReal(cur, chosen);
    if (exists) exists = StatPath(cur, st);
  }
  return cur;
}

}  // namespace

std::string ResolvePath(ZStringView path) { return Resolve(path); }
// An existing leaf of another case is reused, as a case-blind file system
// would overwrite it; otherwise the leaf stays as given.
std::string ResolvePathForWrite(ZStringView path) { return Resolve(path); }

bool RegularFileExists(ZStringView path) {
  struct stat st {};
  return StatPath(ResolvePath(path), st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(ZStringView path) {
  struct stat st {};
  return StatPath(ResolvePath(path), st) && S_ISDIR(st.st_mode);
}

bool PathExists(ZStringView path) {
  struct stat st {};
  return StatPath(ResolvePath(path), st);
}

bool GetFileId(ZStringView path, FileId& out) {
  struct stat st {};
  if (!StatPath(ResolvePath(path), st)) return false;
  out = FileIdOf(st);
  return true;
}

FileId FileIdOf(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool IsRegularStream(FILE* stream, int64_t& size) {
  struct stat st {};
  if (!stream || ::fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<int64_t>(st.st_size);
  return true;
}

FILE* OpenRegularFile(const std::string& realPath, int64_t& size) {
  struct stat st {};
  // Looked at before opening, so that a device is never opened at all.
  if (!StatPath(realPath, st)) return nullptr;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    return nullptr;
  }
  // Non-blocking in case the entry was swapped for a pipe since.
  const int fd = ::open(realPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  size = static_cast<int64_t>(st.st_size);
  return f;
}

bool ReadRegularFile(const std::string& realPath, std::string& out, size_t limit) {
  int64_t size = 0;
  FILE* f = OpenRegularFile(realPath, size);
  if (!f) return false;
  if (size < 0 || static_cast<uint64_t>(size) > limit) {
    std::fclose(f);
    errno = EFBIG;
    return false;
  }
  std::string text;
  char buffer[65536];
  size_t n = 0;
  // The size may change while reading; never take more than the limit.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (text.size() + n > limit) {
      std::fclose(f);
      errno = EFBIG;
      return false;
    }
    text.append(buffer, n);
  }
  std::fclose(f);
  out = std::move(text);
  return true;
}

bool CreateDirectoryPath(ZStringView path) {
  std::error_code ec;
  const std::string real = ResolvePath(path);
  std::filesystem::create_directories(real, ec);
  struct stat st {};
  return StatPath(real, st) && S_ISDIR(st.st_mode);
}

bool DeleteFilePath(ZStringView path) { return ::unlink(ResolvePath(path).c_str()) == 0; }

bool DeleteDirectoryTree(ZStringView path) {
  std::error_code ec;
  std::filesystem::remove_all(ResolvePath(path), ec);
  return !ec;
}

bool IsHiddenName(ZStringView name) { return !name.empty() && name[0] == u'.'; }

bool IsRootedPath(ZStringView path) { return !path.empty() && (path[0] == u'/' || path[0] == u'\\'); }

bool WildcardMatch(ZStringView pattern, ZStringView name) {
  // Iterative matcher with backtracking to the last '*': linear-ish, no recursion.
  size_t p = 0, n = 0, starP = ZString::npos, starN = 0;
  while (n < name.size()) {
    // A '*' is always the wildcard, even facing a '*' in the name.
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || ToUpperChar(pattern[p]) == ToUpperChar(name[n]))) {
      ++p;
      ++n;
    } else if (starP != ZString::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // "*.*" matches names without a dot, as the original's listings did.
  if (p + 2 == pattern.size() && pattern[p] == u'.' && pattern[p + 1] == u'*') return true;
  return p == pattern.size();
}

std::vector<DirEntry> ListDirectory(ZStringView dir, ZStringView pattern) {
  std::vector<DirEntry> out;
  std::string real = ResolvePath(dir);
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  if (real.empty()) real = ".";
  const ListingPtr listing = DirListing(real);
  if (!listing) return out;
  for (const std::string& n : listing->names) {
    ZString wide = Utf8ToUtf16(n);
    if (!WildcardMatch(pattern, wide)) continue;
    struct stat st {};
    DirEntry e;
    e.name = std::move(wide);
    if (StatPath(JoinReal(real, n), st)) {
      e.isDirectory = S_ISDIR(st.st_mode);
      e.size = static_cast<uint64_t>(st.st_size);
    }
    e.isHidden = IsHiddenName(e.name);
    out.push_back(std::move(e));
  }
  return out;
}

ZString JoinPath(ZStringView dir, ZStringView leaf) {
  ZString out(dir);
  if (!out.empty() && out.back() != u'\\' && out.back() != u'/') out += u'\\';
  out += leaf;
  return out;
}

void ClearPathCache() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  gCache.clear();
}

ZString CurrentDirectory() {
  std::error_code ec;
  return Utf8ToUtf16(std::filesystem::current_path(ec).string());
}

}  // namespace plat
