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

  // Default lock file: $XDG_RUNTIME_DIR (else the temp folder) /velmora-<uid>.lock.
  static std::string DefaultLockFile();
  bool Acquire(const std::string& lockFile = DefaultLockFile());
  void Release();
  bool Held() const { return fd_ >= 0 || disabled_; }

 private:
  int fd_ = -1;
  bool disabled_ = false;
};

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

}  // namespace plat
