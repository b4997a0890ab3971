#include <unistd.h>

#include "fs/error.h"
#include "fs/file.h"
#include "fs/temp.h"
#include "helmexec/execer.h"

namespace helmexec {

namespace {
// Removes the temporary file unless the decryption got all the way through,
// so that no copy of a secret outlives a failure.
struct RemoveUnlessKept {
  fs::TempFile& file;
  bool keep = false;
  ~RemoveUnlessKept() {
    if (keep) return;
    (void)file.close();
    (void)fs::remove(file.path());
  }
};
// The plug-in's clear-text copy next to the input goes on every path: a
// failure after the plug-in ran must not leave a decrypted secret behind.
// unlink, not remove: a directory of that name holds no secret and is not ours.
struct UnlinkOnReturn {
  const std::string& path;
  ~UnlinkOnReturn() { (void)::unlink(path.c_str()); }
};
}  // namespace

errors::Result<std::string> execer::DecryptSecret(const std::string& name) {
  std::lock_guard lock(decryptionMutex);
  logger_->infof("Decrypting secret {}", name);
  if (auto st = run({"secrets", "dec", name}); !st) return errors::fail(st.error());

  const std::string decrypted = name + ".dec";
  UnlinkOnReturn decGuard{decrypted};
  auto tmp = fs::createTemp("", "secret");
  if (!tmp) return errors::fail(tmp.error());
  RemoveUnlessKept guard{*tmp};
  auto content = fs::readFile(decrypted);
  if (!content) return errors::fail(content.error());
  if (auto st = tmp->write(*content); !st) return errors::fail(st.error());
  if (auto st = fs::remove(decrypted); !st) return errors::fail(st.error());
  if (auto st = tmp->close(); !st) return errors::fail(st.error());
  guard.keep = true;
  return tmp->path();
}

}  // namespace helmexec
