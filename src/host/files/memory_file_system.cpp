/*
 * Keeps the whole tree as one sorted map from absolute, cleaned path to entry; which entry lies in
 * which directory follows from path prefixes alone. An operation typically turns its argument into
 * a key, looks for an injected failure under that key, follows links where the real call would,
 * and then reads or changes the map. Errors carry the path as the caller wrote it, not the key.
 * The lock is recursive because methods call one another, and walk callbacks may call back in,
 * while it is held.
 */
#include "host/files/memory_file_system.h"

#include <sys/stat.h>

#include <cerrno>

#include "fs/error.h"
#include "fs/glob.h"
#include "fs/path.h"

namespace host {

MemoryFileSystem::MemoryFileSystem(std::string tempDir) : tempDir_(std::move(tempDir)) {
  // The values are the directory flag, content, permissions and link target; an empty target means
  // the entry is no link.
  entries_["/"] = {true, "", 0755, ""};
  addDir(tempDir_);
}

// Works on the text alone: with the working directory "/work", "x" gives "/work/x". Links are left
// in place, for followed to resolve where an operation needs it.
std::string MemoryFileSystem::full(const std::string& path) const {
  return fs::isAbs(path) ? fs::clean(path) : fs::join({cwd_, path});
}

// A failure set for the exact path wins over one set for any path: "stat /a" is tried before "stat
// ". The pointer leads into failures_, so callers hold the lock and copy the error out.
const errors::Error* MemoryFileSystem::injected(const std::string& op,
                                                const std::string& path) const {
  for (const std::string& key : {op + " " + path, op + " "})
    if (auto it = failures_.find(key); it != failures_.end()) return &it->second;
  return nullptr;
}

// The path becomes part of the key as given, while lookups use cleaned absolute paths, so
// "/s/../a" would never match. Setting the same pair again replaces the error.
void MemoryFileSystem::failOn(const std::string& op, const std::string& path, errors::Error err) {
  std::lock_guard lock(mu_);
  failures_.insert_or_assign(op + " " + path, std::move(err));
}

// Recurses up to "/" and takes the lock again at each level. An entry that already exists is kept
// as it is, with its permissions.
void MemoryFileSystem::addDir(const std::string& path) {
  std::lock_guard lock(mu_);
  std::string p = full(path);
  if (p != "/") addDir(fs::dir(p));
  entries_.try_emplace(p, Entry{true, "", 0755, ""});
}

// The target is stored unresolved and may name something that does not exist yet; it is looked up
// each time the link is followed.
void MemoryFileSystem::addLink(const std::string& path, const std::string& target) {
  std::lock_guard lock(mu_);
  std::string p = full(path);
  addDir(fs::dir(p));
  entries_.insert_or_assign(p, Entry{false, "", 0777, target});
}

// `p` with every link in it replaced by its target, from the left, until none
// is left. A chain too long to be anything but a loop ends nowhere: "".
std::string MemoryFileSystem::followed(std::string p) const {
  for (int hops = 0; hops < 40; ++hops) {
    size_t end = 1;
    auto link = entries_.end();
    // Tries the prefixes that end at a slash or at the end of the path, shortest first. With
    // "/r/to-d" linking to "d", the path "/r/to-d/c.yaml" stops at "/r/to-d" and becomes
    // "/r/d/c.yaml".
    for (; end <= p.size(); ++end) {
      if (end < p.size() && p[end] != '/') continue;
      link = entries_.find(p.substr(0, end));
      if (link != entries_.end() && !link->second.target.empty()) break;
      link = entries_.end();
    }
    if (link == entries_.end()) return p;
    const std::string& t = link->second.target;
    std::string to = fs::isAbs(t) ? t : fs::join({fs::dir(link->first), t});
    // The search starts again from the left, since the target may itself pass through other links.
    p = fs::clean(to + p.substr(end));
  }
  // No key is empty, so a lookup with this result finds nothing and a loop reads as a missing
  // file.
  return "";
}

void MemoryFileSystem::addFile(const std::string& path, std::string_view content) {
  std::lock_guard lock(mu_);
  std::string p = full(path);
  addDir(fs::dir(p));
  entries_.insert_or_assign(p, Entry{false, std::string(content), 0644, ""});
}

std::vector<std::string> MemoryFileSystem::children(const std::string& dir) const {
  std::vector<std::string> names;
  std::string prefix = dir == "/" ? "/" : dir + "/";
  // Sorting keeps the keys that share the prefix together, so the scan can stop at the first one
  // without it. For "/s" it takes "/s/a" and passes over "/s/d/x", which lies deeper.
  for (auto it = entries_.upper_bound(prefix); it != entries_.end(); ++it) {
    if (!it->first.starts_with(prefix)) break;
    std::string rest = it->first.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
  }
  return names;
}

std::vector<std::string> MemoryFileSystem::filesBelow(const std::string& dir) const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  std::string prefix = full(dir) == "/" ? "/" : full(dir) + "/";
  // Links are left out along with directories, and injected failures are not consulted, so a test
  // can inspect the tree whatever it made fail.
  for (const auto& [p, e] : entries_)
    if (!e.isDir && e.target.empty() && p.starts_with(prefix)) out.push_back(p);
  return out;
}

