#include "platform/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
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

// Writes every byte, through short writes and interruptions, a piece at a
// time: a signal is acted on between pieces, not only once a large output
// is all written. 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  constexpr size_t kPiece = size_t{1} << 20;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kPiece));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// The signals that end a tool part way through a write.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The new file being written, for the interrupt handler: a fixed buffer, as
// the handler may make only async-signal-safe calls.
char gNewFile[PATH_MAX + 256];
volatile sig_atomic_t gNewFileNamed = 0;

// Holds the interrupts back while the new file's name changes hands: one
// that came between the file's creation and its naming here would leave
// it, and one between a failed attempt's naming and its EEXIST would remove
// another program's file.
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

// The descriptor number after a prefix: digits only, within an int.
int DescriptorAfter(const std::string& path, const std::string& prefix) {
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return -1;
  int n = 0;
  for (size_t i = prefix.size(); i < path.size(); ++i) {
    const char c = path[i];
    if (c < '0' || c > '9' || n > (INT_MAX - 9) / 10) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

int DescriptorOfPath(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    std::string("/proc/thread-self/fd/"),
                                    "/proc/" + std::to_string(::getpid()) + "/fd/"}) {
    if (const int fd = DescriptorAfter(path, prefix); fd >= 0) return fd;
  }
  return -1;
}

// Writes to a descriptor the tool was given open, from where it stands
// (its end when it appends); it stays open.
bool WriteToDescriptor(int fd, std::string_view bytes, std::string& reason) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    reason = Reason(errno);
    return false;
  }
  int failed = WriteAll(fd, bytes);
  // A full disk may show only when the data reach it.
  if (!failed && S_ISREG(st.st_mode) && ::fsync(fd) != 0) failed = errno;
  if (failed) reason = Reason(failed);
  return failed == 0;
}

// A name for the new file that no one is likely to have chosen: hidden, so
// a project folder's readers pass it over, and within a name's length.
std::string NewFileName(const std::string& folder, const std::string& leaf) {
  static std::atomic<uint64_t> counter{0};
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
               (static_cast<uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    suffix.push_back(kLetters[x % (sizeof(kLetters) - 1)]);
  }
  return folder + "." + leaf.substr(0, 200) + "." + suffix;
}

}  // namespace

bool GetRealFileId(const std::string& realPath, FileId& out) {
  struct stat st {};
  if (realPath.empty() || ::stat(realPath.c_str(), &st) != 0) return false;
  out = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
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
    if (const int fd = DescriptorOfPath(path); fd >= 0) return fd;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    char to[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof to) return -1;
    // A relative link leads on from its own folder.
    const std::string next(to, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return -1;
}

bool IsStreamOutput(const std::string& realPath) {
  if (NamedDescriptor(realPath) >= 0) return true;
  struct stat st {};
  return ::stat(realPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool IsLinkLeadingNowhere(const std::string& realPath, std::string& target) {
  struct stat st {};
  if (::lstat(realPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(realPath.c_str(), &st) == 0) return false;
  char to[PATH_MAX];
  const ssize_t n = ::readlink(realPath.c_str(), to, sizeof to);
  target.assign(to, n > 0 ? static_cast<size_t>(n) : 0);
  return true;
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

bool WriteWholeFile(const std::string& realPath, std::string_view bytes, std::string& reason) {
  // Written to the descriptor itself: the path, opened again, would start
  // at the file's beginning whether or not the descriptor appends, and a
  // file renamed over it would replace what it leads to.
  if (const int fd = NamedDescriptor(realPath); fd >= 0) return WriteToDescriptor(fd, bytes, reason);
  std::string target = realPath;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (::stat(target.c_str(), &st) != 0) {
      reason = "it is a link that leads nowhere, and a link is never replaced";
      return false;
    }
    // The file the link leads to is replaced, and the link stays.
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    reason = Reason(EISDIR);
    return false;
  }
  if (existed && !S_ISREG(st.st_mode)) {
    // A device or a pipe cannot be replaced, only written (/dev/null).
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      reason = Reason(errno);
      return false;
    }
    const int failed = WriteAll(fd, bytes);
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (failed || closed) {
      reason = Reason(failed ? failed : closed);
      return false;
    }
    return true;
  }

  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
  if (leaf.empty()) {
    reason = Reason(EISDIR);
    return false;
  }
  std::string temp;
  int fd = -1;
  int openError = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = NewFileName(folder, leaf);
    const HeldInterrupts held;
    // The kernel applies the umask to a new file's 0666, as for any file
    // a program creates; a replaced file's own bits are set below.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0666);
    openError = errno;
    if (fd >= 0) NameNewFile(temp);
    if (fd < 0 && openError != EEXIST) break;
  }
  if (fd < 0) {
    reason = Reason(openError);
    return false;
  }
  int failed = 0;
  if (existed && ::fchmod(fd, st.st_mode & 0777) != 0) failed = errno;
  if (!failed) failed = WriteAll(fd, bytes);
  // A full disk may show only when the data reach it, at the flush or the
  // close.
  if (!failed && ::fsync(fd) != 0) failed = errno;
  if (::close(fd) != 0 && !failed) failed = errno;
  {
    const HeldInterrupts held;
    if (!failed && ::rename(temp.c_str(), target.c_str()) != 0) failed = errno;
    if (failed) ::unlink(temp.c_str());
    gNewFileNamed = 0;
  }
  if (failed) {
    reason = Reason(failed);
    return false;
  }
  // The rename itself reaches the disk with its folder.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace plat
