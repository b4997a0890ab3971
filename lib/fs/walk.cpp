/*
 * The tree is walked by recursion: walkEntry calls fn for a directory before its children, and an
 * error fn returns travels up through the calls until one absorbs it as a skip or walk returns it.
 */
#include "fs/walk.h"

#include <cerrno>
#include <vector>

#include "fs/error.h"
#include "fs/file.h"
#include "fs/path.h"

namespace fs {

errors::Error skipDir() { return errors::WithKind<SkipDir>("skip this directory"); }

namespace {

bool isSkip(const errors::Status& st) { return !st && errors::errorAs<SkipDir>(st.error()); }

errors::Status walkEntry(const std::string& path, bool isDir, const WalkFn& fn) {
  if (!isDir) return fn(path, false, nullptr);
  auto names = readDirNames(path);
  auto st = fn(path, true, names ? nullptr : &names.error());
  // An unreadable directory has been reported; only the callback decides to stop.
  if (!names || !st) return st;
  for (const auto& n : *names) {
    std::string child = join({path, n});
    auto fi = lstat(child);
    if (!fi) {
      auto r = fn(child, false, &fi.error());
      if (!r && !isSkip(r)) return r;
      continue;
    }
    auto r = walkEntry(child, fi->isDir, fn);
    // A skip from a directory ends here and its siblings go on. One from a file is returned, so
    // the level above, where the entry is a directory, absorbs it.
    if (!r && (!fi->isDir || !isSkip(r))) return r;
  }
  return {};
}

}  // namespace

errors::Status walk(const std::string& root, const WalkFn& fn) {
  auto fi = lstat(root);
  errors::Status st;
  if (!fi)
    st = fn(root, false, &fi.error());
  else
    st = walkEntry(root, fi->isDir, fn);
  return isSkip(st) ? errors::Status{} : st;
}

}  // namespace fs