std::vector<std::string> MemoryFileSystem::namesIn(const std::string& dir) const {
  std::lock_guard lock(mu_);
  return children(full(dir));
}

errors::Result<std::string> MemoryFileSystem::readFile(const std::string& path) {
  std::lock_guard lock(mu_);
  std::string p = full(path);
  // The check uses the path before links are followed: a failure set on a file does not strike a
  // read through a link to it.
  if (auto* e = injected("readFile", p)) return errors::fail(*e);
  auto it = entries_.find(followed(p));
  if (it == entries_.end()) return errors::fail(fs::pathError("open", path, ENOENT));
  // A real directory can be opened for reading and fails only at the read, hence "read" here and
  // "open" above.
  if (it->second.isDir) return errors::fail(fs::pathError("read", path, EISDIR));
  return it->second.content;
}

errors::Status MemoryFileSystem::writeFile(const std::string& path, std::string_view data,
                                           mode_t perm) {
  std::lock_guard lock(mu_);
  std::string p = full(path);
  if (auto* e = injected("writeFile", p)) return errors::fail(*e);
  // Writing through a link changes its target and leaves the link alone; a dangling link gets its
  // target created.
  if (std::string to = followed(p); !to.empty()) p = to;
  auto parent = entries_.find(fs::dir(p));
  // A missing parent gives ENOENT and a parent that is a file gives ENOTDIR; unlike addFile, this
  // creates no directories.
  if (parent == entries_.end() || !parent->second.isDir)
    return errors::fail(fs::pathError("open", path, parent == entries_.end() ? ENOENT : ENOTDIR));
  if (auto it = entries_.find(p); it != entries_.end() && it->second.isDir)
    return errors::fail(fs::pathError("open", path, EISDIR));
  entries_.insert_or_assign(p, Entry{false, std::string(data), perm, ""});
  return {};
}

errors::Result<fs::FileInfo> MemoryFileSystem::stat(const std::string& path) {
  std::lock_guard lock(mu_);
  std::string p = full(path);
  if (auto* e = injected("stat", p)) return errors::fail(*e);
  auto it = entries_.find(followed(p));
  if (it == entries_.end()) return errors::fail(fs::pathError("stat", path, ENOENT));
  const Entry& e = it->second;
  fs::FileInfo fi;
  fi.isDir = e.isDir;
  fi.isRegular = !e.isDir;
  // The type bits are joined to the permissions as in a real st_mode, so a caller wanting only the
  // permissions masks with 0777.
  fi.mode = (e.isDir ? S_IFDIR : S_IFREG) | e.perm;
  fi.size = static_cast<int64_t>(e.content.size());
  return fi;
}

// A dangling link counts as missing. Injected failures play no part here, as a bool could not
// report them.
bool MemoryFileSystem::fileExists(const std::string& path) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(followed(full(path)));
  return it != entries_.end() && !it->second.isDir;
}

bool MemoryFileSystem::dirExists(const std::string& path) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(followed(full(path)));
  return it != entries_.end() && it->second.isDir;
}

