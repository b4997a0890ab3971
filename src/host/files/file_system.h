// The file system as the tool reaches it: every read, write, listing and
// directory change of the traversal and of the state operations goes through
// one FileSystem, so tests can run them against MemoryFileSystem.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "fs/file.h"
#include "fs/walk.h"

namespace host {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// The whole content of a file ("open PATH: no such file or directory").
  virtual errors::Result<std::string> readFile(const std::string& path) = 0;
  /// Creates or truncates a file with the given permissions and writes data.
  virtual errors::Status writeFile(const std::string& path, std::string_view data, mode_t perm) = 0;
  /// Information on path, links followed ("stat PATH: ...").
  virtual errors::Result<fs::FileInfo> stat(const std::string& path) = 0;
  /// True when path is a regular file (or a link to one).
  virtual bool fileExists(const std::string& path) = 0;
  /// True when path is a directory (or a link to one).
  virtual bool dirExists(const std::string& path) = 0;
  /// The paths matching a shell pattern, in byte order per directory level.
  virtual errors::Result<std::vector<std::string>> glob(const std::string& pattern) = 0;
  /// path made absolute against the working directory, cleaned.
  virtual errors::Result<std::string> abs(const std::string& path) = 0;
  /// The working directory.
  virtual errors::Result<std::string> getwd() = 0;
  /// Changes the working directory.
  virtual errors::Status chdir(const std::string& dir) = 0;
  /// Removes a file or an empty directory.
  virtual errors::Status remove(const std::string& path) = 0;
  /// Removes path and everything below it; a missing path is no error.
  virtual errors::Status removeAll(const std::string& path) = 0;
  /// Writes data to a new owner-only file "TMPDIR/PREFIXdigits" and returns its
  /// path. A file that cannot be written is removed again and the error reads
  /// "failed to write PATH: ...".
  virtual errors::Result<std::string> writeTemp(std::string_view prefix, std::string_view data) = 0;
  /// Creates a new owner-only directory "TMPDIR/PREFIXdigits" and returns its path.
  virtual errors::Result<std::string> makeTempDir(std::string_view prefix) = 0;
  /// Keeps data (clear text) where no disk holds it and nothing outlives the
  /// process, and returns the path a child reads it by (fs/private_file.h):
  /// the run's to keep, never to be removed.
  virtual errors::Result<std::string> writePrivate(std::string_view name,
                                                   std::string_view data) = 0;
  /// Whether path is one that writePrivate returned.
  virtual bool isPrivate(const std::string& path) = 0;
  /// Walks root depth first in lexical order, as fs::walk does.
  virtual errors::Status walk(const std::string& root, const fs::WalkFn& fn) = 0;
};

/// The machine's file system, through lib/fs.
class RealFileSystem : public FileSystem {
 public:
  errors::Result<std::string> readFile(const std::string& path) override;
  errors::Status writeFile(const std::string& path, std::string_view data, mode_t perm) override;
  errors::Result<fs::FileInfo> stat(const std::string& path) override;
  bool fileExists(const std::string& path) override;
  bool dirExists(const std::string& path) override;
  errors::Result<std::vector<std::string>> glob(const std::string& pattern) override;
  errors::Result<std::string> abs(const std::string& path) override;
  errors::Result<std::string> getwd() override;
  errors::Status chdir(const std::string& dir) override;
  errors::Status remove(const std::string& path) override;
  errors::Status removeAll(const std::string& path) override;
  errors::Result<std::string> writeTemp(std::string_view prefix, std::string_view data) override;
  errors::Result<std::string> makeTempDir(std::string_view prefix) override;
  errors::Result<std::string> writePrivate(std::string_view name, std::string_view data) override;
  bool isPrivate(const std::string& path) override;
  errors::Status walk(const std::string& root, const fs::WalkFn& fn) override;
};

/// One RealFileSystem for the whole process (it holds no state of its own).
const std::shared_ptr<FileSystem>& machineFiles();

/// The readFile of `files` as a function, for the template functions.
using ReadFileFn = std::function<errors::Result<std::string>(const std::string& path)>;
inline ReadFileFn readerOf(std::shared_ptr<FileSystem> files) {
  return [f = std::move(files)](const std::string& p) { return f->readFile(p); };
}

}  // namespace host
