// From the parser context to the application driver, and back to an exit code.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <type_traits>

#include "app/errors.h"
#include "cli/exit_error.h"
#include "cmd/child_exit.h"
#include "cmd/cmd.h"
#include "cmd/repository_home.h"
#include "fs/path.h"
#include "helmexec/runner.h"
#include "ops/diff.h"
#include "ops/state_run.h"
#include "plan/plan.h"
#include "report/helm_run_recorder.h"
#include "selection/needs.h"
#include "shard/shard.h"

namespace cmd {

namespace {}  // namespace

// Working directory at the time of the first call, kept for the rest of the process, so later
// directory changes do not alter it. Empty when it cannot be read.
const std::string& startDirectory() {
  static const std::string dir = [] {
    auto wd = fs::getwd();
    return wd ? *wd : std::string();
  }();
  return dir;
}

// Path of the state file as shown to the user: relative to the start directory when the file lies
// below it, absolute otherwise. With a start of /work, /work/apps/a.yaml becomes apps/a.yaml.
std::string shownStateFile(const model::HelmState& st) {
  std::string full = fs::isAbs(st.FilePath) ? st.FilePath : fs::join({st.basePath, st.FilePath});
  const std::string& start = startDirectory();
  // The slash is part of the prefix so that /work does not match /work2/a.yaml; the extra 1 in
  // substr drops that same slash.
  if (!start.empty() && full.starts_with(start + "/")) return full.substr(start.size() + 1);
  return full;
}

// Null unless the metadata holds a non-null report that is active, so callers need a single null
// test to know whether to report.
std::shared_ptr<report::RunReport> reportOf(const cli::Context& c) {
  auto& md = c.Metadata();
  auto it = md.find("report");
  if (it == md.end()) return nullptr;
  // The pointer form of any_cast yields null for an entry of another type instead of throwing.
  const auto* p = std::any_cast<std::shared_ptr<report::RunReport>>(&it->second);
  return p && *p && (*p)->active() ? *p : nullptr;
}

namespace {

// Same lookup as reportOf, without an active check. A missing entry or one of another type gives a
// null logger.
helmexec::LoggerPtr loggerOf(const cli::Context& c) {
  auto& md = c.Metadata();
  auto it = md.find("logger");
  if (it == md.end()) return nullptr;
  const auto* p = std::any_cast<helmexec::LoggerPtr>(&it->second);
  return p ? *p : nullptr;
}

// The --helm-binary program. A relative path with a slash names a file below
// the directory the tool was started in; it is made absolute here, before the
// traversal enters the state files' directories. A bare name is left to the
// search path.
std::string helmBinaryOption(const cli::Context& c) {
  std::string bin = c.GlobalString("helm-binary");
  // For example, bin/helm goes on to be resolved, while helm and /opt/helm are returned as they
  // are.
  if (bin.empty() || bin.front() == '/' || bin.find('/') == std::string::npos) return bin;
  auto resolved = fs::abs(bin);
  // If the path cannot be made absolute, the text given by the user is used.
  return resolved ? *resolved : bin;
}

// Tells the run report which releases of the state were selected, and
// afterwards which of them failed before or outside a Helm operation.
void reportSelected(report::RunReport& rep, const model::HelmState& st) {
  rep.enterStateFile(shownStateFile(st));
  for (const auto& r : st.Releases) {
    report::ReleaseRow row;
    row.name = r.Name;
    row.ns = state::releaseNamespace(st, r);
    row.chart = r.Chart;
    row.version = r.Version;
    row.installed = !r.Installed.has_value() || *r.Installed;
    row.labels = r.Labels;
    row.kubeContext = r.KubeContext;
    row.kubeconfig = r.Kubeconfig;
    rep.selected(std::move(row));
  }
}

void reportFailures(report::RunReport& rep, const errors::Errors& errs) {
  for (const auto& e : errs) {
    if (const auto* re = errors::errorAs<state::ReleaseError>(e))
      rep.releaseFailed(re->release.Name, e.message());
    else if (const auto* s = errors::errorAs<state::SkippedRelease>(e))
      rep.skipped(s->release, s->reason());
  }
}

// Wraps one error in whichever result shape the traversal expects: a plain error list, or a pair
// whose flag is false and whose second part is the list.
template <class Result>
Result failedWith(errors::Error e) {
  if constexpr (std::is_same_v<Result, errors::Errors>)
    return {std::move(e)};
  else
    return {false, {std::move(e)}};
}

// The action as the traversal calls it, with the state file's Helm opened
// first: in auto mode its version is asked before anything else runs (a
// program that cannot tell fails the state file once, not every release).
template <class Result, class Fn>
auto convergeWithHelm(const cli::Context& c, app::Context& ctx, const Fn& action) {
  return [&ctx, &action, rep = reportOf(c)](model::HelmState& st,
                                            const app::OpenHelmFn& open) -> Result {
    constexpr bool filtered = std::is_same_v<Result, errors::Errors>;
    if constexpr (filtered) {
      if (rep) reportSelected(*rep, st);
    }
    auto helm = open();
    if (!helm) return failedWith<Result>(helm.error());
    Result res = action(st, **helm, ctx);
    if constexpr (filtered) {
      if (rep) reportFailures(*rep, res);
    }
    return res;
  };
}

// --helm-version, else $QUAYDECK_HELM_VERSION, else whatever the program says
// it is (today's Helm refuses Helm 2's forms; a Helm 2 answer keeps them).
errors::Result<helmexec::HelmVersionsPtr> helmVersions(const cli::Context& c) {
  std::string text = c.GlobalString("helm-version"), from = "--helm-version";
  if (text.empty()) {
    const char* env = std::getenv("QUAYDECK_HELM_VERSION");
    text = env ? env : "";
    from = "QUAYDECK_HELM_VERSION";
  }
  if (text.empty()) return std::make_shared<helmexec::HelmVersions>(helmexec::kAskHelm);
  auto v = helmexec::parseHelmVersion(text);
  if (!v) return errors::fail(errors::Errorf("{}: {}", from, v.error().message()));
  return std::make_shared<helmexec::HelmVersions>(*v);
}

// --shard, else $QUAYDECK_SHARD (empty: not set), else none.
errors::Result<std::optional<shard::Slice>> shardOption(const cli::Context& c) {
  std::string text = c.GlobalString("shard"), from = "--shard";
  if (text.empty()) {
    const char* env = std::getenv("QUAYDECK_SHARD");
    text = env ? env : "";
    from = "QUAYDECK_SHARD";
  }
  if (text.empty()) return std::optional<shard::Slice>();
  auto s = shard::parseSlice(text, from);
  if (!s) return errors::fail(s.error());
  return std::optional<shard::Slice>(*s);
}

}  // namespace

errors::Result<std::pair<app::App, std::string>> InitAppEntry(const cli::Context& c, bool reverse) {
  if (!c.Args().empty()) {
    cli::ShowAppHelp(c);
    return errors::fail(fmt::format("err: extraneous arguments: {}", fmt::join(c.Args(), ", ")));
  }
  auto versions = helmVersions(c);
  if (!versions) return errors::fail(versions.error());
  auto slice = shardOption(c);
  if (!slice) return errors::fail(slice.error());
  app::App a;
  a.Shard = *slice;
  // list runs no Helm: nothing of Helm's to keep apart.
  if (a.Shard && c.CommandName() != "list") {
    auto home = privateRepositoryHome();
    if (!home) return errors::fail(home.error());
    a.runScoped = *home;
  }
  a.KubeContext = c.GlobalString("kube-context");
  a.host.logger = loggerOf(c);
  a.host.versions = *versions;
  if (std::string bin = helmBinaryOption(c); !bin.empty()) a.host.helmBinary = bin;
  a.Reverse = reverse;
  a.Env = c.GlobalString("environment");
  if (a.Env.empty()) a.Env = "default";
  a.Namespace = c.GlobalString("namespace");
  a.Selectors = c.GlobalStringSlice("selector");
  a.IncludeNeeds = c.Bool("include-needs");
  std::shared_ptr<helmexec::Observer> observer;
  if (auto rep = reportOf(c)) {
    rep->setCommand(c.CommandName());
    if (a.Shard)
      a.onShardPlan = [rep, slice = *a.Shard](const app::ShardPlan& plan) {
        rep->setShard({slice.index, slice.count, plan.selection});
      };
    observer = report::helmRunRecorder(
        rep, a.host.logger ? a.host.logger->sharedSecrets() : helmexec::SecretsPtr());
  }
  a.host.executor = std::make_shared<helmexec::ProcessExecutor>(
      a.host.helmBinary, a.host.logger, std::make_shared<helmexec::ShellRunner>(), observer);
  return std::pair{std::move(a), c.GlobalString("file")};
}

errors::Status VisitAllDesiredStates(const cli::Context& c, const ProcessedAction& action) {
  auto entry = InitAppEntry(c, false);
  if (!entry) return errors::fail(entry.error());
  auto& [a, fileOrDir] = *entry;
  app::Context ctx;
  auto converge = convergeWithHelm<std::pair<bool, errors::Errors>>(c, ctx, action);
  if (!a.Shard) return toCliError(a.VisitDesiredStates(fileOrDir, converge));
  // A slice works on the state files that hold its releases, and only on them.
  auto plan = a.PlanShards(fileOrDir, a.Shard->count);
  if (!plan) return toCliError(errors::fail(plan.error()));
  if (a.onShardPlan) a.onShardPlan(*plan);
  std::set<std::string> files;
  for (const auto& r : plan->releases)
    if (r.slice == a.Shard->index - 1) files.insert(r.stateFile);
  if (files.empty()) {
    a.noteEmptySlice(plan->releases.size());
    return {};
  }
  return toCliError(a.VisitDesiredStates(
      fileOrDir,
      [&](model::HelmState& st, const app::OpenHelmFn& open) -> std::pair<bool, errors::Errors> {
        if (!files.contains(shownStateFile(st))) return {false, {}};
        return converge(st, open);
      }));
}

errors::Status FindAndIterateOverDesiredStatesUsingFlagsWithReverse(const cli::Context& c,
                                                                    bool reverse,
                                                                    const Action& action) {
  auto entry = InitAppEntry(c, reverse);
  if (!entry) return errors::fail(entry.error());
  auto& [a, fileOrDir] = *entry;
  app::Context ctx;
  auto converge = convergeWithHelm<errors::Errors>(c, ctx, action);
  return toCliError(a.VisitDesiredStatesWithReleasesFiltered(fileOrDir, converge));
}

errors::Status findAndIterateOverDesiredStatesUsingFlags(const cli::Context& c,
                                                         const Action& action) {
  return FindAndIterateOverDesiredStatesUsingFlagsWithReverse(c, false, action);
}

errors::Status toCliError(const errors::Status& err) {
  if (err) return {};
  const errors::Error& e = err.error();
  int code = 1;
  if (auto child = childExitCode(e)) {
    code = *child;
  } else if (const auto* shown = errors::errorAs<app::ShownError>(e)) {
    code = shown->code;
  } else if (errors::errorAs<app::NoMatchingQuaydeckError>(e)) {
    code = 2;
  } else if (const auto* d = errors::errorAs<state::DiffError>(e)) {
    code = d->Code == 0 ? 1 : d->Code;
  }
  return errors::fail(cli::NewExitError(e.message(), code));
}

}  // namespace cmd
