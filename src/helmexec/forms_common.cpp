// The pieces every form shares: extra options, the kube context, timeouts.
#include <fmt/format.h>

#include "helmexec/forms.h"
#include "helmexec/helm_version.h"
#include "proc/exit_error.h"

namespace helmexec {

std::string timeoutValue(int64_t seconds, int version) {
  return version == 2 ? fmt::format("{}", seconds) : fmt::format("{}s", seconds);
}

Dialect onCluster(Dialect d, std::optional<Cluster> cluster) {
  d.cluster = std::move(cluster);
  return d;
}

namespace {

// Whether extra[i] is `flag`, alone or with its value next (then true in
// `spaced`), or "FLAG=VALUE".
bool isOption(const Flags& extra, size_t i, std::string_view flag, bool& spaced) {
  if (extra[i] == flag) {
    spaced = i + 1 < extra.size() && !extra[i + 1].starts_with("--");
    return true;
  }
  spaced = false;
  return extra[i].starts_with(flag) && extra[i].size() > flag.size() &&
         extra[i][flag.size()] == '=';
}

// The release's cluster replaces what the extra options say of it: one
// context and one kubeconfig on the command line, whatever Helm would make
// of two.
bool clusterReplaces(const std::optional<Cluster>& c, const Flags& extra, size_t& i) {
  if (!c) return false;
  bool spaced = false;
  if ((!c->kubeContext.empty() && isOption(extra, i, "--kube-context", spaced)) ||
      (!c->kubeconfig.empty() && isOption(extra, i, "--kubeconfig", spaced))) {
    if (spaced) ++i;  // and its value
    return true;
  }
  return false;
}

void appendCluster(const Cluster& c, Invocation& inv) {
  if (!c.kubeContext.empty()) inv.args.insert(inv.args.end(), {"--kube-context", c.kubeContext});
  if (!c.kubeconfig.empty()) inv.args.insert(inv.args.end(), {"--kubeconfig", c.kubeconfig});
  Flags env = environmentOf(c);
  inv.env.insert(inv.env.end(), env.begin(), env.end());
}

}  // namespace

Flags environmentOf(const Cluster& c) {
  Flags env;
  if (!c.kubeContext.empty()) env.push_back("HELM_KUBECONTEXT=" + c.kubeContext);
  if (!c.kubeconfig.empty()) env.push_back("KUBECONFIG=" + c.kubeconfig);
  return env;
}

void finishForm(const Dialect& d, Invocation& inv) {
  inv.helm2Forms = d.version == 2;
  bool dropped = false;
  for (size_t i = 0; i < d.extra.size(); ++i) {
    // Helm 3 has no Tiller: its option (from tillerNamespace or --args) would
    // only make Helm refuse the command.
    if (d.version >= 3 && d.extra[i] == "--tiller-namespace") {
      dropped = true;
      ++i;  // and its value
    } else if (d.version >= 3 && d.extra[i].starts_with("--tiller-namespace=")) {
      dropped = true;
    } else if (!clusterReplaces(d.cluster, d.extra, i)) {
      inv.args.push_back(d.extra[i]);
      inv.exposed.push_back({d.extra[i], Exposure::OperatorArgs});
    }
  }
  if (dropped)
    inv.dropped.push_back(
        fmt::format("--tiller-namespace is dropped: Helm {} has no Tiller", d.version));
  if (d.cluster) appendCluster(*d.cluster, inv);
  if (!d.kubeContext.empty()) inv.args.insert(inv.args.end(), {"--kube-context", d.kubeContext});
}

void asWritten(Invocation& inv, const std::string& location) {
  inv.exposed.push_back({location, Exposure::UrlCredentials});
}

int exitStatusOf(const errors::Status& s) {
  if (s) return 0;
  const auto* exit = errors::errorAs<proc::ExitError>(s.error());
  if (!exit) return -1;
  return exit->signaled ? 128 + exit->signal : exit->exitCode;
}

bool exitedWith(const errors::Status& s, int code) {
  if (s) return false;
  const auto* exit = errors::errorAs<proc::ExitError>(s.error());
  return exit && !exit->signaled && exit->exitCode == code;
}

bool answered(const Invocation& inv, const errors::Status& s) {
  for (int code : inv.answers)
    if (exitedWith(s, code)) return true;
  return false;
}

Invocation invocationOf(Purpose purpose, Flags words, std::string release, std::string announce) {
  Invocation inv;
  inv.purpose = purpose;
  inv.args = std::move(words);
  inv.release = std::move(release);
  inv.announce = std::move(announce);
  return inv;
}

Invocation pluginListForm() {
  Invocation inv = invocationOf(Purpose::Version, {"plugin", "list"});
  inv.showOutput = false;  // read, not shown
  inv.bounds = kProbeBounds;
  return inv;
}

Invocation versionForm(bool client) {
  Invocation inv = invocationOf(Purpose::Version, {"version", "--short"});
  if (client) inv.args.push_back("--client");
  inv.showOutput = false;  // read, not shown
  return inv;
}

}  // namespace helmexec
