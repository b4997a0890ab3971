// A file system held in memory, for tests: files and directories under "/",
// a working directory, temporary names counted up, and failures injected per
// operation and path. Error texts are those of the real file system. Workers
// of one operation may share it: every call is locked.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "host/files/file_system.h"

namespace host {

class MemoryFileSystem : public FileSystem {
 public:
  /// Starts with the directories "/" and tempDir, working in "/".
  explicit MemoryFileSystem(std::string tempDir = "/tmp");

  /// Writes a file (mode 0644), creating the directories above it. Relative
  /// paths are taken from the working directory.
  void addFile(const std::string& path, std::string_view content);
  /// Creates a directory and those above it.
  void addDir(const std::string& path);
  /// Creates a symbolic link at path to target (relative: from the link's
  /// directory), and the directories above it. Reading, writing, stat, the
  /// existence tests and chdir follow links; walk, glob and removal take a link
  /// in the last part of a path as itself.
  void addLink(const std::string& path, const std::string& target);
  /// Makes `op` ("readFile", "getwd", "chdir", "stat", ...) on `path` (absolute;
  /// "" for any path) fail with `err` until cleared.
  void failOn(const std::string& op, const std::string& path, errors::Error err);
  /// The absolute paths of the files below dir, in byte order.
  std::vector<std::string> filesBelow(const std::string& dir) const;
  /// The names of the entries directly in dir, in byte order.
  std::vector<std::string> namesIn(const std::string& dir) const;
  /// Where writeTemp and makeTempDir make their entries.
  const std::string& tempDir() const { return tempDir_; }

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
  /// Kept as a file below /private-files, a directory of its own (so not
  /// among TMPDIR's entries, as a real private file is not).
  errors::Result<std::string> writePrivate(std::string_view name, std::string_view data) override;
  bool isPrivate(const std::string& path) override;
  errors::Status walk(const std::string& root, const fs::WalkFn& fn) override;

 private:
  struct Entry {
    bool isDir = false;
    std::string content;
    mode_t perm = 0644;
    std::string target;  // a symbolic link when not empty
  };

  std::string full(const std::string& path) const;
  std::string followed(std::string full) const;
  std::string tempPattern(std::string_view prefix) const;
  const errors::Error* injected(const std::string& op, const std::string& full) const;
  std::vector<std::string> children(const std::string& dir) const;
  errors::Status walkFrom(const std::string& shown, const std::string& at, const fs::WalkFn& fn);
  void globLevel(const std::string& dir, const std::string& pattern, std::vector<std::string>& out);

  // Recursive: a walk's callback may call back into the file system.
  mutable std::recursive_mutex mu_;
  std::map<std::string, Entry> entries_;           // absolute, cleaned paths
  std::map<std::string, errors::Error> failures_;  // "op path"
  std::string cwd_ = "/";
  std::string tempDir_;
  int nextTemp_ = 1;
  std::set<std::string> private_;
};

}  // namespace host
