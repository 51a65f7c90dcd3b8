// Process-level services: the single-instance lock, opening a document with
// the desktop's opener, local time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/text.h"

namespace plat {

// Holds an exclusive lock on a file for the life of the object. A second
// holder of the same file, in this process or another, is refused.
// VELMORA_LOCK=off turns the lock off: every Acquire succeeds.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Default lock file: velmora-<uid>.lock in PrivateUserFolder(). Empty
  // when there is no such folder.
  static std::string DefaultLockFile();
  // False when the lock is held elsewhere (Error() empty) or cannot be
  // taken for another reason, which Error() then gives. The file is opened
  // without following a link.
  bool Acquire(const std::string& lockFile = DefaultLockFile());
  void Release();
  bool Held() const { return fd_ >= 0 || disabled_; }
  const std::string& Error() const { return error_; }

 private:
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

// The folder of the running executable (no trailing separator), or empty.
std::string ExecutableFolder();
// The temporary folder: $TMPDIR when set, else "/tmp" (no trailing separator).
std::string TempFolder();
// The common application data folder: the first entry of $XDG_DATA_DIRS,
// else "/usr/local/share".
std::string CommonDataFolder();

}  // namespace plat
