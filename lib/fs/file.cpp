/*
 * Wraps the POSIX file calls so that each failure comes back as an error naming the call and the
 * path. Reading and writing loop over partial transfers, and the existence tests are built on
 * stat. Removal comes in two layers: the untracked functions do the work, while remove and
 * removeAll run that work inside liveTemps().untrack, so the record of live temporary files
 * forgets a path only once it is gone.
 */
#include "fs/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "fs/error.h"
#include "fs/live_temps.h"
#include "fs/path.h"

namespace fs {

namespace {
FileInfo infoOf(const struct stat& st) {
  FileInfo fi;
  fi.isDir = S_ISDIR(st.st_mode);
  fi.isRegular = S_ISREG(st.st_mode);
  fi.isSymlink = S_ISLNK(st.st_mode);
  fi.mode = st.st_mode;
  fi.size = st.st_size;
  return fi;
}

// Closes fd on every way out of the reading and writing functions.
struct FdCloser {
  // A negative value disarms the closer; writeFile sets -1 before closing the descriptor itself.
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

errors::Result<FileInfo> stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errors::fail(pathError("stat", path, errno));
  return infoOf(st);
}

errors::Result<FileInfo> lstat(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errors::fail(pathError("lstat", path, errno));
  return infoOf(st);
}

errors::Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errors::fail(pathError("open", path, errno));
  FdCloser closer{fd};
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal arrived before any data was read, so the same read is tried again.
      if (errno == EINTR) continue;
      return errors::fail(pathError("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write leaves the tail for the next round: if 4 of 10 bytes are taken, 6 remain.
    // Empty data makes no write call at all.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

errors::Status writeFile(const std::string& path, std::string_view data, mode_t perm) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perm);
  if (fd < 0) return errors::fail(pathError("open", path, errno));
  FdCloser closer{fd};
  // The error is built before closer's destructor runs, so errno is still the one left by write.
  if (!writeAll(fd, data)) return errors::fail(pathError("write", path, errno));
  // Disarmed first so the descriptor is not closed twice. The close is explicit because some file
  // systems report a failed write only then.
  closer.fd = -1;
  if (::close(fd) != 0) return errors::fail(pathError("close", path, errno));
  return {};
}

bool fileExists(const std::string& path) {
  auto fi = stat(path);
  return fi && fi->isRegular;
}

bool dirExists(const std::string& path) {
  auto fi = stat(path);
  return fi && fi->isDir;
}

bool pathExists(const std::string& path) { return stat(path).has_value(); }

errors::Status removeUntracked(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  // Saved because rmdir overwrites errno. For a non-empty directory unlink fails first, then
  // rmdir's ENOTEMPTY replaces the saved value; for a plain file rmdir's ENOTDIR is ignored and
  // unlink's reason is reported.
  int err = errno;
  if (::rmdir(path.c_str()) == 0) return {};
  // rmdir of a non-directory says ENOTDIR; any other rmdir failure is the real one.
  if (errno != ENOTDIR) err = errno;
  return errors::fail(pathError("remove", path, err));
}

errors::Status remove(const std::string& path) {
  // The callback must be the untracked version: untrack may hold the record's lock while it runs,
  // and calling remove again would try to take it twice.
  return liveTemps().untrack(path, [&] { return removeUntracked(path); });
}

errors::Result<std::vector<std::string>> readDirNames(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return errors::fail(pathError("open", dir, errno));
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  // readdir promises no order; sorting makes results repeatable, and glob relies on it.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

errors::Status removeTree(const std::string& path) {
  struct stat st;
  // lstat, not stat: a link to a directory must be unlinked itself, never descended into.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return errors::fail(pathError("lstat", path, errno));
  }
  if (S_ISDIR(st.st_mode)) {
    // The names are collected and the directory closed before anything is deleted, so deep trees
    // do not pile up open descriptors.
    auto names = readDirNames(path);
    if (!names) return errors::fail(names.error());
    for (const auto& n : *names) {
      // The first failure ends the walk; entries already removed stay removed.
      if (auto st2 = removeTree(path + "/" + n); !st2) return st2;
    }
    // ENOENT means the directory vanished in the meantime, which is the wanted outcome.
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
      return errors::fail(pathError("unlinkat", path, errno));
    }
    return {};
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return errors::fail(pathError("unlinkat", path, errno));
  }
  return {};
}

}  // namespace

errors::Status removeAllUntracked(const std::string& path) { return removeTree(path); }

errors::Status removeAll(const std::string& path) {
  return liveTemps().untrack(path, [&] { return removeTree(path); });
}

}  // namespace fs
