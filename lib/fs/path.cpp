/*
 * Paths are rewritten here element by element as plain text, and only the working-directory
 * functions ask the kernel for anything. clean yields the normal form the others lean on: join and
 * dir pass their text through it, and abs reaches it directly or by way of join. Since links are
 * never resolved, "a/../b" becomes "b" even where a is a link that leads elsewhere.
 */
#include "fs/path.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "fs/error.h"

namespace fs {

std::string clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t dotdots = 0;  // leading ".." elements of a relative path that cannot be removed
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view elem = path.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // Only a real name may be popped. In "a/../.." the first ".." removes a and the second is
      // kept, which raises dotdots to 1 and shields it from a later "..". A rooted path drops the
      // surplus instead, so "/../a" gives "/a".
      if (parts.size() > dotdots) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);
        ++dotdots;
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string join(std::initializer_list<std::string_view> elems) {
  std::string out;
  bool any = false;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (any) out += '/';
    out += e;
    any = true;
  }
  return any ? clean(out) : std::string();
}

std::string dir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash stays in the cut text: for "/b" clean then gets "/", where an empty text would come
  // back as ".".
  return clean(path.substr(0, slash + 1));
}

std::string base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool isAbs(std::string_view path) { return !path.empty() && path[0] == '/'; }

errors::Result<std::string> getwd() {
  std::string buf(PATH_MAX, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) {
    return errors::fail(syscallError("getwd", errno));
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

errors::Result<std::string> abs(std::string_view path) {
  if (isAbs(path)) return clean(path);
  auto wd = getwd();
  if (!wd) return wd;
  return join({*wd, path});
}

errors::Status chdir(const std::string& path) {
  if (::chdir(path.c_str()) != 0) return errors::fail(pathError("chdir", path, errno));
  return {};
}

}  // namespace fs
