#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace plat {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// A failed write that replaces the file whole: the file is untouched.
std::string Kept(int error) { return Reason(error) + " (a file there before is as it was)"; }

// A failed write straight through (a descriptor, a device, a pipe): what
// went there stays, and the author must know how much.
std::string Partly(int error, size_t written, size_t total, const char* afterAll) {
  std::string text = Reason(error);
  if (written == 0) return text + " (nothing was written to it)";
  if (written < total)
    return text + " (what was written to it is incomplete: " + std::to_string(written) + " of " +
           std::to_string(total) + " bytes)";
  return text + " (all " + std::to_string(total) + " bytes were written to it, " + afterAll + ")";
}

// Writes every byte, through short writes and interruptions, a piece at a
// time: a signal is acted on between pieces, not only once a large output
// is all written. 0, or the errno of the write that failed; `written`
// counts the bytes that went.
int WriteAll(int fd, std::string_view bytes, size_t* written = nullptr) {
  constexpr size_t kPiece = size_t{1} << 20;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kPiece));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    if (written) *written += static_cast<size_t>(n);
  }
  return 0;
}

// The signals that end a tool part way through a write.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The new file being written, for the interrupt handler: a fixed buffer, as
// the handler may make only async-signal-safe calls.
char gNewFile[PATH_MAX + 256];
volatile sig_atomic_t gNewFileNamed = 0;

// Holds the interrupts back while the new file's name changes hands: one
// that came between the file's getting its name and its naming here would
// leave it, and one between a failed attempt's naming here and its EEXIST
// would remove another program's file.
class HeldInterrupts {
 public:
  HeldInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kInterrupts) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~HeldInterrupts() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;

 private:
  sigset_t old_;
};

void NameNewFile(const std::string& path) {
  if (path.size() >= sizeof gNewFile) return;  // longer than any path that opens
  std::memcpy(gNewFile, path.c_str(), path.size() + 1);
  gNewFileNamed = 1;
}

void RemoveNewFileAndEnd(int signal) {
  if (gNewFileNamed) ::unlink(gNewFile);
  // The disposition went back to the default on entry (SA_RESETHAND): raised
  // again, the signal ends the tool as it would have.
  ::raise(signal);
}

// A number as the kernel spells it in a process's folders: digits without a
// leading zero, within an int. -1 for anything else.
int KernelNumber(const std::string& part) {
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return -1;
  int n = 0;
  for (const char c : part) {
    if (c < '0' || c > '9' || n > (INT_MAX - 9) / 10) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Whether a resolved folder is this process's descriptor folder: its own,
// or one of its threads' (/proc/thread-self/fd).
bool IsOwnDescriptorFolder(const std::string& folder) {
  const std::string own = "/proc/" + std::to_string(::getpid());
  if (folder == own + "/fd") return true;
  const std::string tasks = own + "/task/";
  if (folder.size() <= tasks.size() + 3 || folder.compare(0, tasks.size(), tasks) != 0 ||
      folder.compare(folder.size() - 3, 3, "/fd") != 0)
    return false;
  return KernelNumber(folder.substr(tasks.size(), folder.size() - 3 - tasks.size())) >= 0;
}

// A path in a folder already resolved.
std::string InFolder(const std::string& folder, const std::string& part) {
  return (folder == "/" ? std::string() : folder) + "/" + part;
}

bool IsLinkLeadingNowhere(const std::string& realPath, std::string& target) {
  struct stat st {};
  if (::lstat(realPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(realPath.c_str(), &st) == 0) return false;
  char to[PATH_MAX];
  const ssize_t n = ::readlink(realPath.c_str(), to, sizeof to);
  target.assign(to, n > 0 ? static_cast<size_t>(n) : 0);
  return true;
}

// Writes to a descriptor the tool was given open, from where it stands
// (its end when it appends); it stays open.
bool WriteToDescriptor(int fd, std::string_view bytes, std::string& failure) {
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fstat(fd, &st) != 0) {
    failure = Partly(errno, 0, bytes.size(), "");
    return false;
  }
  size_t written = 0;
  int failed = WriteAll(fd, bytes, &written);
  const char* afterAll = "but they may not all have reached the disk";
  if (!failed && S_ISREG(st.st_mode)) {
    // A file opened without being emptied (`1<> file`) would keep the tail
    // of a longer earlier file after the output.
    if ((flags & O_APPEND) == 0) {
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      if (end < 0 || ::ftruncate(fd, end) != 0) {
        failed = errno;
        afterAll = "but what the file held after them is still there";
      }
    }
    // A full disk may show only when the data reach it.
    if (!failed && ::fsync(fd) != 0) failed = errno;
  }
  if (failed) failure = Partly(failed, written, bytes.size(), afterAll);
  return failed == 0;
}

// A device or a pipe at the path cannot be replaced, only written
// (/dev/null).
bool WriteToDevice(const std::string& path, std::string_view bytes, std::string& failure) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    failure = Partly(errno, 0, bytes.size(), "");
    return false;
  }
  size_t written = 0;
  int failed = WriteAll(fd, bytes, &written);
  if (::close(fd) != 0 && !failed) failed = errno;
  if (failed) failure = Partly(failed, written, bytes.size(), "but they may not all have been taken");
  return failed == 0;
}

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kLetterCount = 8;

