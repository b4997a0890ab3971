/*
 * Keeps content in a file without a directory entry, reached as "/dev/fd/N" while descriptor N
 * stays open. makePrivateFile fills the file first and then records N in a mutex-guarded set; the
 * two lookups parse N back out of a string and check it against that set. Nothing here closes a
 * recorded descriptor or drops it from the set.
 */
#include "fs/private_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "fs/error.h"
#include "fs/file.h"
#include "fs/temp.h"

namespace fs {

namespace {

struct Registry {
  std::mutex mu;
  std::set<int> fds;
};

// Never destroyed: children may still be started while static destructors run.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

constexpr std::string_view kPrefix = "/dev/fd/";

// The descriptor a path "/dev/fd/N" names, or -1.
int descriptorOf(std::string_view path) {
  if (!path.starts_with(kPrefix)) return -1;
  path.remove_prefix(kPrefix.size());
  // At most nine digits, so the sum below stays within int: 999999999 fits, ten digits might not.
  if (path.empty() || path.size() > 9) return -1;
  int fd = 0;
  for (char c : path) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

int openAnonymous(std::string_view name) {
  int fd = ::memfd_create(std::string(name).c_str(), MFD_CLOEXEC);
  // Only ENOSYS and EINVAL lead to the fallback; another failure, such as EMFILE, returns -1 with
  // errno intact for the caller's message.
  if (fd >= 0 || (errno != ENOSYS && errno != EINVAL)) return fd;
  // No memfd: a file without a name in the temporary directory, owner-only.
  return ::open(tempDir().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

}  // namespace

errors::Result<std::string> makePrivateFile(std::string_view name, std::string_view content) {
  int fd = openAnonymous(name);
  if (fd < 0) return errors::fail(pathError("open", "private file " + std::string(name), errno));
  // Owner-only even for a memfd, whose mode is otherwise 0777.
  if (::fchmod(fd, 0600) != 0 || !writeAll(fd, content)) {
    // Saved first, since close may overwrite errno.
    int err = errno;
    ::close(fd);
    return errors::fail(pathError("write", "private file " + std::string(name), err));
  }
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.fds.insert(fd);
  return std::string(kPrefix) + std::to_string(fd);
}

bool isPrivateFile(std::string_view path) {
  int fd = descriptorOf(path);
  if (fd < 0) return false;
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  return r.fds.contains(fd);
}

std::vector<int> descriptorsNamedIn(const std::vector<std::string>& args) {
  std::vector<int> out;
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  if (r.fds.empty()) return out;
  for (const auto& a : args) {
    auto at = a.find(kPrefix);
    // The prefix counts only at the start or right after '=': "--key=/dev/fd/7" gives 7 when
    // recorded, "x/dev/fd/7" gives nothing.
    if (at == std::string::npos || (at != 0 && a[at - 1] != '=')) continue;
    int fd = descriptorOf(std::string_view(a).substr(at));
    if (fd >= 0 && r.fds.contains(fd)) out.push_back(fd);
  }
  return out;
}

}  // namespace fs
