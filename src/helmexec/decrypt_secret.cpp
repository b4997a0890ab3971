#include "helmexec/decrypt_secret.h"

#include <mutex>

#include "fs/live_temps.h"
#include "fs/lock.h"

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

// `secrets dec`: the plug-in writes FILE.dec, read into memory and removed at once.
errors::Result<std::string> decryptBeside(Helm& helm, host::FileSystem& files,
                                          const std::string& release, const std::string& name) {
  const std::string decrypted = name + ".dec";
  // Another run decrypting the same file at once (a slice of a sharded run
  // on this machine) writes and removes the same copy: the runs take turns.
  fs::FileLock turn(name);
  DecryptedCopy decGuard{decrypted};
  if (auto st = helm.run(decryptForm(helm.dialect(), release, name)); !st)
    return errors::fail(st.error());
  auto content = files.readFile(decrypted);
  if (!content) return errors::fail(content.error());
  if (auto st = files.remove(decrypted); !st) return errors::fail(st.error());
  return files.writePrivate("secret", *content);
}

// `secrets decrypt` (4.0.0 on): the clear text comes on standard output.
errors::Result<std::string> decryptToMemory(Helm& helm, host::FileSystem& files,
                                            const std::string& release, const std::string& name) {
  auto outcome = helm.executor().run(decryptToStdoutForm(helm.dialect(), release, name));
  if (!outcome.status) return errors::fail(outcome.status.error());
  return files.writePrivate("secret", outcome.out);
}

// The major version of the installed secrets plug-in (none: not installed).
errors::Result<std::optional<int>> secretsPlugin(Helm& helm) {
  auto list = helm.pluginList();
  if (!list)
    return errors::fail(errors::Errorf("cannot list Helm's plug-ins: {}", list.error().message()));
  return secretsPluginMajor(*list);
}

errors::Result<std::string> decryptNow(Helm& helm, host::FileSystem& files,
                                       const std::string& release, const std::string& name) {
  // Helm 2's forms stay as they always were: the plug-in of that time.
  if (helm.version() == 2) return decryptBeside(helm, files, release, name);
  auto major = secretsPlugin(helm);
  if (!major) return errors::fail(major.error());
  if (!*major)
    return errors::fail(
        errors::Errorf("cannot decrypt secrets file \"{}\": the secrets plug-in is not installed "
                       "(\"helm plugin list\" does not list it)",
                       name));
  return **major >= 4 ? decryptToMemory(helm, files, release, name)
                      : decryptBeside(helm, files, release, name);
}
}  // namespace

errors::Result<std::string> decryptSecret(Helm& helm, host::FileSystem& files,
                                          const std::string& release, const std::string& name) {
  // One at a time: the plug-in writes its copy beside the input, and two
  // releases may decrypt the same file. The clear text is kept in memory
  // and each file decrypted once a run.
  static std::mutex decryptionMutex;
  std::lock_guard lock(decryptionMutex);
  return helm.decryptions().once(name, [&] { return decryptNow(helm, files, release, name); });
}

}  // namespace helmexec