// The first part of the hidden name a new file of `leaf` takes where it
// must have one: hidden, so a project folder's readers pass it over, and
// within a name's length.
std::string NewFileHead(const std::string& leaf) { return "." + leaf.substr(0, 200) + "."; }

// That hidden name: the head, this process's id (so that a later write can
// tell a file whose writer has ended), and letters no one is likely to have
// chosen.
std::string NewFileName(const std::string& leaf) {
  static std::atomic<uint64_t> counter{0};
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
               (static_cast<uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  std::string suffix;
  for (size_t i = 0; i < kLetterCount; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    suffix.push_back(kLetters[x % (sizeof(kLetters) - 1)]);
  }
  return NewFileHead(leaf) + std::to_string(::getpid()) + "." + suffix;
}

// The writer's process id when `name` is exactly such a hidden name of
// `leaf`; 0 for any other name.
pid_t NewFileWriter(const std::string& name, const std::string& leaf) {
  const std::string head = NewFileHead(leaf);
  if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return 0;
  const std::string rest = name.substr(head.size());
  const size_t dot = rest.find('.');
  if (dot == std::string::npos || rest.size() - dot - 1 != kLetterCount) return 0;
  if (rest.find_first_not_of(kLetters, dot + 1) != std::string::npos) return 0;
  const int pid = KernelNumber(rest.substr(0, dot));
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// The folder part (with its slash; empty for the current folder) and the
// name of a path.
void SplitPath(const std::string& path, std::string& folder, std::string& leaf) {
  const size_t slash = path.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  leaf = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write of the path replaces: the path itself, or the file a link
// there leads to (the link stays). False for a link that leads nowhere.
bool ReplacedFile(const std::string& realPath, std::string& target) {
  target = realPath;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  if (::stat(target.c_str(), &st) != 0) return false;
  if (char* resolved = ::realpath(target.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  return true;
}

void RemoveAbandonedIn(const std::string& folder, const std::string& leaf) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  std::vector<std::string> names;
  const int listed = ::dup(dir);
  if (DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr) {
    while (const dirent* e = ::readdir(listing))
      if (NewFileWriter(e->d_name, leaf) > 0) names.emplace_back(e->d_name);
    ::closedir(listing);
  } else if (listed >= 0) {
    ::close(listed);
  }
  for (const std::string& name : names) {
    const pid_t writer = NewFileWriter(name, leaf);
    if (writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH) continue;
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer holds its file locked: one of another process namespace,
    // whose id says nothing here, keeps it.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlinkat(dir, name.c_str(), 0);
    ::close(fd);
  }
  ::close(dir);
}

// Fills the new file: the replaced file's permission bits, the bytes, all
// flushed to the disk (a full disk may show only then). It is held locked
// meanwhile, so that no later write takes it for one abandoned. 0, or the
// errno of the step that failed.
int FillNewFile(int fd, std::string_view bytes, const struct stat* replaced) {
  ::flock(fd, LOCK_EX | LOCK_NB);
  if (replaced && ::fchmod(fd, replaced->st_mode & 0777) != 0) return errno;
  if (const int failed = WriteAll(fd, bytes)) return failed;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Gives an unnamed file (O_TMPFILE) a name; 0 or the errno.
int LinkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int viaProc = errno;
  // Without /proc, the descriptor itself (for a program with the right).
  if (viaProc == ENOENT && ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return viaProc;
}

// Renames the new file over the output, or removes it; 0 or the errno.
int RenameIntoPlace(const std::string& temp, const std::string& target) {
  const HeldInterrupts held;
  const int failed = ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (failed) ::unlink(temp.c_str());
  gNewFileNamed = 0;
  return failed;
}

// Puts a whole unnamed file in the output's place: linked in as the output
// when there was none, else linked under a hidden name and renamed over the
// output at once. 0 once it is there; -1 when the file system gives it no
// name (it is then written again under one); else the rename's errno.
int LinkIntoPlace(int fd, const std::string& folder, const std::string& leaf, const std::string& target,
                  bool replaces) {
  if (!replaces) {
    const int failed = LinkUnnamed(fd, target);
    if (failed == 0) return 0;
    // Another file took the place meanwhile: it is replaced as an earlier
    // output would be.
    if (failed != EEXIST) return -1;
  }
  std::string temp;
  {
    const HeldInterrupts held;
    int failed = EEXIST;
    for (int attempt = 0; attempt < 100 && failed == EEXIST; ++attempt) {
      temp = folder + NewFileName(leaf);
      failed = LinkUnnamed(fd, temp);
    }
    if (failed) return -1;
    NameNewFile(temp);
  }
  return RenameIntoPlace(temp, target);
}

// The rename itself reaches the disk with its folder.
void SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

bool GetRealFileId(const std::string& realPath, FileId& out) {
  struct stat st {};
  if (realPath.empty() || ::stat(realPath.c_str(), &st) != 0) return false;
  out = FileIdOf(st);
  return true;
}

std::vector<FileInside> FilesInside(const std::string& realFolder) {
  namespace fs = std::filesystem;
  std::vector<FileInside> out;
  std::error_code error;
  for (fs::recursive_directory_iterator it(realFolder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    FileId id;
    std::error_code kind;
    if (it->is_symlink(kind) || it->is_directory(kind) || !GetRealFileId(it->path().string(), id)) continue;
    out.push_back({id, it->path().lexically_relative(realFolder).generic_string()});
  }
  return out;
}

int NamedDescriptor(const std::string& realPath) {
  std::string path = realPath;
  for (int hop = 0; hop < 40; ++hop) {
    std::string folder, part;
    SplitPath(path, folder, part);
    if (part.empty() || part == "." || part == "..") return -1;
    char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!resolved) return -1;
    const std::string real = resolved;
    std::free(resolved);
    if (IsOwnDescriptorFolder(real)) return KernelNumber(part);
    const std::string full = InFolder(real, part);
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      // Where these are no links to the descriptor folder.
      if (full == "/dev/stdin") return 0;
      if (full == "/dev/stdout") return 1;
      if (full == "/dev/stderr") return 2;
      return -1;
    }
    char to[PATH_MAX];
    const ssize_t n = ::readlink(full.c_str(), to, sizeof to);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof to) return -1;
    // A relative link leads on from its own folder.
    const std::string next(to, static_cast<size_t>(n));
    path = next[0] == '/' ? next : InFolder(real, next);
  }
  return -1;
}

bool IsStreamOutput(const std::string& realPath) {
  if (NamedDescriptor(realPath) >= 0) return true;
  struct stat st {};
  return ::stat(realPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string OutputObstacle(const std::string& realPath) {
  if (const int fd = NamedDescriptor(realPath); fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    const std::string named = "names descriptor " + std::to_string(fd);
    if (flags < 0) return named + ", which is not open";
    if ((flags & O_ACCMODE) == O_RDONLY) return named + ", which is open only for reading";
    return {};
  }
  if (std::string to; IsLinkLeadingNowhere(realPath, to)) return "is a link that leads nowhere (to " + to + ")";
  if (!realPath.empty() && realPath.back() == '/') return "ends in \"/\", as a folder's path does";
  struct stat st {};
  if (::stat(realPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "is a folder";
  return {};
}

void RemoveAbandonedNewFiles(const std::string& realPath) {
  if (NamedDescriptor(realPath) >= 0) return;
  std::string target, folder, leaf;
  if (!ReplacedFile(realPath, target)) return;
  SplitPath(target, folder, leaf);
  if (!leaf.empty() && leaf != "." && leaf != "..") RemoveAbandonedIn(folder, leaf);
}

void KeepOutputsWholeOnSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  for (const int s : kInterrupts) {
    struct sigaction was {};
    if (::sigaction(s, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    struct sigaction now {};
    now.sa_handler = RemoveNewFileAndEnd;
    sigemptyset(&now.sa_mask);
    for (const int t : kInterrupts) sigaddset(&now.sa_mask, t);
    now.sa_flags = SA_RESETHAND;
    ::sigaction(s, &now, nullptr);
  }
}

bool WriteWholeFile(const std::string& realPath, std::string_view bytes, std::string& failure) {
  // Written to the descriptor itself: the path, opened again, would start
  // at the file's beginning whether or not the descriptor appends, and a
  // file renamed over it would replace what it leads to.
  if (const int fd = NamedDescriptor(realPath); fd >= 0) return WriteToDescriptor(fd, bytes, failure);
  std::string target;
  if (!ReplacedFile(realPath, target)) {
    failure = "it is a link that leads nowhere, and a link is never replaced (nothing was written)";
    return false;
  }
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    failure = Kept(EISDIR);
    return false;
  }
  if (existed && !S_ISREG(st.st_mode)) return WriteToDevice(target, bytes, failure);

  std::string folder, leaf;
  SplitPath(target, folder, leaf);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    failure = Kept(EISDIR);
    return false;
  }
  RemoveAbandonedIn(folder, leaf);
  // The kernel applies the umask to a new file's 0666, as for any file a
  // program creates; a replaced file's own bits are set when it is filled.
  const mode_t mode = existed ? 0600 : 0666;
  const struct stat* replaced = existed ? &st : nullptr;

  // Nameless until whole: a kill at any moment leaves nothing.
  if (const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); fd >= 0) {
    if (const int failed = FillNewFile(fd, bytes, replaced)) {
      ::close(fd);
      failure = Kept(failed);
      return false;
    }
    const int placed = LinkIntoPlace(fd, folder, leaf, target, existed);
    ::close(fd);
    if (placed == 0) {
      SyncFolder(folder);
      return true;
    }
    if (placed > 0) {
      failure = Kept(placed);
      return false;
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    failure = Kept(errno);
    return false;
  }

  // A file system without unnamed files: a hidden name from the start.
  std::string temp;
  int fd = -1;
  int openError = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + NewFileName(leaf);
    const HeldInterrupts held;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    openError = errno;
    if (fd >= 0) NameNewFile(temp);
    if (fd < 0 && openError != EEXIST) break;
  }
  if (fd < 0) {
    failure = Kept(openError);
    return false;
  }
  int failed = FillNewFile(fd, bytes, replaced);
  // A full disk may show only at the close.
  if (::close(fd) != 0 && !failed) failed = errno;
  if (failed) {
    const HeldInterrupts held;
    ::unlink(temp.c_str());
    gNewFileNamed = 0;
  } else {
    failed = RenameIntoPlace(temp, target);
  }
  if (failed) {
    failure = Kept(failed);
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace plat
