#include "load/state_file.h"

#include <fmt/format.h>

#include <algorithm>

#include "fs/path.h"
#include "load/create.h"
#include "load/handover_checks.h"
#include "load/release_templates.h"
#include "load/two_pass_renderer.h"

namespace state {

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

errors::Error clash(std::string msg) { return errors::WithKind<OptionClash>(std::move(msg)); }

}  // namespace

errors::Result<HelmState> loadStateFile(const LoadOptions& o, const std::string& file) {
  auto content = o.files->readFile(file);
  if (!content) return errors::fail(content.error());
  TwoPassRenderer r{o.files, o.env,         o.namespace_, file,        o.logger,
                    {},      o.secretsHelm, std::nullopt, std::nullopt};
  auto rendered = r.renderTemplate(*content);
  if (!rendered) {
    std::string msg = fmt::format("error during {} parsing: {}", file, rendered.error().message());
    // The missing key is most often the environment's fault: say that first.
    if (r.environmentCause) msg = *r.environmentCause + "\n" + msg;
    return errors::fail(std::move(msg));
  }
  return decodeStateFile(o, *rendered, file, r.loadedEnv);
}

errors::Result<HelmState> decodeStateFile(const LoadOptions& o, std::string_view yaml,
                                          const std::string& file,
                                          std::optional<model::Environment> loadedEnv) {
  DecodeOptions c{o.logger, o.files, true, false, o.secretsHelm, std::move(loadedEnv)};
  auto st = CreateFromYaml(c, yaml, file, o.env);
  if (!st) return errors::fail(st.error());
  if (auto safe = CheckHandOver(*st); !safe)
    return errors::fail(NewStateLoadError(fmt::format("failed to read {}", file), safe.error()));

  std::vector<std::string> nested;
  for (const auto& pattern : st->Quaydecks) {
    if (isRemotePattern(pattern))
      return errors::fail(
          fmt::format("failed processing {}: remote state files are not supported", pattern));
    // Patterns are placed below the state's directory, absolute ones too.
    auto matches = o.files->glob(fs::clean(st->basePath + "/" + pattern));
    if (!matches)
      return errors::fail(
          fmt::format("failed processing {}: {}", pattern, matches.error().message()));
    std::sort(matches->begin(), matches->end());
    nested.insert(nested.end(), matches->begin(), matches->end());
  }
  st->Quaydecks = std::move(nested);

  if (o.reverse) {
    std::reverse(st->Releases.begin(), st->Releases.end());
    std::reverse(st->Quaydecks.begin(), st->Quaydecks.end());
  }
  if (!o.kubeContext.empty()) {
    // The clashes end the run before any Helm command for the file. A file
    // that names clusters per release decides them itself.
    if (std::string key = o.clusterKey ? o.clusterKey(*st) : ""; !key.empty())
      return errors::fail(
          clash(fmt::format("err: Cannot use option --kube-context and set attribute {}.", key)));
    if (!st->HelmDefaults.KubeContext.empty())
      return errors::fail(clash(
          "err: Cannot use option --kube-context and set attribute helmDefaults.kubeContext."));
    st->HelmDefaults.KubeContext = o.kubeContext;
  }
  if (!o.namespace_.empty()) {
    if (!st->Namespace.empty())
      return errors::fail(clash("err: Cannot use option --namespace and set attribute namespace."));
    st->Namespace = o.namespace_;
  }
  if (o.resolveClusters) o.resolveClusters(*st);
  return std::move(*st);
}

errors::Result<HelmState> renderReleases(HelmState st) {
  const std::string file = st.FilePath;
  auto executed = ExecuteTemplates(std::move(st));
  if (!executed)
    return errors::fail(fmt::format("failed executing release templates in \"{}\": {}", file,
                                    executed.error().message()));
  return std::move(*executed);
}

}  // namespace state
