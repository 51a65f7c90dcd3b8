#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/system.h"

namespace plat {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// A failed write that replaces the file whole: the file is untouched, or,
// where there was none, nothing new is there.
std::string Kept(int error, bool existed) {
  return Reason(error) + std::string(existed ? kFileThereKept : kNothingWritten);
}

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

// A descriptor held open for one scope.
class Held {
 public:
  explicit Held(int fd) : fd_(fd) {}
  ~Held() {
    if (fd_ >= 0) ::close(fd_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A folder opened for what it is (not to be read), by the kernel:
// through links, "..", and /proc's links to a process's folders alike.
int OpenFolder(const std::string& path) {
  return ::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}
int OpenFolderAt(int dir, const char* name) { return ::openat(dir, name, O_PATH | O_DIRECTORY | O_CLOEXEC); }

bool SameFolder(int a, int b) {
  struct stat sa {}, sb {};
  return a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool OnProc(int dir) {
  struct statfs fs {};
  return ::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

enum class FolderKind {
  kOther,
  kOwnDescriptors,    // this process's, or one of its threads'
  kOtherDescriptors,  // another process's
  kProcess,           // elsewhere in /proc
};

// What a folder the kernel opened is, by identity, never by the digits of
// a path: in a pid namespace that kept its parent's /proc, this process's
// folder there bears another number than getpid(). A descriptor folder is
// one that is the "fd" of the folder above it, on /proc; it is this
// process's when that folder is /proc/self, or a task of /proc/self/task.
// Every folder compared is held open meanwhile, so /proc cannot drop it and
// give it a new number.
FolderKind KindOf(int dir) {
  if (!OnProc(dir)) return FolderKind::kOther;
  const Held up(OpenFolderAt(dir, ".."));
  const Held fd(up.ok() ? OpenFolderAt(up.get(), "fd") : -1);
  if (!SameFolder(dir, fd.get())) return FolderKind::kProcess;
  const Held self(OpenFolder("/proc/self"));
  if (SameFolder(up.get(), self.get())) return FolderKind::kOwnDescriptors;
  const Held tasks(OpenFolder("/proc/self/task"));
  const Held upper(OpenFolderAt(up.get(), ".."));
  if (SameFolder(upper.get(), tasks.get())) return FolderKind::kOwnDescriptors;
  return FolderKind::kOtherDescriptors;
}

// The folder part (with its slash; empty for the current folder) and the
// name of a path.
void SplitPath(const std::string& path, std::string& folder, std::string& leaf) {
  const size_t slash = path.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  leaf = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a link read in `folder` (with its slash, or empty) leads: a
// relative link leads on from the folder it lies in, as the kernel opens
// it, whatever that folder's path says.
std::string LinkTarget(const std::string& folder, const std::string& to) {
  return !to.empty() && to[0] == '/' ? to : folder + to;
}

bool ReadLinkAt(int dir, const std::string& name, std::string& to) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlinkat(dir, name.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
  to.assign(buffer, static_cast<size_t>(n));
  return true;
}

// What an output's path leads to among the files /proc shows of processes.
struct ProcTarget {
  int own = -1;        // a descriptor of this process
  int other = -1;      // a descriptor of another process
  bool procLink = false;  // another link of /proc to what a process has open
};

ProcTarget FollowToDescriptor(const std::string& output) {
  ProcTarget found;
  if (output == "-") {
    found.own = 1;
    return found;
  }
  std::string path = output;
  for (int hop = 0; hop < 40; ++hop) {
    std::string folder, part;
    SplitPath(path, folder, part);
    if (part.empty() || part == "." || part == "..") return found;
    const Held dir(OpenFolder(folder));
    if (!dir.ok()) return found;
    const FolderKind kind = KindOf(dir.get());
    if (kind == FolderKind::kOwnDescriptors) {
      found.own = KernelNumber(part);
      return found;
    }
    if (kind == FolderKind::kOtherDescriptors) {
      found.other = KernelNumber(part);
      return found;
    }
    struct stat st {};
    if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      // Where these are no links to the descriptor folder.
      const Held dev(OpenFolder("/dev"));
      if (SameFolder(dir.get(), dev.get())) {
        if (part == "stdin") found.own = 0;
        if (part == "stdout") found.own = 1;
        if (part == "stderr") found.own = 2;
      }
      return found;
    }
    std::string to;
    if (!ReadLinkAt(dir.get(), part, to)) return found;
    // /proc's own links lead by relative paths (self, thread-self, mounts);
    // one to a path from the top, or to no path at all, is a process's open
    // file, program or folder, which only the kernel can follow.
    if (kind == FolderKind::kProcess && (to[0] == '/' || to.find(":[") != std::string::npos)) {
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return found;
      found.procLink = true;
      return found;
    }
    path = LinkTarget(folder, to);
  }
  return found;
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

// What a new file under the hidden name begins with until its last step:
// a file that does is one of these writes', whatever else bears the name.
constexpr std::string_view kUnfinishedMark = "velmora: an unfinished output\n";

// The first part of the hidden name a new file of `leaf` takes where it
// must have one: hidden, so a project folder's readers pass it over, within
// a name's length, and tagged as these writes' own.
std::string NewFileHead(const std::string& leaf) {
  return "." + leaf.substr(0, 200) + "." + kUnfinishedTag + ".";
}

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

// Whether the file open at `fd` is certainly one a killed write left: a
// regular file of one name, this user's, empty (killed before its first
// byte: nothing is lost with it) or beginning with the mark, which no one
// holds locked (a live writer does, even one of another pid namespace,
// whose id in the name says nothing here). The lock is kept.
bool IsAbandonedNewFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  if (st.st_size == 0) return true;
  char head[kUnfinishedMark.size()];
  return ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
         std::string_view(head, sizeof head) == kUnfinishedMark;
}

// In the folder open at `dir` (its path `folder`, with its slash, names
// what is removed).
std::vector<std::string> RemoveAbandonedIn(int dir, const std::string& folder, const std::string& leaf) {
  std::vector<std::string> removed;
  std::vector<std::string> names;
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    const Held fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok() || !IsAbandonedNewFile(fd.get())) continue;
    // Still the file judged under that name.
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) == 0 && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlinkat(dir, name.c_str(), 0) == 0)
      removed.push_back(folder + name);
  }
  return removed;
}

// Fills the new file: the replaced file's permission bits, the bytes, all
// flushed to the disk (a full disk may show only then). It is held locked
// meanwhile, so that no later write takes it for one abandoned. The mark
// goes first and the output's own first bytes over it last, so that a
// file under the hidden name that a kill leaves is known by its start. 0,
// or the errno of the step that failed.
int FillNewFile(int fd, std::string_view bytes, const struct stat* replaced) {
  ::flock(fd, LOCK_EX | LOCK_NB);
  if (replaced && ::fchmod(fd, replaced->st_mode & 0777) != 0) return errno;
  if (const int failed = WriteAll(fd, kUnfinishedMark)) return failed;
  const size_t head = std::min(bytes.size(), kUnfinishedMark.size());
  if (const int failed = WriteAll(fd, bytes.substr(head))) return failed;
  for (size_t done = 0; done < head;) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, head - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  if (bytes.size() < kUnfinishedMark.size() && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Gives the new file the owner and group of the file it replaces as far
// as the writer may (Ownership::kKept). A writer with the right to give
// files away (root) gives it both, where they differ from what it was made
// with: 0, or the errno of the change that failed. Any other writer cannot
// give a file away, so the file stays its own; it takes the replaced
// file's group where the writer is in that group, else keeps the group it
// was made with (the writer's, or a set-group-id folder's), as any file it
// makes. That never fails.
int KeepOwner(int fd, const struct stat& replaced) {
  if (::geteuid() != 0) {
    // Refused where the writer is not in the group: the file keeps its own.
    const int inGroup = ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    static_cast<void>(inGroup);
    return 0;
  }
  struct stat made {};
  if (::fstat(fd, &made) != 0) return errno;
  if (made.st_uid == replaced.st_uid && made.st_gid == replaced.st_gid) return 0;
  return ::fchown(fd, replaced.st_uid, replaced.st_gid) == 0 ? 0 : errno;
}

// Why a file was not replaced: a writer that may give files away could not
// give the new one the replaced file's owner and group.
std::string OwnerNotKept(int error, const struct stat& replaced) {
  return "its owner and group (user " + std::to_string(replaced.st_uid) + ", group " +
         std::to_string(replaced.st_gid) + ") cannot be kept: " + Kept(error, true);
}

// Gives an unnamed file (O_TMPFILE) the name `name` in the folder open at
// `dir`; 0 or the errno.
int LinkUnnamed(int fd, int dir, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int viaProc = errno;
  // Without /proc, the descriptor itself (for a program with the right).
  if (viaProc == ENOENT && ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return viaProc;
}

// Renames the new file over the output, or removes it; 0 or the errno.
int RenameIntoPlace(int dir, const std::string& temp, const std::string& leaf) {
  const HeldInterrupts held;
  const int failed = ::renameat(dir, temp.c_str(), dir, leaf.c_str()) == 0 ? 0 : errno;
  if (failed) ::unlinkat(dir, temp.c_str(), 0);
  gNewFileNamed = 0;
  return failed;
}

// Puts a whole unnamed file in the output's place: linked in as the output
// when there was none, else linked under a hidden name and renamed over the
// output at once. 0 once it is there; -1 when the file system gives it no
// name (it is then written again under one); else the rename's errno.
int LinkIntoPlace(int fd, int dir, const std::string& folder, const std::string& leaf, bool replaces) {
  if (!replaces) {
    const int failed = LinkUnnamed(fd, dir, leaf);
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
      temp = NewFileName(leaf);
      failed = LinkUnnamed(fd, dir, temp);
    }
    if (failed) return -1;
    NameNewFile(folder + temp);
  }
  return RenameIntoPlace(dir, temp, leaf);
}

// The rename itself reaches the disk with its folder.
void SyncFolder(int dir) {
  const int synced = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (synced >= 0) {
    ::fsync(synced);
    ::close(synced);
  }
}

// A new file of `leaf` in the folder open at `dir` (its path `folder`)
// under a hidden name from the start, for a file system that makes no
// unnamed files: open for writing, its name in `temp` and named for the
// interrupt handler; -1 with the errno in `error`.
int OpenUnderHiddenName(int dir, const std::string& folder, const std::string& leaf, mode_t mode, std::string& temp,
                        int& error) {
  int fd = -1;
  error = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = NewFileName(leaf);
    const HeldInterrupts held;
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    error = errno;
    if (fd >= 0) NameNewFile(folder + temp);
    if (fd < 0 && error != EEXIST) break;
  }
  return fd;
}

// Puts a new empty file in the place of the regular file `target` (no
// link), which has other names too: made in its folder and renamed over
// that name, so that the other names keep its bytes and a link to `target`
// leads to the new file. It takes the replaced file's permission bits. The
// new file, open for writing; -1 with the errno in `error` when none can be
// made there (the file at `target` is then as it was).
int MakeNewFileInPlace(const std::string& target, const struct stat& replaced, int& error) {
  std::string folder, leaf;
  SplitPath(target, folder, leaf);
  const Held dir(OpenFolder(folder));
  if (!dir.ok()) {
    error = errno;
    return -1;
  }
  const mode_t bits = replaced.st_mode & 0777;
  if (const int fd = ::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); fd >= 0) {
    const int placed = ::fchmod(fd, bits) == 0 ? LinkIntoPlace(fd, dir.get(), folder, leaf, true) : errno;
    if (placed == 0) {
      SyncFolder(dir.get());
      return fd;
    }
    ::close(fd);
    if (placed > 0) {
      error = placed;
      return -1;
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error = errno;
    return -1;
  }
  // A file system without unnamed files: a hidden name from the start.
  std::string temp;
  const int fd = OpenUnderHiddenName(dir.get(), folder, leaf, 0600, temp, error);
  if (fd < 0) return -1;
  int failed = ::fchmod(fd, bits) == 0 ? 0 : errno;
  if (failed) {
    const HeldInterrupts held;
    ::unlinkat(dir.get(), temp.c_str(), 0);
    gNewFileNamed = 0;
  } else {
    failed = RenameIntoPlace(dir.get(), temp, leaf);
  }
  if (failed) {
    ::close(fd);
    error = failed;
    return -1;
  }
  SyncFolder(dir.get());
  return fd;
}

// Whether `target` (no link) is a regular file with other names too, which
// emptying it would empty as well.
bool HasOtherNames(const std::string& target, struct stat& st) {
  return ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

// MakeNewFileInPlace, saying why no new file took the place of a file with
// other names.
int NewFileInPlace(const std::string& target, const struct stat& replaced, std::string& failure) {
  int error = 0;
  const int fd = MakeNewFileInPlace(target, replaced, error);
  if (fd < 0)
    failure = "it is a file with other names too, which keep its bytes, and no new file can be made in its place: " +
              Reason(error);
  return fd;
}

// The name under which `parent` holds the folder `child` (both open), or
// empty: by the entry's number first, then, for a mount's top, whose entry
// bears the number of the folder it covers, by what each folder there is.
std::string NameIn(int parent, int child) {
  struct stat want {};
  if (::fstat(child, &want) != 0) return {};
  const int listed = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!listing) {
    if (listed >= 0) ::close(listed);
    return {};
  }
  std::string found;
  for (const bool byNumber : {true, false}) {
    ::rewinddir(listing);
    while (const dirent* e = ::readdir(listing)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || (byNumber && e->d_ino != want.st_ino)) continue;
      if (!byNumber && e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
      struct stat st {};
      if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
          st.st_dev == want.st_dev && st.st_ino == want.st_ino) {
        found = name;
        break;
      }
    }
    if (!found.empty()) break;
  }
  ::closedir(listing);
  return found;
}

// The folder, open, that takes or holds the file written as the output,
// and the file's name in it; -1 for a device, a pipe, a folder, another
// process's descriptor, or a folder that is not there.
int OpenOutputFolder(const std::string& output, std::string& leaf) {
  const ProcTarget proc = FollowToDescriptor(output);
  if (proc.other >= 0 || proc.procLink) return -1;
  struct stat st {};
  if (proc.own >= 0) {
    // The file the descriptor has open lies where /proc says, when the file
    // of that name there is it.
    std::string path;
    if (::fstat(proc.own, &st) != 0 || !S_ISREG(st.st_mode) ||
        !ReadLinkAt(AT_FDCWD, "/proc/self/fd/" + std::to_string(proc.own), path) || path[0] != '/')
      return -1;
    std::string folder;
    SplitPath(path, folder, leaf);
    const int dir = OpenFolder(folder);
    struct stat named {};
    if (dir >= 0 && ::fstatat(dir, leaf.c_str(), &named, 0) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino)
      return dir;
    if (dir >= 0) ::close(dir);
    return -1;
  }
  std::string target, folder;
  if (!ReplacedFile(output, target)) return -1;
  SplitPath(target, folder, leaf);
  if (leaf.empty() || leaf == "." || leaf == "..") return -1;
  const int dir = OpenFolder(folder);
  if (dir >= 0 && ::fstatat(dir, leaf.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) {
    ::close(dir);
    return -1;
  }
  return dir;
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

int NamedDescriptor(const std::string& output) { return FollowToDescriptor(output).own; }

bool IsStreamInput(const std::string& realPath, FileId& id) {
  struct stat st {};
  if (realPath.empty() || ::stat(realPath.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
    return false;
  id = FileIdOf(st);
  return true;
}

namespace {

// Grows a string's capacity to `capacity` and no further. libstdc++ makes
// any growth at least twice the old capacity, so a growth to less than that
// is made in a new string of just that size.
void ReserveExactly(std::string& s, size_t capacity) {
  if (capacity <= s.capacity()) return;
  if (capacity / 2 >= s.capacity()) {
    s.reserve(capacity);
    return;
  }
  std::string grown;
  grown.reserve(capacity);
  grown.append(s);
  s.swap(grown);
}

}  // namespace

StreamRead ReadStreamInput(const std::string& input, size_t limit, std::string& out, int& error) {
  // Whatever the caller's string held, its memory too, is let go first.
  std::string().swap(out);
  int fd = input == "-" ? 0 : NamedDescriptor(input);
  const bool opened = fd < 0;
  if (opened && (fd = ::open(input.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)) < 0) {
    error = errno;
    return StreamRead::kFailed;
  }
  // The bytes are read straight into `out`, which grows by doubling but
  // never past the limit; once it holds that much, one byte more is asked
  // for, and any that comes makes the stream too long.
  constexpr size_t kFirstRead = 65536;
  StreamRead result = StreamRead::kRead;
  size_t filled = 0;
  char beyond = 0;
  for (;;) {
    if (filled == out.size() && filled < limit) {
      const size_t size = std::min(limit, std::max(kFirstRead, 2 * out.size()));
      ReserveExactly(out, size);
      out.resize(size);
    }
    const bool full = filled == limit;
    const ssize_t n = full ? ::read(fd, &beyond, 1) : ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever handed it over.
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (n < 0) {
      error = errno;
      result = StreamRead::kFailed;
      break;
    }
    if (n == 0) break;
    if (full) {
      result = StreamRead::kTooLong;
      break;
    }
    filled += static_cast<size_t>(n);
  }
  if (opened) ::close(fd);
  if (result != StreamRead::kRead) {
    std::string().swap(out);
    return result;
  }
  out.resize(filled);
  return result;
}

bool GetOutputFileId(const std::string& output, FileId& out) {
  struct stat st {};
  if (const int fd = NamedDescriptor(output); fd >= 0) {
    if (::fstat(fd, &st) != 0) return false;
    out = FileIdOf(st);
    return true;
  }
  return GetRealFileId(output, out);
}

bool ReplacedFile(const std::string& output, std::string& target) {
  target = output;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  if (::stat(target.c_str(), &st) != 0) return false;
  // Link by link, each read in the folder the kernel finds it in: a path
  // made of what realpath() reads back (a /proc/<pid>/cwd's text, in
  // another mount namespace) could name another file.
  for (int hop = 0; hop < 40; ++hop) {
    std::string folder, leaf, to;
    SplitPath(target, folder, leaf);
    const Held dir(OpenFolder(folder));
    if (!dir.ok() || ::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
      return true;
    if (!ReadLinkAt(dir.get(), leaf, to)) return false;
    target = LinkTarget(folder, to);
  }
  return false;
}

bool WhereOutputLands(const std::string& output, OutputPlace& place) {
  place = {};
  int dir = OpenOutputFolder(output, place.leaf);
  if (dir < 0) return false;
  // Up by "..", as the kernel goes: out of a mount to the folder it covers,
  // and no higher than the top of the mounts the folder lies among.
  for (int depth = 0; depth < 4096; ++depth) {
    struct stat st {};
    if (::fstat(dir, &st) != 0) break;
    const int up = OpenFolderAt(dir, "..");
    if (up < 0 || SameFolder(up, dir)) {
      place.folders.push_back({FileIdOf(st), {}});
      if (up >= 0) ::close(up);
      break;
    }
    place.folders.push_back({FileIdOf(st), NameIn(up, dir)});
    ::close(dir);
    dir = up;
  }
  ::close(dir);
  return !place.folders.empty();
}

bool IsStreamOutput(const std::string& output) {
  if (NamedDescriptor(output) >= 0) return true;
  struct stat st {};
  return ::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string OutputObstacle(const std::string& output) {
  if (output.empty()) return "is an empty name";
  const ProcTarget proc = FollowToDescriptor(output);
  if (proc.own >= 0) {
    const int flags = ::fcntl(proc.own, F_GETFL);
    const std::string named = "names descriptor " + std::to_string(proc.own);
    if (flags < 0) return named + ", which is not open";
    if ((flags & O_ACCMODE) == O_RDONLY) return named + ", which is open only for reading";
    return {};
  }
  if (proc.other >= 0)
    return "names descriptor " + std::to_string(proc.other) +
           " of another process, not one of this tool's own: the file behind it would be replaced, not written "
           "through as that process writes it";
  if (proc.procLink)
    return "is a link in /proc to a file a process has open (its program, a mapped file), not a descriptor of this "
           "tool's own: that file would be replaced";
  if (std::string to; IsLinkLeadingNowhere(output, to)) return "is a link that leads nowhere (to " + to + ")";
  if (output.back() == '/') return "ends in \"/\", as a folder's path does";
  struct stat st {};
  if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "is a folder";
  return {};
}

std::vector<std::string> RemoveAbandonedNewFiles(const std::string& output) {
  const ProcTarget proc = FollowToDescriptor(output);
  if (proc.own >= 0 || proc.other >= 0 || proc.procLink) return {};
  std::string target, folder, leaf;
  if (!ReplacedFile(output, target)) return {};
  SplitPath(target, folder, leaf);
  if (leaf.empty() || leaf == "." || leaf == "..") return {};
  const Held dir(OpenFolder(folder));
  if (!dir.ok()) return {};
  return RemoveAbandonedIn(dir.get(), folder, leaf);
}

bool RemoveEarlierOutput(const std::string& output, std::string& failure, EarlierOutput* done) {
  EarlierOutput ignored;
  EarlierOutput& what = done ? *done : ignored;
  what = EarlierOutput::kLeft;
  const ProcTarget proc = FollowToDescriptor(output);
  if (proc.own >= 0 || proc.other >= 0 || proc.procLink) return true;
  struct stat st {};
  // Nothing there, or nothing that can be seen: the write says why later.
  if (::lstat(output.c_str(), &st) != 0) return true;
  if (S_ISREG(st.st_mode)) {
    // Only this name goes: other names of the file keep it.
    if (::unlink(output.c_str()) != 0 && errno != ENOENT) {
      failure = Reason(errno);
      return false;
    }
    what = EarlierOutput::kRemoved;
    return true;
  }
  std::string target;
  if (!S_ISLNK(st.st_mode) || !ReplacedFile(output, target) || ::lstat(target.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return true;
  int fd = -1;
  if (HasOtherNames(target, st)) {
    if ((fd = NewFileInPlace(target, st, failure)) < 0) return false;
  } else {
    fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      failure = Reason(errno);
      return false;
    }
  }
  ::close(fd);
  what = EarlierOutput::kEmptied;
  return true;
}

namespace {

// WriteAll to a pipe or a device: a pipe whose reader has gone fails the
// write (EPIPE) instead of ending the process with SIGPIPE.
int WriteAllWithoutPipeSignal(int fd, std::string_view bytes, size_t* written) {
  sigset_t pipeSignal, before, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  const bool pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  const int failed = WriteAll(fd, bytes, written);
  if (failed == EPIPE && !pendingBefore) {
    // The signal this write raised goes with it.
    const struct timespec none {};
    while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return failed;
}

}  // namespace

bool LineLog::Open(const std::string& output, std::string& failure) {
  Close();
  path_ = output;
  whole_ = 0;
  ownFile_ = false;
  const ProcTarget proc = FollowToDescriptor(output);
  if (proc.own >= 0) {
    const int flags = ::fcntl(proc.own, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      failure = "it names descriptor " + std::to_string(proc.own) +
                (flags < 0 ? ", which is not open" : ", which is open only for reading");
      return false;
    }
    // A copy: closing the log leaves the descriptor open.
    fd_ = ::fcntl(proc.own, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) failure = Reason(errno);
    return fd_ >= 0;
  }
  if (proc.other >= 0 || proc.procLink) {
    failure = "it names what another process has open, which is never written here";
    return false;
  }
  std::string target;
  if (!ReplacedFile(output, target)) {
    failure = "it is a link that leads nowhere";
    return false;
  }
  struct stat st {};
  if (HasOtherNames(target, st)) {
    fd_ = NewFileInPlace(target, st, failure);
    ownFile_ = fd_ >= 0;
    return ownFile_;
  }
  // Without waiting: a pipe that no one reads fails at once (ENXIO).
  fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    failure = errno == ENXIO && ::stat(target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)
                  ? std::string("it is a pipe that no process reads")
                  : Reason(errno);
    return false;
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (::fstat(fd_, &st) != 0 || flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    failure = Reason(errno);
    Close();
    return false;
  }
  ownFile_ = S_ISREG(st.st_mode);
  return true;
}

bool LineLog::Write(std::string_view line, std::string& failure) {
  if (fd_ < 0) {
    failure = "the log is not open";
    return false;
  }
  size_t written = 0;
  const int failed = ownFile_ ? WriteAll(fd_, line, &written) : WriteAllWithoutPipeSignal(fd_, line, &written);
  if (!failed) {
    whole_ += line.size();
    return true;
  }
  failure = Reason(failed);
  if (written > 0 && ownFile_ && ::ftruncate(fd_, static_cast<off_t>(whole_)) != 0)
    failure += " (and the part of the last line that went could not be taken off: " + Reason(errno) + ")";
  else if (written > 0 && !ownFile_)
    failure += " (" + std::to_string(written) + " of the last line's " + std::to_string(line.size()) + " bytes went)";
  Close();
  return false;
}

void LineLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void KeepOutputsWholeOnSignals() {
  FailWritesPastFileSizeLimit();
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

bool WriteWholeFile(const std::string& output, std::string_view bytes, std::string& failure, Ownership owner) {
  // Written to the descriptor itself: the path, opened again, would start
  // at the file's beginning whether or not the descriptor appends, and a
  // file renamed over it would replace what it leads to.
  const ProcTarget proc = FollowToDescriptor(output);
  if (proc.own >= 0) return WriteToDescriptor(proc.own, bytes, failure);
  if (proc.other >= 0 || proc.procLink) {
    failure = "it names what another process has open, which is never replaced (nothing was written)";
    return false;
  }
  std::string target;
  if (!ReplacedFile(output, target)) {
    failure = "it is a link that leads nowhere, and a link is never replaced (nothing was written)";
    return false;
  }
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    failure = Kept(EISDIR, true);
    return false;
  }
  if (existed && !S_ISREG(st.st_mode)) return WriteToDevice(target, bytes, failure);

  std::string folder, leaf;
  SplitPath(target, folder, leaf);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    failure = Kept(EISDIR, existed);
    return false;
  }
  const Held dir(OpenFolder(folder));
  if (!dir.ok()) {
    failure = Kept(errno, existed);
    return false;
  }
  return WriteWholeFileIn(dir.get(), folder, leaf, bytes, failure, owner);
}

bool WriteWholeFileIn(int dir, const std::string& folder, const std::string& leaf, std::string_view bytes,
                      std::string& failure, Ownership owner) {
  struct stat st {};
  const bool existed = ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed && !S_ISREG(st.st_mode)) {
    // Never written through, never replaced: a link, a device or a folder.
    failure = Kept(S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EINVAL, true);
    return false;
  }
  RemoveAbandonedIn(dir, folder, leaf);
  // The kernel applies the umask to a new file's 0666, as for any file a
  // program creates; a replaced file's own bits are set when it is filled.
  const mode_t mode = existed ? 0600 : 0666;
  const struct stat* replaced = existed ? &st : nullptr;
  const bool keepOwner = existed && owner == Ownership::kKept;

  // Nameless until whole: a kill at any moment leaves nothing.
  if (const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); fd >= 0) {
    if (const int failed = keepOwner ? KeepOwner(fd, st) : 0) {
      ::close(fd);
      failure = OwnerNotKept(failed, st);
      return false;
    }
    if (const int failed = FillNewFile(fd, bytes, replaced)) {
      ::close(fd);
      failure = Kept(failed, existed);
      return false;
    }
    const int placed = LinkIntoPlace(fd, dir, folder, leaf, existed);
    ::close(fd);
    if (placed == 0) {
      SyncFolder(dir);
      return true;
    }
    if (placed > 0) {
      failure = Kept(placed, existed);
      return false;
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    failure = Kept(errno, existed);
    return false;
  }

  // A file system without unnamed files: a hidden name from the start.
  std::string temp;
  int openError = 0;
  const int fd = OpenUnderHiddenName(dir, folder, leaf, mode, temp, openError);
  if (fd < 0) {
    failure = Kept(openError, existed);
    return false;
  }
  const int ownerFailed = keepOwner ? KeepOwner(fd, st) : 0;
  int failed = ownerFailed ? ownerFailed : FillNewFile(fd, bytes, replaced);
  // A full disk may show only at the close.
  if (::close(fd) != 0 && !failed) failed = errno;
  if (failed) {
    const HeldInterrupts held;
    ::unlinkat(dir, temp.c_str(), 0);
    gNewFileNamed = 0;
  } else {
    failed = RenameIntoPlace(dir, temp, leaf);
  }
  if (failed) {
    failure = ownerFailed ? OwnerNotKept(ownerFailed, st) : Kept(failed, existed);
    return false;
  }
  SyncFolder(dir);
  return true;
}

}  // namespace plat
