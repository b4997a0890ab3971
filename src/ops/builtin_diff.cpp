/*
 * Fetches the deployed manifest and the one a dry-run upgrade would produce, then compares the two
 * texts. Either side may stay empty, so new and removed releases take the same path as changed
 * ones. The first step that fails returns its error before anything is logged or handed to the
 * callback.
 */
#include "ops/builtin_diff.h"

#include "diff/compare.h"
#include "proc/exit_error.h"
#include "yaml/yaml.h"

namespace state {

namespace {

// Deliberately narrow: a failure wrongly taken for an absent release would show every object as
// added.
bool notFound(const errors::Error& e) {
  const auto* exit = errors::errorAs<proc::ExitError>(e);
  return exit && !exit->signaled && exit->exitCode == 1 &&
         e.message().find("not found") != std::string::npos;
}

// The "manifest" of the release that `upgrade --dry-run=server --output json` prints.
errors::Result<std::string> manifestOfRelease(const std::string& json) {
  auto doc = yaml::fromYaml(json);
  if (!doc || !doc->isAnyMapKind())
    return errors::fail(errors::New("the dry-run's output is not a release in JSON"));
  auto it = doc->map().find("manifest");
  // A missing or null manifest counts as empty text; one of another type is an error.
  if (it == doc->map().end() || it->second.isNil()) return std::string();
  if (!it->second.isString())
    return errors::fail(errors::New("the dry-run's release has no manifest text"));
  return it->second.asString();
}

errors::Error withHint(const errors::Error& e) {
  if (e.message().find("\"--dry-run\" flag") == std::string::npos) return e;
  return errors::withLine(e, kDryRunTooOld);
}

}  // namespace

errors::Result<diff::ReleaseDiff> builtinDiffRelease(const HelmState& st, helmexec::Helm& helm,
                                                     const ReleaseSpec& r, const ReleasePlan* plan,
                                                     bool suppressSecrets,
                                                     const BuiltinDiff& opts) {
  // Both manifests must come from one namespace, so the plan's own wins when there is a plan.
  const std::string ns = plan ? plan->form.ns : releaseNamespace(st, r);
  diff::ReleaseDiff out{st.FilePath, r.Name, ns, r.Chart, {}};
  std::string deployed;
  if (auto m = helm.read(helmexec::manifestForm(releaseDialect(helm, r), r.Name, ns))) {
    deployed = std::move(*m);
  } else if (!notFound(m.error())) {
    return errors::fail(m.error());
  }
  std::string upgrade;
  if (plan) {
    auto dry = helm.read(helmexec::dryRunUpgradeForm(
        helmexec::onCluster(helm.dialect(), plan->cluster), plan->form, plan->upgrade));
    if (!dry) return errors::fail(withHint(dry.error()));
    auto manifest = manifestOfRelease(*dry);
    if (!manifest) return errors::fail(manifest.error());
    upgrade = std::move(*manifest);
  }
  diff::Options o;
  o.context = opts.context;
  o.suppressSecrets = suppressSecrets;
  if (st.logger) {
    auto secrets = st.logger->sharedSecrets();
    // Text holds a secret exactly when redacting it changes it.
    o.holdsSecret = [secrets](std::string_view t) { return secrets->redact(t) != t; };
    o.redact = [secrets](std::string_view t) { return secrets->redact(t); };
  }
  auto changes = diff::compareManifests(deployed, upgrade, ns, o);
  if (!changes) return errors::fail(changes.error());
  out.changes = std::move(*changes);
  if (opts.print && st.logger) {
    std::string text = diff::renderText(out, opts.color);
    if (text.ends_with('\n')) text.pop_back();
    st.logger->logVerbatim(helmexec::Level::Info, text);
  }
  // Runs even when printing is off or there is no logger.
  if (opts.onRelease) opts.onRelease(out);
  return out;
}

}  // namespace state
