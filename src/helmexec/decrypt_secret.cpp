#include <fmt/format.h>
#include <unistd.h>

#include "fs/error.h"
#include "fs/file.h"
#include "fs/live_temps.h"
#include "fs/private_file.h"
#include "helmexec/execer.h"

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

// The clear text lives in memory only (a private file that ends with the
// process, whatever ends it), and each file is decrypted once a run.
errors::Result<std::string> execer::DecryptSecret(const std::string& name) {
  std::lock_guard lock(decryptionMutex);
  return versions_->decryptions().once(name, [&] { return decryptNow(name); });
}

errors::Result<std::string> execer::decryptNow(const std::string& name) {
  logger_->infof("Decrypting secret {}", name);
  auto version = HelmVersion();
  if (!version) return errors::fail(version.error());
  // Helm 2's forms stay as they always were: the plug-in of that time.
  if (*version == 2) return decryptBeside(name);
  auto major = secretsPlugin(*version);
  if (!major) return errors::fail(major.error());
  if (!*major)
    return errors::fail(
        errors::Errorf("cannot decrypt secrets file \"{}\": the secrets plug-in is not installed "
                       "(\"helm plugin list\" does not list it)",
                       name));
  return **major >= 4 ? decryptToMemory(name, *version) : decryptBeside(name);
}

errors::Result<std::optional<int>> execer::secretsPlugin(int version) {
  std::string binary;
  {
    std::lock_guard lock(configMu_);
    binary = helmBinary_;
  }
  return versions_->decryptions().pluginMajor(binary, [&]() -> errors::Result<std::string> {
    // Bounded: a listing that hangs must not hold the run.
    auto r = exec({"plugin", "list"}, version, RunMode::Bounded);
    if (r.status) return r.out;
    write(r.out);
    return errors::fail(
        errors::Errorf("cannot list Helm's plug-ins: {}", r.status.error().message()));
  });
}

errors::Result<std::string> execer::decryptBeside(const std::string& name) {
  const std::string decrypted = name + ".dec";
  DecryptedCopy decGuard{decrypted};
  // Owner-only while the clear text sits beside its source.
  if (auto st = run({"secrets", "dec", name}, RunMode::OwnerOnly); !st)
    return errors::fail(st.error());
  auto content = fs::readFile(decrypted);
  if (!content) return errors::fail(content.error());
  if (auto st = fs::remove(decrypted); !st) return errors::fail(st.error());
  return fs::makePrivateFile("secret", *content);
}

errors::Result<std::string> execer::decryptToMemory(const std::string& name, int version) {
  auto r = exec({"secrets", "decrypt", name}, version, RunMode::StdoutApart);
  // Only what the plug-in says besides: its standard output is the clear text.
  write(r.err);
  if (!r.status) return errors::fail(r.status.error());
  return fs::makePrivateFile("secret", r.out);
}

}  // namespace helmexec
