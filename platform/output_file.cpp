#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Writes every byte, through short writes and interruptions. 0, or the
// errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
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

bool WriteWholeFile(const std::string& realPath, std::string_view bytes, std::string& reason) {
  std::string target = realPath;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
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
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = NewFileName(folder, leaf);
    // The kernel applies the umask to a new file's 0666, as for any file
    // a program creates; a replaced file's own bits are set below.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    reason = Reason(errno);
    return false;
  }
  int failed = 0;
  if (existed && ::fchmod(fd, st.st_mode & 0777) != 0) failed = errno;
  if (!failed) failed = WriteAll(fd, bytes);
  // A full disk may show only when the data reach it, at the flush or the
  // close.
  if (!failed && ::fsync(fd) != 0) failed = errno;
  if (::close(fd) != 0 && !failed) failed = errno;
  if (!failed && ::rename(temp.c_str(), target.c_str()) != 0) failed = errno;
  if (failed) {
    ::unlink(temp.c_str());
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
