// Whole-file reading and writing, existence tests and removal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace fs {

struct FileInfo {
  bool isDir = false;
  bool isRegular = false;
  bool isSymlink = false;  ///< only ever set by lstat
  mode_t mode = 0;         ///< st_mode, type and permission bits
  int64_t size = 0;
};

/// Information on path, symbolic links followed ("stat PATH: ...").
errors::Result<FileInfo> stat(const std::string& path);
/// Information on path itself, a symbolic link not followed ("lstat PATH: ...").
errors::Result<FileInfo> lstat(const std::string& path);

/// The whole content of a file ("open PATH: no such file or directory").
errors::Result<std::string> readFile(const std::string& path);

/// Creates or truncates path (new files get perm) and writes data.
errors::Status writeFile(const std::string& path, std::string_view data, mode_t perm = 0644);

/// True when path names a regular file (links followed).
bool fileExists(const std::string& path);
/// True when path names a directory (links followed).
bool dirExists(const std::string& path);
/// True when the information of path can be read (links followed); false on any error.
bool pathExists(const std::string& path);

/// The names in directory dir, without "." and "..", in byte order ("open DIR: ...").
errors::Result<std::vector<std::string>> readDirNames(const std::string& dir);

/// Removes one file or empty directory ("remove PATH: ...").
errors::Status remove(const std::string& path);
/// Removes path and everything below it; a missing path is no error.
errors::Status removeAll(const std::string& path);
/// remove and removeAll without a word to the record of live temporary files
/// (fs/live_temps.h): for that record's own removals, made under its lock.
errors::Status removeUntracked(const std::string& path);
errors::Status removeAllUntracked(const std::string& path);

/// Writes all of data to fd, retrying short writes and EINTR; false with errno set on failure.
bool writeAll(int fd, std::string_view data);

}  // namespace fs
