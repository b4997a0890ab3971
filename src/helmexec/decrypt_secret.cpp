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
}  // namespace

errors::Result<std::string> execer::DecryptSecret(const std::string& name) {
  std::lock_guard lock(decryptionMutex);
  logger_->infof("Decrypting secret {}", name);
  if (auto st = run({"secrets", "dec", name}); !st) return errors::fail(st.error());

  auto tmp = fs::createTemp("", "secret");
  if (!tmp) return errors::fail(tmp.error());
  RemoveUnlessKept guard{*tmp};
  const std::string decrypted = name + ".dec";
  auto content = fs::readFile(decrypted);
  if (!content) return errors::fail(content.error());
  if (auto st = tmp->write(*content); !st) return errors::fail(st.error());
  if (auto st = fs::remove(decrypted); !st) return errors::fail(st.error());
  if (auto st = tmp->close(); !st) return errors::fail(st.error());
  guard.keep = true;
  return tmp->path();
}

}  // namespace helmexec
