/*
 * Keeps releases, their revisions, namespaces and repositories as small text files below one home
 * directory, so state carries over from one process to the next. Loaders treat a missing main file
 * as "does not exist" and fill in defaults for the lesser ones, while savers create the
 * directories they need and stop at the first error. Names are joined into paths as they come, so
 * callers must check them beforehand. No lock is taken, and a save consists of several separate
 * writes.
 */
#include "home.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "fs/error.h"
#include "fs/file.h"
#include "fs/path.h"

namespace standin {

namespace {
std::string trimNl(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}
}  // namespace

errors::Status makeDirs(const std::string& path) {
  // Ends the recursion: parents are made first, going up until a directory exists or the path is
  // empty.
  if (path.empty() || fs::dirExists(path)) return {};
  if (auto st = makeDirs(fs::dir(path)); !st) return st;
  // Another process may create the directory between the check above and this call, so EEXIST is
  // not an error.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    return errors::fail(fs::pathError("mkdir", path, errno));
  return {};
}

errors::Result<std::string> home() {
  const char* h = std::getenv("HELM_STAND_IN_HOME");
  if (h == nullptr || *h == '\0') return errors::fail("HELM_STAND_IN_HOME is not set");
  auto abs = fs::abs(h);
  if (!abs) return abs;
  if (auto st = makeDirs(*abs); !st) return errors::fail(st.error());
  return abs;
}

std::optional<Release> loadRelease(const std::string& home, const std::string& name) {
  std::string dir = home + "/releases/" + name;
  auto spec = fs::readFile(dir + "/spec");
  // The spec file decides whether the release exists. The others have fallbacks, so a directory
  // with just a spec loads as revision 0, status "deployed", with an empty namespace and manifest.
  if (!spec) return std::nullopt;
  Release r;
  // Kept byte for byte, unlike namespace and status, whose line feed is added on saving and
  // trimmed here.
  r.spec = *spec;
  r.namespace_ = trimNl(fs::readFile(dir + "/namespace").value_or(""));
  r.revision = std::atoi(fs::readFile(dir + "/revision").value_or("0").c_str());
  r.manifest = fs::readFile(dir + "/manifest").value_or("");
  r.status = trimNl(fs::readFile(dir + "/status").value_or("deployed"));
  return r;
}

errors::Status saveRelease(const std::string& home, const std::string& name, const Release& r) {
  std::string dir = home + "/releases/" + name;
  if (auto st = makeDirs(dir); !st) return st;
  if (auto st = fs::writeFile(dir + "/spec", r.spec); !st) return st;
  if (auto st = fs::writeFile(dir + "/namespace", r.namespace_ + "\n"); !st) return st;
  if (auto st = fs::writeFile(dir + "/manifest", r.manifest); !st) return st;
  if (auto st = fs::writeFile(dir + "/status", r.status + "\n"); !st) return st;
  if (auto st = makeDirs(dir + "/history"); !st) return st;
  // The history copy goes under the revision number the caller set in r; saving the same number
  // again overwrites that copy.
  std::string kept = dir + "/history/" + std::to_string(r.revision);
  if (auto st = fs::writeFile(kept, r.spec); !st) return st;
  if (auto st = fs::writeFile(kept + ".manifest", r.manifest); !st) return st;
  // Written last, so the number on disk moves on after the history files it refers to are in
  // place. A save that fails earlier leaves the old number.
  return fs::writeFile(dir + "/revision", std::to_string(r.revision) + "\n");
}

std::optional<Revision> loadRevision(const std::string& home, const std::string& name,
                                     int revision) {
  std::string kept = home + "/releases/" + name + "/history/" + std::to_string(revision);
  auto spec = fs::readFile(kept);
  // Rollback needs the spec, so without it the revision counts as not kept; a missing manifest
  // just reads as empty.
  if (!spec) return std::nullopt;
  return Revision{*spec, fs::readFile(kept + ".manifest").value_or("")};
}

errors::Status removeRelease(const std::string& home, const std::string& name) {
  // Takes the history along, so a later release of the same name finds no old revisions.
  return fs::removeAll(home + "/releases/" + name);
}

bool namespaceExists(const std::string& home, const std::string& ns) {
  return ns == "default" || fs::fileExists(home + "/namespaces/" + ns);
}

errors::Status createNamespace(const std::string& home, const std::string& ns) {
  if (auto st = makeDirs(home + "/namespaces"); !st) return st;
  // The empty file is a marker: its presence is what namespaceExists tests.
  return fs::writeFile(home + "/namespaces/" + ns, "");
}

std::optional<Repo> loadRepo(const std::string& home, const std::string& name) {
  auto text = fs::readFile(home + "/repos/" + name);
  if (!text) return std::nullopt;
  Repo r;
  size_t nl = text->find('\n');
  r.url = text->substr(0, nl);
  // A remote repository is saved as its URL and an empty second line, which trims to an empty dir
  // here. A file with no line feed gives the same result.
  if (nl != std::string::npos) r.dir = trimNl(text->substr(nl + 1));
  return r;
}

errors::Status saveRepo(const std::string& home, const std::string& name, const Repo& r) {
  if (auto st = makeDirs(home + "/repos"); !st) return st;
  return fs::writeFile(home + "/repos/" + name, r.url + "\n" + r.dir + "\n");
}

std::vector<std::string> repoNames(const std::string& home) {
  // A missing repos directory, as before the first `repo add`, gives an empty list and not an
  // error.
  return fs::readDirNames(home + "/repos").value_or(std::vector<std::string>{});
}

}  // namespace standin
