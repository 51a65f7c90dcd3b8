/*
 * Gathers process-level services: folders named by the environment, a per-user single-instance
 * lock, opening a document with the desktop's opener, and the local time. Each
 * InstanceLock::Acquire overload first checks whether the lock is turned off, then whether a
 * descriptor is already held, then opens its file and hands it to Take, which takes the flock and
 * keeps the descriptor until Release or destruction. OpenDocument reads the replaceable opener
 * under a mutex and falls back to spawning xdg-open when none is set.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/private_folder.h"

// Passed to posix_spawnp so xdg-open inherits this process's environment.
extern char** environ;

namespace plat {

void FailWritesPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

std::string FolderFromEnv(const char* name) {
  std::string folder = GetEnv(name);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder[0] != '/') return {};
  // "." and ".." would be resolved after the last name's checks (a link
  // followed by "/." is the folder it leads to), so they are not taken.
  size_t at = 1;
  // The "<=" also checks the last name, which ends at the string's end; for "/a/./b" the second
  // part is "." and the folder is refused.
  while (at <= folder.size()) {
    size_t slash = folder.find('/', at);
    if (slash == std::string::npos) slash = folder.size();
    const std::string_view part = std::string_view(folder).substr(at, slash - at);
    if (part == "." || part == "..") return {};
    at = slash + 1;
  }
  return folder;
}

std::string TempFolder() {
  const std::string t = FolderFromEnv("TMPDIR");
  return t.empty() ? std::string("/tmp") : t;
}

std::string CommonDataFolder() {
  const std::string dirs = GetEnv("XDG_DATA_DIRS");
  // With no colon, find gives npos and the whole value is taken; "/usr/share/:/opt" gives
  // "/usr/share", and an unset variable gives the default.
  std::string first = dirs.substr(0, dirs.find(':'));
  while (first.size() > 1 && first.back() == '/') first.pop_back();
  return first.empty() ? std::string("/usr/local/share") : first;
}

InstanceLock::~InstanceLock() { Release(); }

std::string PrivateUserFolder(std::string* reason, bool create) {
  const PrivateDir dir = PrivateDir::OpenUserFolder(reason, create);
  return dir.Valid() ? dir.Path() : std::string();
}

std::string PrivateUserFolderPath() { return PrivateDir::UserFolderPath(); }

// The uid in the name keeps users who share a folder on separate lock files.
std::string InstanceLock::LockFileName() { return "velmora-" + std::to_string(getuid()) + ".lock"; }

std::string InstanceLock::DefaultLockFile() {
  const std::string dir = PrivateUserFolder();
  if (dir.empty()) return {};
  return dir + "/" + LockFileName();
}

bool InstanceLock::TurnedOff() { return GetEnv("VELMORA_LOCK") == "off"; }

// Clears error_ on every call, so each Acquire starts with no stale error; setting disabled_ makes
// Held() true.
bool InstanceLock::Disabled() {
  error_.clear();
  if (!TurnedOff()) return false;
  disabled_ = true;
  return true;
}

bool InstanceLock::Acquire() {
  if (Disabled()) return true;
  // A repeat call on an object that already holds the lock keeps its descriptor and opens nothing.
  if (fd_ >= 0) return true;
  return Acquire(PrivateDir::OpenUserFolder(), LockFileName());
}

bool InstanceLock::Acquire(const PrivateDir& folder, std::string_view name) {
  if (Disabled()) return true;
  if (fd_ >= 0) return true;
  if (!folder.Valid()) {
    error_ = folder.Failure().empty() ? "no folder for the instance lock" : folder.Failure();
    return false;
  }
  const int fd = folder.OpenFile(name, true, &error_);
  return fd >= 0 && Take(fd, folder.Path() + "/" + std::string(name));
}

bool InstanceLock::Acquire(const std::string& lockFile) {
  if (Disabled()) return true;
  if (fd_ >= 0) return true;
  if (lockFile.empty()) {
    error_ = "no file for the instance lock";
    return false;
  }
  // Never through a link: whoever planted it would choose what we open.
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    error_ = lockFile + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // A directory, device or FIFO at the path is refused, with its descriptor closed first.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error_ = lockFile + ": not a regular file";
    return false;
  }
  return Take(fd, lockFile);
}

bool InstanceLock::Take(int fd, const std::string& shown) {
  // LOCK_NB returns the refusal at once instead of waiting for the other holder.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(fd);
    // Held by another copy is the one expected refusal; anything else is
    // reported as what it is.
    if (why != EWOULDBLOCK) error_ = shown + ": " + std::strerror(why);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
  // Also ends the turned-off state, so Held() is false until the next Acquire.
  disabled_ = false;
}

namespace {

std::mutex gOpenerMutex;
std::function<bool(const std::string&)> gOpener;

bool SpawnOpener(const std::string& path) {
  pid_t pid = 0;
  const char* argv[] = {"xdg-open", path.c_str(), nullptr};
  // posix_spawnp looks the name up on PATH.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return false;
  // The opener hands the document over and exits; its status says whether
  // it found something to open it with.
  int status = 0;
  // Blocks until xdg-open exits, so OpenDocument waits for its verdict.
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool OpenDocument(const std::string& path) {
  std::function<bool(const std::string&)> opener;
  {
    std::lock_guard<std::mutex> lock(gOpenerMutex);
    // Copied under the mutex and called outside it, so a SetDocumentOpener call elsewhere does not
    // wait for a running opener.
    opener = gOpener;
  }
  return opener ? opener(path) : SpawnOpener(path);
}

void SetDocumentOpener(std::function<bool(const std::string&)> opener) {
  std::lock_guard<std::mutex> lock(gOpenerMutex);
  gOpener = std::move(opener);
}

LocalTime GetLocalTime() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm t{};
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &t);
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1; 123456 microseconds give
  // 123 milliseconds.
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                   static_cast<int>(tv.tv_usec / 1000), t.tm_wday};
}

}  // namespace plat
