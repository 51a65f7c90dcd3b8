#include "platform/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/output_file.h"
#include "platform/system.h"

namespace plat {

namespace {

// Every step below the root: a folder, never through a link.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper trees are not deleted: the program makes none deeper than a few
// levels, and each level holds a descriptor open.
constexpr int kMaxDeleteDepth = 64;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.Release();
    }
    return *this;
  }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

void Say(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

// The names of a relative path; false when one is empty, ".", ".." or holds
// a zero byte. An empty path has no names.
bool SplitNames(std::string_view relative, std::vector<std::string>& names) {
  names.clear();
  if (relative.empty()) return true;
  size_t at = 0;
  for (;;) {
    const size_t slash = relative.find('/', at);
    const std::string_view name =
        relative.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) return false;
    names.emplace_back(name);
    if (slash == std::string_view::npos) return true;
    at = slash + 1;
  }
}

// The open folder is this user's and closed to everyone else.
bool CheckPrivate(int fd, const std::string& path, std::string* reason) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Say(reason, path + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
    Say(reason, path + ": not a private folder of this user");
    return false;
  }
  return true;
}

// Opens (and with create first makes, 0700) the folder `name` of the folder
// `parent` without following a link, and checks it. -1 on failure.
int OpenPrivateStep(int parent, const std::string& name, bool create, const std::string& path, std::string* reason) {
  if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    Say(reason, path + ": " + std::strerror(errno));
    return -1;
  }
  Fd fd(::openat(parent, name.c_str(), kFolderFlags));
  if (fd.Get() < 0) {
    // A link or a file where the folder should be is no private folder.
    if (errno == ELOOP || errno == ENOTDIR)
      Say(reason, path + ": not a private folder of this user");
    else
      Say(reason, path + ": " + std::strerror(errno));
    return -1;
  }
  if (!CheckPrivate(fd.Get(), path, reason)) return -1;
  return fd.Release();
}

// The program's own folder in the runtime or temporary folder.
std::string OwnFolderName() { return "velmora-" + std::to_string(::getuid()); }

std::string FallbackFolderPath() { return TempFolder() + "/" + OwnFolderName(); }

// $XDG_RUNTIME_DIR without its trailing separators (a trailing '/' would
// have a link at its end followed); empty when unset, not absolute or with
// "." or ".." among its names.
std::string RuntimeFolderPath() { return FolderFromEnv("XDG_RUNTIME_DIR"); }

// The names of an open folder's entries, "." and ".." left out.
std::vector<std::string> EntryNames(DIR* dir) {
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  return names;
}

bool SameFile(const struct stat& st, const FileId& id) {
  return static_cast<uint64_t>(st.st_dev) == id.device && static_cast<uint64_t>(st.st_ino) == id.inode;
}

// What a folder's entries are compared with to stay on one file system: the
// mount's id where the kernel tells it (a bind mount of the same file
// system has its own), else the device. False when it cannot be looked at.
bool MountOf(int parent, const char* name, uint64_t& mount) {
  struct statx sx {};
  const int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
  if (::statx(parent, name, flags, STATX_MNT_ID, &sx) != 0) return false;
  if (sx.stx_mask & STATX_MNT_ID)
    mount = sx.stx_mnt_id;
  else
    mount = (static_cast<uint64_t>(sx.stx_dev_major) << 32 | sx.stx_dev_minor) | (uint64_t{1} << 63);
  return true;
}

// Removes the entry `name` of the folder `parent` (which lies on `mount`),
// a folder with everything inside. Nothing is followed: a folder is entered
// only through an open that refuses links, so one swapped for a link
// meanwhile is not entered. An entry on another mount is left, and with it
// the folders that hold it. The entry `last` of the folder itself (none
// when empty) goes after everything else, and only when that all went.
bool RemoveEntry(int parent, uint64_t mount, const std::string& name, int depth, const std::string& last = {}) {
  struct stat st {};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  uint64_t entryMount = 0;
  if (!MountOf(parent, name.c_str(), entryMount) || entryMount != mount) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
  if (depth >= kMaxDeleteDepth) return false;
  const int fd = ::openat(parent, name.c_str(), kFolderFlags);
  if (fd < 0) return false;
  // The folder opened is the one looked at (not one put in its place).
  struct stat opened {};
  uint64_t openedMount = 0;
  if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
      !MountOf(fd, "", openedMount) || openedMount != mount) {
    ::close(fd);
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  const std::vector<std::string> names = EntryNames(dir);
  bool ok = true;
  bool hasLast = false;
  for (const std::string& n : names) {
    if (!last.empty() && n == last)
      hasLast = true;
    else
      ok = RemoveEntry(::dirfd(dir), mount, n, depth + 1) && ok;
  }
  if (ok && hasLast) ok = RemoveEntry(::dirfd(dir), mount, last, depth + 1);
  ::closedir(dir);
  if (!ok) return false;
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return false;
  return true;
}

