#include <unistd.h>

#include "fs/error.h"
#include "fs/file.h"
#include "fs/live_temps.h"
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
// The plug-in's clear-text copy next to the input goes on every path, a
// failed or killed plug-in run included, and a shutdown sweeps it while the
// plug-in may still be writing it. Unlinked, not removed: a directory of that
// name holds no secret and is not ours.
struct DecryptedCopy {
  const std::string& path;
  explicit DecryptedCopy(const std::string& p) : path(p) { fs::liveTemps().expect(path); }
  ~DecryptedCopy() { fs::liveTemps().removeExpected(path); }
};
}  // namespace

errors::Result<std::string> execer::DecryptSecret(const std::string& name) {
  std::lock_guard lock(decryptionMutex);
  logger_->infof("Decrypting secret {}", name);
  const std::string decrypted = name + ".dec";
  DecryptedCopy decGuard{decrypted};
  // Owner-only while the clear text sits beside its source.
  if (auto st = run({"secrets", "dec", name}, /*ownerOnly=*/true); !st)
    return errors::fail(st.error());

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
