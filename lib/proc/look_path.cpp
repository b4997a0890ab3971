/*
 * Resolves a command name to a path by trying the entries of $PATH from left to right. The first
 * executable match decides the result: it is returned from an absolute entry and refused from a
 * relative one, without looking further.
 */
#include "proc/look_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace proc {

namespace {
bool isExecutable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // Directories usually have execute bits as well, hence the test for a regular file.
  return S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0 && ::access(path.c_str(), X_OK) == 0;
}

errors::Error execError(const std::string& name, std::string_view why) {
  return errors::New("exec: \"" + name + "\": " + std::string(why));
}
}  // namespace

errors::Result<std::string> lookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  if (name.empty()) return errors::fail(execError(name, "executable file not found in $PATH"));
  const char* env = std::getenv("PATH");
  std::string_view path = env ? env : "";
  size_t start = 0;
  // With <=, a trailing colon still yields its empty last entry: for "/bin:" start reaches 5, the
  // size, and dir becomes ".". An empty $PATH yields no entry.
  while (start <= path.size() && !path.empty()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    std::string dir(path.substr(start, end - start));
    start = end + 1;
    if (dir.empty()) dir = ".";  // an empty entry means the working directory
    std::string candidate = dir + "/" + name;
    if (!isExecutable(candidate)) continue;
    if (dir[0] != '/') {
      return errors::fail(
          execError(name, "cannot run executable found relative to current directory"));
    }
    return candidate;
  }
  return errors::fail(execError(name, "executable file not found in $PATH"));
}

}  // namespace proc
