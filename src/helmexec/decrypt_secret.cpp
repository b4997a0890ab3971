#include "helmexec/decrypt_secret.h"

#include <mutex>

#include "fs/live_temps.h"

namespace helmexec {

namespace {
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

errors::Result<std::string> decryptSecret(Helm& helm, host::FileSystem& files,
                                          const std::string& release, const std::string& name) {
  // One at a time: the plug-in writes its copy beside the input, and two
  // releases may decrypt the same file.
  static std::mutex decryptionMutex;
  std::lock_guard lock(decryptionMutex);
  const std::string decrypted = name + ".dec";
  DecryptedCopy decGuard{decrypted};
  if (auto st = helm.run(decryptForm(helm.dialect(), release, name)); !st)
    return errors::fail(st.error());
  auto content = files.readFile(decrypted);
  if (!content) return errors::fail(content.error());
  if (auto st = files.remove(decrypted); !st) return errors::fail(st.error());
  // A fresh 0600 file, removed again by writeTemp when it cannot be written.
  return files.writeTemp("secret", *content);
}

}  // namespace helmexec