// Children are looked up under the resolved directory but reported under the name given, so a
// match through a link "to-d" reads "to-d/c.yaml". A dir that is no directory adds nothing.
void MemoryFileSystem::globLevel(const std::string& dir, const std::string& pattern,
                                 std::vector<std::string>& out) {
  if (!dirExists(dir)) return;
  for (const std::string& name : children(followed(full(dir))))
    if (auto m = fs::match(pattern, name); m && *m) out.push_back(fs::join({dir, name}));
}

errors::Result<std::vector<std::string>> MemoryFileSystem::glob(const std::string& pattern) {
  std::lock_guard lock(mu_);
  // The same rules as fs::glob: every level matched within its own directory,
  // a pattern without special characters stands for itself when it exists.
  if (auto m = fs::match(pattern, ""); !m) return errors::fail(m.error());
  if (!fs::hasMeta(pattern)) {
    // The entry is looked up without following links, so even a dangling link matches its own
    // name. The pattern comes back as written, relative or not.
    if (entries_.contains(full(pattern))) return std::vector<std::string>{pattern};
    return std::vector<std::string>{};
  }
  std::string dir = fs::dir(pattern), file = fs::base(pattern);
  if (pattern.ends_with('/')) return std::vector<std::string>{};
  std::vector<std::string> dirs;
  if (fs::hasMeta(dir)) {
    auto outer = glob(dir);
    if (!outer) return errors::fail(outer.error());
    dirs = *outer;
  } else {
    dirs = {dir};
  }
  std::vector<std::string> out;
  for (const std::string& d : dirs) globLevel(d, file, out);
  return out;
}

errors::Result<std::string> MemoryFileSystem::abs(const std::string& path) {
  std::lock_guard lock(mu_);
  if (fs::isAbs(path)) return fs::clean(path);
  // Shares the failure set for getwd, because only a relative path depends on the working
  // directory.
  if (auto* e = injected("getwd", "")) return errors::fail(*e);
  return full(path);
}

errors::Result<std::string> MemoryFileSystem::getwd() {
  std::lock_guard lock(mu_);
  if (auto* e = injected("getwd", "")) return errors::fail(*e);
  return cwd_;
}

errors::Status MemoryFileSystem::chdir(const std::string& dir) {
  std::lock_guard lock(mu_);
  std::string p = full(dir);
  if (auto* e = injected("chdir", p)) return errors::fail(*e);
  // The resolved path becomes the working directory, so after changing to a link getwd names the
  // directory behind it.
  p = followed(p);
  auto it = entries_.find(p);
  if (it == entries_.end()) return errors::fail(fs::pathError("chdir", dir, ENOENT));
  if (!it->second.isDir) return errors::fail(fs::pathError("chdir", dir, ENOTDIR));
  cwd_ = p;
  return {};
}

errors::Status MemoryFileSystem::remove(const std::string& path) {
  std::lock_guard lock(mu_);
  std::string p = full(path);
  if (auto* e = injected("remove", p)) return errors::fail(*e);
  // The key is not followed here, so removing a link leaves its target in place.
  auto it = entries_.find(p);
  if (it == entries_.end()) return errors::fail(fs::pathError("remove", path, ENOENT));
  if (it->second.isDir && !children(p).empty())
    return errors::fail(fs::pathError("remove", path, ENOTEMPTY));
  entries_.erase(it);
  return {};
}

errors::Status MemoryFileSystem::removeAll(const std::string& path) {
  std::lock_guard lock(mu_);
  std::string p = full(path);
  if (auto* e = injected("removeAll", p)) return errors::fail(*e);
  std::string prefix = p == "/" ? "/" : p + "/";
  // The slash at the end of the prefix keeps siblings apart: removing "/s" takes "/s/a" but not
  // "/sub". A missing path erases nothing and still succeeds.
  std::erase_if(entries_,
                [&](const auto& kv) { return kv.first == p || kv.first.starts_with(prefix); });
  // Removing "/" empties the map, and later writes need the root entry as a parent, so it is put
  // back.
  entries_.try_emplace("/", Entry{true, "", 0755, ""});
  return {};
}

