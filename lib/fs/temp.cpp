/*
 * New files and directories get random names, tried until the kernel creates one that did not
 * exist yet. Both searches run inside liveTemps().track, so a path is on the process's record
 * before the caller learns of it. A TempFile then carries the open descriptor and closes it at
 * most once, while the path stays on disk until someone removes it.
 */
#include "fs/temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "fs/error.h"
#include "fs/file.h"
#include "fs/live_temps.h"

namespace fs {

namespace {
// Enough attempts that a collision-rich directory still yields a name.
constexpr int kAttempts = 10000;

std::string randomSuffix() {
  // One generator per thread, seeded on first use, needs no lock. Its 32-bit values print as one
  // to ten digits.
  thread_local std::mt19937 gen{std::random_device{}()};
  return std::to_string(static_cast<uint32_t>(gen()));
}

std::string pattern(std::string_view dir, std::string_view prefix) {
  std::string d = dir.empty() ? tempDir() : std::string(dir);
  if (!d.empty() && d.back() != '/') d += '/';
  return d + std::string(prefix);
}

// Go reports an exhausted or failing search under the pattern's own name.
std::string patternName(const std::string& stem) { return stem + "*"; }
}  // namespace

std::string tempDir() {
  const char* t = std::getenv("TMPDIR");
  return (t != nullptr && *t != '\0') ? std::string(t) : std::string("/tmp");
}

TempFile& TempFile::operator=(TempFile&& o) noexcept {
  // Without this check a self-move would close the descriptor and then lose it. Setting o.fd_ to
  // -1 afterwards leaves a single object to close it.
  if (this != &o) {
    (void)close();
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

TempFile::~TempFile() { (void)close(); }

errors::Status TempFile::write(std::string_view data) {
  if (fd_ < 0) return errors::fail(pathError("write", path_, EBADF));
  if (!writeAll(fd_, data)) return errors::fail(pathError("write", path_, errno));
  return {};
}

errors::Status TempFile::close() {
  if (fd_ < 0) return {};
  int fd = fd_;
  // Cleared before the call, so that even a failed close is not tried again: by then the number
  // may belong to a file another thread has opened.
  fd_ = -1;
  if (::close(fd) != 0) return errors::fail(pathError("close", path_, errno));
  return {};
}

errors::Result<TempFile> createTemp(std::string_view dir, std::string_view prefix) {
  std::string stem = pattern(dir, prefix);
  // track hands back only the path, so the lambda passes the descriptor out through this variable.
  int fd = -1;
  // Recorded as live while still under the record's lock (see live_temps.h).
  auto path = liveTemps().track(TempKind::File, [&]() -> errors::Result<std::string> {
    for (int i = 0; i < kAttempts; ++i) {
      std::string path = stem + randomSuffix();
      // O_EXCL makes open fail with EEXIST on a name already there, a link included, so an
      // existing file is never opened. O_CLOEXEC keeps the descriptor from programs started later.
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) return path;
      // Only a taken name is worth another try; a missing directory, say, would fail the same way
      // each time.
      if (errno != EEXIST) return errors::fail(pathError("open", patternName(stem), errno));
    }
    return errors::fail(pathError("open", patternName(stem), EEXIST));
  });
  if (!path) return errors::fail(path.error());
  return TempFile(fd, std::move(*path));
}

errors::Result<std::string> makeTempDir(std::string_view dir, std::string_view prefix) {
  std::string stem = pattern(dir, prefix);
  return liveTemps().track(TempKind::Tree, [&]() -> errors::Result<std::string> {
    for (int i = 0; i < kAttempts; ++i) {
      std::string path = stem + randomSuffix();
      if (::mkdir(path.c_str(), 0700) == 0) return path;
      if (errno != EEXIST) return errors::fail(pathError("mkdir", patternName(stem), errno));
    }
    return errors::fail(pathError("mkdir", patternName(stem), EEXIST));
  });
}

}  // namespace fs
