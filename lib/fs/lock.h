// An advisory lock (flock) on a file or directory for as long as the object
// lives: processes that take it on the same path take turns.
#pragma once

#include <string>

namespace fs {

class FileLock {
 public:
  /// Waits for the lock on `path` (a directory too), shared or exclusive.
  /// A path that cannot be opened, or a file system without locks, gives
  /// no lock: held() tells, and the caller goes on as it would without.
  explicit FileLock(const std::string& path, bool shared = false);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace fs