errors::Result<std::string> MemoryFileSystem::writeTemp(std::string_view prefix,
                                                        std::string_view data) {
  std::lock_guard lock(mu_);
  if (auto* e = injected("writeTemp", "")) return errors::fail(*e);
  if (!dirExists(tempDir_)) return errors::fail(fs::pathError("open", tempPattern(prefix), ENOENT));
  // One counter serves temporary files, temporary directories and private files: "values1" may be
  // followed by "charts2".
  std::string p = fs::join({tempDir_, std::string(prefix) + std::to_string(nextTemp_++)});
  // Going through writeFile lets a failure injected there surface with the same "failed to write"
  // text as the real system's.
  if (auto w = writeFile(p, data, 0600); !w)
    return errors::fail(errors::Errorf("failed to write {}: {}", p, w.error()));
  return p;
}

errors::Result<std::string> MemoryFileSystem::writePrivate(std::string_view name,
                                                           std::string_view data) {
  std::lock_guard lock(mu_);
  if (auto* e = injected("writePrivate", "")) return errors::fail(*e);
  const std::string dir = "/private-files";
  // Checked on each call, since the directory is not made at construction and removeAll may have
  // taken it away.
  if (!entries_.contains(dir)) entries_.insert_or_assign(dir, Entry{true, "", 0700, ""});
  std::string p = dir + "/" + std::string(name) + std::to_string(nextTemp_++);
  entries_.insert_or_assign(p, Entry{false, std::string(data), 0600, ""});
  private_.insert(p);
  return p;
}

bool MemoryFileSystem::isPrivate(const std::string& path) {
  std::lock_guard lock(mu_);
  // Compares the exact text that writePrivate returned; another spelling of the same path is not
  // recognised.
  return private_.contains(path);
}

errors::Result<std::string> MemoryFileSystem::makeTempDir(std::string_view prefix) {
  std::lock_guard lock(mu_);
  if (auto* e = injected("makeTempDir", "")) return errors::fail(*e);
  if (!dirExists(tempDir_))
    return errors::fail(fs::pathError("mkdir", tempPattern(prefix), ENOENT));
  std::string p = fs::join({tempDir_, std::string(prefix) + std::to_string(nextTemp_++)});
  entries_.insert_or_assign(p, Entry{true, "", 0700, ""});
  return p;
}

// The name the real file system reports a failed temporary under.
std::string MemoryFileSystem::tempPattern(std::string_view prefix) const {
  return tempDir_ + "/" + std::string(prefix) + "*";
}

// Carries two paths: shown is built from the root as the caller wrote it and goes to the callback,
// at is the key in the map. A link is no directory here, so it is reported like a file and not
// entered.
errors::Status MemoryFileSystem::walkFrom(const std::string& shown, const std::string& at,
                                          const fs::WalkFn& fn) {
  if (!entries_.at(at).isDir) return fn(shown, false, nullptr);
  if (auto st = fn(shown, true, nullptr); !st) return st;
  // The names are a copy, so entries the callback adds to this directory do not disturb the loop
  // and are not visited.
  for (const std::string& name : children(at)) {
    auto r = walkFrom(fs::join({shown, name}), fs::join({at, name}), fn);
    bool skip = !r && errors::errorAs<fs::SkipDir>(r.error());
    // A skip from a directory drops only that directory. A skip from a file is passed up and ends
    // the directory holding it: from "/s/d/a" it drops the rest of "/s/d", and the walk goes on
    // after "/s/d".
    if (!r && (!skip || !entries_.at(fs::join({at, name})).isDir)) return r;
  }
  return {};
}

errors::Status MemoryFileSystem::walk(const std::string& root, const fs::WalkFn& fn) {
  std::lock_guard lock(mu_);
  std::string p = full(root);
  errors::Status st;
  // The callback decides what a missing root means: if it returns success, so does the walk.
  if (!entries_.contains(p)) {
    errors::Error err = fs::pathError("lstat", root, ENOENT);
    st = fn(root, false, &err);
  } else {
    st = walkFrom(root, p, fn);
  }
  // A skip that gets this far concerns the root itself and ends the walk without an error.
  if (!st && errors::errorAs<fs::SkipDir>(st.error())) return {};
  return st;
}

}  // namespace host
