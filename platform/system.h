// Process-level services: the single-instance lock, opening a document with
// the desktop's opener, local time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace plat {

class PrivateDir;

// Holds an exclusive lock on a file for the life of the object. A second
// holder of the same file, in this process or another, is refused.
// VELMORA_LOCK=off turns the lock off: every Acquire succeeds.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Default lock file: LockFileName() in PrivateUserFolder(). Empty when
  // there is no such folder.
  static std::string DefaultLockFile();
  // The lock file's name in the private folder: velmora-<uid>.lock.
  static std::string LockFileName();
  // Each is false when the lock is held elsewhere (Error() empty) or cannot
  // be taken for another reason, which Error() then gives. The file is
  // never opened through a link, nor when it is no regular file.
  // The default lock file, made through the private folder's descriptor
  // (the folder that was checked is the one it lands in).
  bool Acquire();
  // The file `name` of an open private folder (none: its Failure() is the
  // reason).
  bool Acquire(const PrivateDir& folder, std::string_view name);
  // A lock file the caller chose, by its path.
  bool Acquire(const std::string& lockFile);
  void Release();
  bool Held() const { return fd_ >= 0 || disabled_; }
  // VELMORA_LOCK=off: every Acquire succeeds without a lock.
  static bool TurnedOff();
  // Held for real: no other copy runs with this lock (false when it is off).
  bool Exclusive() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  // VELMORA_LOCK=off: true, and the lock counts as held.
  bool Disabled();
  // Takes the lock on the opened file (closed when it cannot be taken),
  // named `shown` in errors.
  bool Take(int fd, const std::string& shown);

  int fd_ = -1;
  bool disabled_ = false;
  std::string error_;
};

// A folder only this user can reach, for the instance lock and the package
// player's files (plat::PrivateDir, platform/private_folder.h, reaches what
// lies inside): $XDG_RUNTIME_DIR when it is a real folder (not a link) of
// this user that no one else can enter, else the folder velmora-<uid> of the
// temporary folder, created 0700 and used only when it passes the same
// checks. Empty, with the reason when asked, when there is no such folder.
// Without create a missing folder is not made (and so not there).
std::string PrivateUserFolder(std::string* reason = nullptr, bool create = true);
// Where that folder is, made or not.
std::string PrivateUserFolderPath();

// Opens a document with the desktop's opener (xdg-open), started directly
// with the path as its only argument, never through a shell. A failed start
// is a failure.
bool OpenDocument(const std::string& path);
// Replaces the opener (tests spy on it); null restores the real one.
void SetDocumentOpener(std::function<bool(const std::string&)> opener);

struct LocalTime {
  int year, month, day, hour, minute, second, milliseconds, dayOfWeek;
};
LocalTime GetLocalTime();

// The value of an environment variable, or empty.
std::string GetEnv(const char* name);

// A file-size limit (`ulimit -f`) then fails the write that would pass it
// ("File too large"), as a full disk fails one, instead of ending the
// process with SIGXFSZ: each writer keeps what the user had and says why.
// Every program calls it once as it starts.
void FailWritesPastFileSizeLimit();

// The folder of the running executable (no trailing separator), or empty.
std::string ExecutableFolder();
// The value of an environment variable that names a folder, without its
// trailing separators; empty unless it is an absolute path with no "." or
// ".." among its names (a relative one would be taken from wherever the
// program was started).
std::string FolderFromEnv(const char* name);
// The temporary folder: $TMPDIR when FolderFromEnv takes it, else "/tmp"
// (no trailing separator).
std::string TempFolder();
// The common application data folder: the first entry of $XDG_DATA_DIRS,
// else "/usr/local/share".
std::string CommonDataFolder();

}  // namespace plat