// The program's form of a relative path ('\' or '/' between names) as names
// joined by '/'.
std::string RealRelative(ZStringView relative) {
  std::string out = Utf16ToUtf8(relative);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string JoinRelative(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "/" + b;
}

}  // namespace

PrivateDir PrivateDir::OpenUserFolder(std::string* reason, bool create) {
  PrivateDir out;
  std::string why;
  const std::string runtime = RuntimeFolderPath();
  // A runtime folder that is a link, someone else's or open to others is
  // passed over, as the fallback would be refused for the same.
  Fd base(runtime.empty() ? -1 : OpenPrivateStep(AT_FDCWD, runtime, false, runtime, nullptr));
  std::string basePath = runtime;
  if (base.Get() < 0) {
    basePath = TempFolder();
    // Looked up, not opened for reading: a temporary folder this user may
    // pass through but not list (0711) still holds the user's folder.
    base = Fd(::open(basePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (base.Get() < 0) {
      out.failure_ = basePath + ": " + std::strerror(errno);
      Say(reason, out.failure_);
      return out;
    }
  }
  const std::string path = basePath + "/" + OwnFolderName();
  const int fd = OpenPrivateStep(base.Get(), OwnFolderName(), create, path, &why);
  if (fd < 0) {
    out.failure_ = why;
    Say(reason, why);
    return out;
  }
  out.fd_ = std::shared_ptr<const int>(new int(fd), [](const int* p) {
    ::close(*p);
    delete p;
  });
  out.path_ = path;
  return out;
}

std::string PrivateDir::UserFolderPath() {
  const std::string runtime = RuntimeFolderPath();
  if (!runtime.empty()) {
    const Fd fd(OpenPrivateStep(AT_FDCWD, runtime, false, runtime, nullptr));
    if (fd.Get() >= 0) return runtime + "/" + OwnFolderName();
  }
  return FallbackFolderPath();
}

bool PrivateDir::Id(FileId& out) const {
  struct stat st {};
  if (!fd_ || ::fstat(*fd_, &st) != 0) return false;
  out = FileIdOf(st);
  return true;
}

bool PrivateDir::Removed() const {
  struct stat st {};
  return fd_ && ::fstat(*fd_, &st) == 0 && st.st_nlink == 0;
}

bool PrivateDir::EntryId(std::string_view name, FileId& out) const {
  std::vector<std::string> names;
  struct stat st {};
  if (!fd_ || !SplitNames(name, names) || names.size() != 1 ||
      ::fstatat(*fd_, names[0].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  out = FileIdOf(st);
  return true;
}

std::vector<std::string> PrivateDir::Names() const {
  const int fd = fd_ ? ::openat(*fd_, ".", kFolderFlags) : -1;
  if (fd < 0) return {};
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return {};
  }
  std::vector<std::string> names = EntryNames(dir);
  ::closedir(dir);
  return names;
}

bool PrivateDir::RemoveIfEmpty(std::string_view name, int* error) const {
  int failed = EINVAL;
  std::vector<std::string> names;
  struct stat st {};
  if (fd_ && SplitNames(name, names) && names.size() == 1) {
    if (::fstatat(*fd_, names[0].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      failed = errno;
    else if (!S_ISDIR(st.st_mode))
      failed = ENOTDIR;
    else
      failed = ::unlinkat(*fd_, names[0].c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    if (failed == ENOENT) failed = 0;
  }
  if (error) *error = failed;
  return failed == 0;
}

PrivateDir PrivateDir::NewFolder(std::string_view name, int* error, std::string* reason) const {
  std::vector<std::string> names;
  int failed = EINVAL;
  std::string why;
  if (fd_ && SplitNames(name, names) && names.size() == 1) {
    failed = ::mkdirat(*fd_, names[0].c_str(), 0700) == 0 ? 0 : errno;
    if (failed != 0) why = std::strerror(failed);
    if (failed == 0) {
      PrivateDir out = Folder(names[0], false, &why);
      if (out.Valid()) {
        if (error) *error = 0;
        return out;
      }
      // Its reason without its path, which the caller knows.
      const std::string prefix = path_ + "/" + names[0] + ": ";
      if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
      // Gone already (taken by someone else): nothing of it is left to
      // remove, and the caller may make another.
      struct stat st {};
      if (::fstatat(*fd_, names[0].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        failed = ENOENT;
        why = std::strerror(ENOENT);
      } else {
        failed = EACCES;  // made, but not as a private folder (an odd umask or owner)
        ::unlinkat(*fd_, names[0].c_str(), AT_REMOVEDIR);
      }
    }
  } else {
    why = "refused";
  }
  if (error) *error = failed;
  Say(reason, why);
  return {};
}

bool PrivateDir::Rename(std::string_view from, std::string_view to, int* error) const {
  std::vector<std::string> a, b;
  int failed = EINVAL;
  if (fd_ && SplitNames(from, a) && a.size() == 1 && SplitNames(to, b) && b.size() == 1) {
    failed = ::renameat2(*fd_, a[0].c_str(), *fd_, b[0].c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    // A file system without the exclusive rename: a plain one replaces no
    // file and no folder that holds anything.
    if (failed == EINVAL || failed == ENOSYS) {
      struct stat st {};
      if (::fstatat(*fd_, b[0].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        failed = EEXIST;
      else
        failed = ::renameat(*fd_, a[0].c_str(), *fd_, b[0].c_str()) == 0 ? 0 : errno;
    }
  }
  if (error) *error = failed;
  return failed == 0;
}

PrivateDir PrivateDir::Folder(std::string_view relative, bool create, std::string* reason) const {
  PrivateDir out;
  std::vector<std::string> names;
  if (!fd_ || !SplitNames(relative, names)) {
    Say(reason, path_ + "/" + std::string(relative) + ": refused");
    return out;
  }
  if (names.empty()) return *this;
  std::string path = path_;
  Fd current;
  int at = *fd_;
  for (const std::string& name : names) {
    path += "/" + name;
    Fd next(OpenPrivateStep(at, name, create, path, reason));
    if (next.Get() < 0) return out;
    current = std::move(next);
    at = current.Get();
  }
  const int fd = current.Release();
  out.fd_ = std::shared_ptr<const int>(new int(fd), [](const int* p) {
    ::close(*p);
    delete p;
  });
  out.path_ = path;
  return out;
}

FILE* PrivateDir::CreateFile(std::string_view relative, bool makeFolders, int* error) const {
  const auto fail = [error](int e) -> FILE* {
    if (error) *error = e;
    return nullptr;
  };
  std::vector<std::string> names;
  if (!fd_ || !SplitNames(relative, names) || names.empty()) return fail(EINVAL);
  const size_t slash = relative.rfind('/');
  errno = 0;
  const PrivateDir parent =
      slash == std::string_view::npos ? *this : Folder(relative.substr(0, slash), makeFolders);
  if (!parent.Valid()) return fail(errno != 0 ? errno : EACCES);
  // Non-blocking, so that a pipe in the file's place is refused at once
  // instead of waiting for a reader.
  Fd fd(::openat(*parent.fd_, names.back().c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600));
  if (fd.Get() < 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(EINVAL);
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = ::fdopen(fd.Get(), "wb");
  if (!f) return fail(errno);
  fd.Release();
  if (error) *error = 0;
  return f;
}

bool PrivateDir::WriteWholeFile(std::string_view relative, std::string_view bytes, bool makeFolders,
                                std::string& failure) const {
  std::vector<std::string> names;
  if (!fd_ || !SplitNames(relative, names) || names.empty()) {
    failure = std::strerror(EINVAL);
    return false;
  }
  const size_t slash = relative.rfind('/');
  std::string reason;
  const PrivateDir parent =
      slash == std::string_view::npos ? *this : Folder(relative.substr(0, slash), makeFolders, &reason);
  if (!parent.Valid()) {
    // The reason names the folder on the way that is not one.
    failure = "its folder " + reason + " (nothing was written)";
    return false;
  }
  return WriteWholeFileIn(*parent.fd_, parent.path_ + "/", names.back(), bytes, failure);
}

bool PrivateDir::Delete(std::string_view relative, std::string_view last) const {
  std::vector<std::string> names;
  if (!fd_ || !SplitNames(relative, names) || names.empty()) return false;
  Fd current;
  int at = *fd_;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    Fd next(::openat(at, names[i].c_str(), kFolderFlags));
    if (next.Get() < 0) return errno == ENOENT;  // not there: nothing to delete
    current = std::move(next);
    at = current.Get();
  }
  uint64_t mount = 0;
  return MountOf(at, "", mount) && RemoveEntry(at, mount, names.back(), 0, std::string(last));
}

int PrivateDir::OpenFile(std::string_view relative, bool create, std::string* reason, int* error) const {
  std::vector<std::string> names;
  const std::string path = path_ + "/" + std::string(relative);
  if (error) *error = EINVAL;
  if (!fd_ || !SplitNames(relative, names) || names.empty()) {
    Say(reason, path + ": refused");
    return -1;
  }
  const size_t slash = relative.rfind('/');
  const PrivateDir parent = slash == std::string_view::npos ? *this : Folder(relative.substr(0, slash), false, reason);
  if (!parent.Valid()) return -1;
  // Non-blocking, so that a pipe in the file's place is not waited on.
  Fd fd(::openat(*parent.fd_, names.back().c_str(),
                 O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600));
  if (fd.Get() < 0) {
    if (error) *error = errno;
    Say(reason, path + ": " + std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Say(reason, path + ": not a regular file");
    return -1;
  }
  if (error) *error = 0;
  return fd.Release();
}

bool PrivateDir::PlaceLiesIn(std::string_view relative, const FileId& id) const {
  // Whatever cannot be looked at might be that folder: only a walk that
  // went all the way says no.
  if (!fd_) return true;
  struct stat st {};
  if (::fstat(*fd_, &st) != 0) return true;
  if (SameFile(st, id)) return true;
  // The folders above, by their real parents (not by the path's names).
  // Looked up, not opened for reading: a folder above that this user may
  // pass through but not list (0711) is still seen.
  {
    Fd current(::fcntl(*fd_, F_DUPFD_CLOEXEC, 0));
    struct stat here = st;
    bool top = false;
    for (int steps = 0; current.Get() >= 0 && steps < 4096; ++steps) {
      Fd up(::openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      struct stat above {};
      if (up.Get() < 0 || ::fstat(up.Get(), &above) != 0) break;
      if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) {
        top = true;
        break;
      }
      if (SameFile(above, id)) return true;
      here = above;
      current = std::move(up);
    }
    if (!top) return true;
  }
  // The folders along the path below, as far as they exist.
  std::vector<std::string> names;
  if (!SplitNames(relative, names)) return true;
  Fd current;
  int at = *fd_;
  for (const std::string& name : names) {
    Fd next(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0) return errno != ENOENT;  // made afresh, it is no folder of anyone's
    if (::fstat(next.Get(), &st) != 0 || SameFile(st, id)) return true;
    current = std::move(next);
    at = current.Get();
  }
  return false;
}

bool PrivateDir::PlaceLiesIn(std::string_view relative, ZStringView folder) const {
  FileId id;
  return !GetFileId(folder, id) || PlaceLiesIn(relative, id);
}

bool PrivateDir::Holds(std::string_view relative, ZStringView folder) const {
  struct stat inside {};
  {
    std::vector<std::string> names;
    if (!fd_ || !SplitNames(relative, names)) return false;
    Fd current;
    int at = *fd_;
    for (const std::string& name : names) {
      Fd next(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.Get() < 0) return false;  // not there: it holds nothing
      current = std::move(next);
      at = current.Get();
    }
    if (::fstat(at, &inside) != 0) return true;
  }
  // From the folder up, by its real parents.
  Fd current(::open(ResolvePath(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (current.Get() < 0) return false;  // gone, or no folder: nothing of it to keep
  struct stat here {};
  if (::fstat(current.Get(), &here) != 0) return true;
  for (int steps = 0; steps < 4096; ++steps) {
    if (here.st_dev == inside.st_dev && here.st_ino == inside.st_ino) return true;
    Fd up(::openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (up.Get() < 0 || ::fstat(up.Get(), &above) != 0) return true;
    if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) return false;  // the top
    here = above;
    current = std::move(up);
  }
  return true;
}

WriteFolder WriteFolder::Below(PrivateDir root, std::string below, ZString programPath) {
  WriteFolder out;
  out.set_ = true;
  out.root_ = std::move(root);
  out.below_ = std::move(below);
  out.path_ = std::move(programPath);
  return out;
}

WriteFolder WriteFolder::Nowhere() {
  WriteFolder out;
  out.set_ = true;
  return out;
}

FILE* WriteFolder::CreateFile(ZStringView relative, int* error) const {
  if (!root_.Valid()) {
    if (error) *error = EACCES;
    return nullptr;
  }
  return root_.CreateFile(JoinRelative(below_, RealRelative(relative)), true, error);
}

bool WriteFolder::WriteWholeFile(ZStringView relative, std::string_view bytes, std::string& failure) const {
  failure.clear();
  if (!root_.Valid()) return false;
  return root_.WriteWholeFile(JoinRelative(below_, RealRelative(relative)), bytes, true, failure);
}

bool WriteFolder::Delete(ZStringView relative) const {
  const std::string rel = RealRelative(relative);
  if (!root_.Valid() || rel.empty()) return false;
  return root_.Delete(JoinRelative(below_, rel));
}

}  // namespace plat
