// Loading one rendered state file: strict decoding, nested patterns, order and
// the command-line overrides.
#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "app/errors.h"
#include "app/signal_watcher.h"
#include "fs/path.h"
#include "helmexec/logger.h"
#include "load/create.h"
#include "load/handover_checks.h"
#include "plan/plan.h"

namespace app {

namespace {

// A reference to a state file elsewhere ("https://...", "git::https://...",
// "s3::..."): a scheme, then "://" or a forcing "::". Globbing one would
// silently match nothing.
bool isRemotePattern(std::string_view pattern) {
  const size_t end = pattern.find_first_not_of(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
  if (end == 0 || end == std::string_view::npos) return false;
  const std::string_view rest = pattern.substr(end);
  return rest.starts_with("://") || rest.starts_with("::");
}

}  // namespace

errors::Result<model::HelmState> App::loadDesiredStateFromYaml(
    std::string_view yaml, const std::string& file, const std::string& namespace_,
    const std::string& env, std::optional<model::Environment> loadedEnv) {
  state::creator c{host.logger, host.files, true, false, host.secretsHelm(), std::move(loadedEnv)};
  auto st = state::CreateFromYaml(c, yaml, file, env);
  if (!st) return errors::fail(st.error());
  if (auto safe = state::CheckHandOver(*st); !safe)
    return errors::fail(
        state::NewStateLoadError(fmt::format("failed to read {}", file), safe.error()));

  std::vector<std::string> nested;
  for (const auto& pattern : st->Quaydecks) {
    if (isRemotePattern(pattern))
      return errors::fail(
          fmt::format("failed processing {}: remote state files are not supported", pattern));
    // Patterns are placed below the state's directory, absolute ones too.
    auto matches = host.files->glob(fs::clean(st->basePath + "/" + pattern));
    if (!matches)
      return errors::fail(
          fmt::format("failed processing {}: {}", pattern, matches.error().message()));
    std::sort(matches->begin(), matches->end());
    nested.insert(nested.end(), matches->begin(), matches->end());
  }
  st->Quaydecks = std::move(nested);

  if (Reverse) {
    std::reverse(st->Releases.begin(), st->Releases.end());
    std::reverse(st->Quaydecks.begin(), st->Quaydecks.end());
  }
  if (!KubeContext.empty()) {
    // The clashes end the run before any Helm command for the file. A file
    // that names clusters per release decides them itself.
    if (std::string key = state::clusterKeyOf(*st); !key.empty())
      return errors::fail(NewShownError(
          *host.clock,
          fmt::format("err: Cannot use option --kube-context and set attribute {}.", key)));
    if (!st->HelmDefaults.KubeContext.empty())
      return errors::fail(NewShownError(
          *host.clock,
          "err: Cannot use option --kube-context and set attribute helmDefaults.kubeContext."));
    st->HelmDefaults.KubeContext = KubeContext;
  }
  if (!namespace_.empty()) {
    if (!st->Namespace.empty())
      return errors::fail(NewShownError(
          *host.clock, "err: Cannot use option --namespace and set attribute namespace."));
    st->Namespace = namespace_;
  }
  state::ResolveClusters(*st);
  signalWatcher().arm();
  return std::move(*st);
}

}  // namespace app
