#include "helmexec/helm_version.h"

#include <array>
#include <string_view>

#include "helmexec/executor.h"
#include "helmexec/forms.h"
#include "proc/run.h"
#include "value/format.h"

namespace helmexec {

errors::Result<int> parseHelmVersion(const std::string& text) {
  if (text == "2" || text == "3" || text == "4") return text[0] - '0';
  if (text == "auto") return kAskHelm;
  return errors::fail(
      errors::Errorf("invalid Helm version {}: expected 2, 3, 4 or auto", value::quote(text)));
}

errors::Result<int> majorFromVersionOutput(const std::string& output, const std::string& asked) {
  // Helm may warn first (a group-readable kubeconfig, say): the first line
  // that reads as a version decides.
  std::string_view rest = output;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.starts_with("Client: ")) line.remove_prefix(8);
    if (line.size() < 2 || line[0] != 'v' || line[1] < '0' || line[1] > '9') continue;
    for (int major : {2, 3, 4})
      if (line.starts_with("v" + std::to_string(major) + ".")) return major;
    break;
  }
  return errors::fail(
      errors::Errorf("cannot tell the Helm version: \"{}\" printed {}, not v2., v3. or v4.", asked,
                     value::quote(output)));
}

std::string helm2FormsHint(const std::string& output) {
  // What Helm 3 and 4 answer to the Helm 2 forms.
  static constexpr std::array<std::string_view, 6> rejections = {
      "unknown flag: --name",
      "unknown flag: --purge",
      "unknown flag: --cleanup",
      "unknown flag: --recreate-pods",
      "unknown flag: --tiller-namespace",
      "time: missing unit in duration",
  };
  for (auto r : rejections) {
    size_t at = output.find(r);
    if (at == std::string::npos) continue;
    // "--name" must not match "--namespace".
    size_t after = at + r.size();
    if (r.starts_with("unknown flag") && after < output.size() && output[after] != '\n' &&
        output[after] != '\r')
      continue;
    return "this Helm rejects Helm 2 command forms; run with --helm-version auto";
  }
  return "";
}

namespace {

// One probe call; `shown` is its command line as messages name it.
Outcome probe(Executor& exec, const std::string& binary, bool client, const Bounds& bounds,
              std::string& shown) {
  Invocation inv = versionForm(client);
  inv.bounds = bounds;
  shown = binary;
  for (const auto& a : inv.args) shown += " " + a;
  return exec.run(inv);
}

}  // namespace

errors::Result<int> HelmVersions::forProgram(const std::string& binary, Executor& exec) {
  if (requested_ != kAskHelm) return requested_;
  // Held while asking, so that parallel workers of one run ask only once.
  std::lock_guard lock(mu_);
  if (auto it = asked_.find(binary); it != asked_.end()) return it->second;
  std::string shown;
  Outcome out = probe(exec, binary, true, probe_, shown);
  if (!out.status && out.out.find("unknown flag: --client") != std::string::npos)
    out = probe(exec, binary, false, probe_, shown);
  errors::Result<int> major = [&]() -> errors::Result<int> {
    if (!out.status && errors::errorAs<proc::CutShort>(out.status.error()))
      return errors::fail(errors::Errorf("cannot tell the Helm version: \"{}\": {}", shown,
                                         out.status.error().message()));
    // A program that did not start is reported as such; one that printed a
    // version and then failed (an old Helm 2 reaching for its server) still
    // counts.
    if (!out.status && out.out.empty())
      return errors::fail(
          errors::Errorf("cannot tell the Helm version: {}", out.status.error().message()));
    return majorFromVersionOutput(out.out, shown);
  }();
  asked_.emplace(binary, major);
  return major;
}

void HelmVersions::warnOnce(Logger& logger, const std::string& msg) {
  {
    std::lock_guard lock(mu_);
    if (!warned_.insert(msg).second) return;
  }
  logger.warn(msg);
}

}  // namespace helmexec
