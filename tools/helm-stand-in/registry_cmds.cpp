// registry login, and OCI chart references (oci://HOST/PATH/CHART[:TAG][@DIGEST])
// served from $HELM_STAND_IN_OCI_DIR/HOST/PATH/CHART.
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "fs/file.h"
#include "fs/path.h"
#include "home.h"

namespace standin {

namespace {

std::string loginFile(const std::string& home, const std::string& host) {
  return home + "/registries/" + host;
}

// What a registry that asks for a password is given: the password in
// $HELM_STAND_IN_REGISTRY_PASSWORD; unset: any login works.
bool passwordAccepted(const std::string& given) {
  const char* want = std::getenv("HELM_STAND_IN_REGISTRY_PASSWORD");
  return want == nullptr || given == want;
}

}  // namespace

int registryLoginCmd(const Call& c) {
  const std::string host = c.inv.arg(0), user = c.inv.option("--username");
  if (host.empty() || host.find('/') != std::string::npos || !validName(host))
    return fail("registry login needs a host");
  if (user.empty()) return fail("username is required");
  // The stand-in takes the password from standard input only: one on the
  // command line would show in every process list.
  if (!c.password) return fail("the stand-in takes the password on stdin only");
  const std::string& password = *c.password;
  if (password.empty()) return fail("password is required");
  const std::string scheme =
      c.inv.has("--plain-http") || c.inv.has("--insecure") ? "http" : "https";
  if (!passwordAccepted(password))
    return fail("login attempt to " + scheme + "://" + host +
                "/v2/ failed with status: 401 Unauthorized");
  if (auto st = makeDirs(c.home + "/registries"); !st) return fail(st.error().message());
  if (auto st = fs::writeFile(loginFile(c.home, host), user + "\n", 0600); !st)
    return fail(st.error().message());
  std::printf("Login Succeeded\n");
  return 0;
}

std::optional<OciChart> parseOciRef(const std::string& ref) {
  constexpr std::string_view scheme = "oci://";
  if (!ref.starts_with(scheme)) return std::nullopt;
  OciChart o;
  std::string rest = ref.substr(scheme.size());
  if (size_t at = rest.find('@'); at != std::string::npos) {
    o.digest = rest.substr(at + 1);
    rest.resize(at);
  }
  const size_t slash = rest.rfind('/');
  if (size_t colon = rest.rfind(':');
      colon != std::string::npos && (slash == std::string::npos || colon > slash)) {
    o.tag = rest.substr(colon + 1);
    rest.resize(colon);
  }
  o.host = rest.substr(0, rest.find('/'));
  o.name = slash == std::string::npos ? "" : rest.substr(slash + 1);
  o.repository = rest;
  return o;
}

errors::Result<std::string> ociChartDir(const Call& c, const OciChart& o,
                                        const std::string& version) {
  const char* root = std::getenv("HELM_STAND_IN_OCI_DIR");
  const std::string dir = fs::clean(std::string(root ? root : "") + "/" + o.repository);
  if (root == nullptr || o.name.empty() || !fs::fileExists(dir + "/Chart.yaml"))
    return errors::fail(errors::Error(o.repository + ": not found"));
  if (std::getenv("HELM_STAND_IN_REGISTRY_PASSWORD") && !fs::fileExists(loginFile(c.home, o.host)))
    return errors::fail(errors::Error("failed to authorize: failed to fetch anonymous token: " +
                                      std::string("unexpected status: 401 Unauthorized")));
  // A digest is what the stand-in cannot compute: it is taken on trust.
  const std::string want = !o.tag.empty() ? o.tag : version;
  if (!want.empty() && chartField(dir, "version") != want)
    return errors::fail(errors::Error(o.repository + ":" + want + ": not found"));
  return dir;
}

}  // namespace standin
