// Temporary files and directories, created exclusively and owner-only in
// $TMPDIR (else /tmp), named as a prefix followed by random decimal digits.
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"

namespace fs {

/// $TMPDIR when set and not empty, else "/tmp".
std::string tempDir();

/// An open temporary file. It is closed (not removed) when the object goes away;
/// whoever created it owns the removal of path().
class TempFile {
 public:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  TempFile(TempFile&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
  TempFile& operator=(TempFile&& o) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  /// Appends data ("write PATH: ...").
  errors::Status write(std::string_view data);
  /// Closes the file; later calls do nothing ("close PATH: ...").
  errors::Status close();

 private:
  int fd_;
  std::string path_;
};

/// Creates a new file "DIR/PREFIXdigits" with O_EXCL and mode 0600; dir "" is tempDir().
errors::Result<TempFile> createTemp(std::string_view dir, std::string_view prefix);

/// Creates a new directory "DIR/PREFIXdigits" with mode 0700; dir "" is tempDir().
errors::Result<std::string> makeTempDir(std::string_view dir, std::string_view prefix);

}  // namespace fs
