// The forms that serve charts and repositories rather than one release.
#include "helmexec/forms.h"

namespace helmexec {

namespace {
Invocation finished(const Dialect& d, Invocation inv) {
  finishForm(d, inv);
  return inv;
}
}  // namespace

Invocation fetchForm(const Dialect& d, const std::string& release, const std::string& chart,
                     const std::string& version, const std::string& untarDir) {
  Invocation inv = invocationOf(Purpose::Fetch, {d.version == 2 ? "fetch" : "pull", chart}, release,
                                "Fetching " + chart);
  asWritten(inv, chart);
  if (!version.empty()) inv.args.insert(inv.args.end(), {"--version", version});
  inv.args.insert(inv.args.end(), {"--untar", "--untardir", untarDir});
  return finished(d, std::move(inv));
}

Invocation buildDepsForm(const Dialect& d, const std::string& chart) {
  return finished(d, invocationOf(Purpose::BuildDeps, {"dependency", "build", chart}, "",
                                  "Building dependency " + chart));
}

Invocation updateDepsForm(const Dialect& d, const std::string& chart) {
  return finished(d, invocationOf(Purpose::UpdateDeps, {"dependency", "update", chart}, "",
                                  "Updating dependency " + chart));
}

Invocation addRepoForm(const Dialect& d, const std::string& name, const std::string& url,
                       const std::string& certFile, const std::string& keyFile,
                       const std::string& username, const std::string& password) {
  Invocation inv = invocationOf(Purpose::AddRepo, {"repo", "add", name, url}, "",
                                "Adding repo " + name + " " + url);
  if (!certFile.empty() && !keyFile.empty())
    inv.args.insert(inv.args.end(), {"--cert-file", certFile, "--key-file", keyFile});
  asWritten(inv, url);
  if (!username.empty() && !password.empty()) {
    // Helm 3 and 4 read it from standard input, where no other user sees it.
    if (d.version >= 3) {
      inv.args.insert(inv.args.end(), {"--username", username, "--password-stdin"});
      inv.input = password;
    } else {
      inv.args.insert(inv.args.end(), {"--username", username, "--password", password});
      inv.exposed.push_back({password, Exposure::Helm2Password});
    }
  }
  if (!password.empty()) inv.secrets.push_back(password);
  return finished(d, std::move(inv));
}

Invocation updateRepoForm(const Dialect& d) {
  return finished(d, invocationOf(Purpose::UpdateRepo, {"repo", "update"}, "", "Updating repo"));
}

Invocation decryptForm(const Dialect& d, const std::string& release, const std::string& file) {
  Invocation inv = invocationOf(Purpose::Decrypt, {"secrets", "dec", file}, release,
                                "Decrypting secret " + file);
  inv.writesSecrets = true;
  return finished(d, std::move(inv));
}

Invocation decryptToStdoutForm(const Dialect& d, const std::string& release,
                               const std::string& file) {
  Invocation inv{
      Purpose::Decrypt, {"secrets", "decrypt", file}, release, "Decrypting secret " + file};
  inv.stdoutApart = true;
  return finished(d, std::move(inv));
}

}  // namespace helmexec
