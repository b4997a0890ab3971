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
                     const std::string& version, const std::string& untarDir, const Flags& access) {
  Invocation inv = invocationOf(Purpose::Fetch, {d.version == 2 ? "fetch" : "pull", chart}, release,
                                "Fetching " + chart);
  asWritten(inv, chart);
  if (!version.empty()) inv.args.insert(inv.args.end(), {"--version", version});
  inv.args.insert(inv.args.end(), access.begin(), access.end());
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

namespace {
void certificates(Flags& args, const RegistryAccess& a) {
  if (!a.caFile.empty()) args.insert(args.end(), {"--ca-file", a.caFile});
  if (!a.certFile.empty() && !a.keyFile.empty())
    args.insert(args.end(), {"--cert-file", a.certFile, "--key-file", a.keyFile});
}
}  // namespace

Invocation registryLoginForm(const Dialect& d, const std::string& host, const std::string& username,
                             const std::string& password, const RegistryAccess& a) {
  Invocation inv =
      invocationOf(Purpose::RegistryLogin,
                   {"registry", "login", host, "--username", username, "--password-stdin"}, "",
                   "Logging in to registry " + host);
  // Helm 3's login has one switch for both: it then tries TLS without
  // checking and falls back to plain HTTP.
  if (d.version == 3 && (a.plainHttp || a.insecureSkipTLSverify)) inv.args.push_back("--insecure");
  if (d.version >= 4 && a.plainHttp) inv.args.push_back("--plain-http");
  if (d.version >= 4 && a.insecureSkipTLSverify) inv.args.push_back("--insecure");
  certificates(inv.args, a);
  inv.input = password;
  return finished(d, std::move(inv));
}

Flags registryChartFlags(const RegistryAccess& a) {
  Flags args;
  if (a.plainHttp) args.push_back("--plain-http");
  if (a.insecureSkipTLSverify) args.push_back("--insecure-skip-tls-verify");
  certificates(args, a);
  return args;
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
