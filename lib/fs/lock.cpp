/*
 * Takes a flock on a descriptor opened just for it, retrying when a signal interrupts the wait;
 * closing that descriptor releases it.
 */
#include "fs/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace fs {

FileLock::FileLock(const std::string& path, bool shared)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
  if (fd_ < 0) return;
  int rc;
  while ((rc = ::flock(fd_, shared ? LOCK_SH : LOCK_EX)) != 0 && errno == EINTR) {
  }
  held_ = rc == 0;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace fs
