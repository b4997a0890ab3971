// diff: repositories, chart dependencies, prepare hooks, then a diff per release.
#include "ops/diff.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/diff_engine.h"
#include "cmd/sync_steps.h"
#include "fs/error.h"
#include "helmexec/logger.h"
#include "value/format.h"

namespace cmd {

namespace {

struct DiffOptions {
  ReleaseOptions run;
  bool syncRepos, detailedExitCode, suppressSecrets;
  DiffEngineOptions engine;
  std::shared_ptr<DiffDocument> doc;  ///< --output json: what the built-in engine compared
};

errors::Errors diffAction(const DiffOptions& o, model::HelmState& st, helmexec::Helm& helm,
                          app::Context& ctx) {
  if (!o.run.skipDeps && o.syncRepos && st.logger)
    st.logger->warn(
        "--sync-repos has been removed and `quaydeck diff` updates repositories by default. "
        "Provide `--skip-repo-update` to opt-out.");
  if (auto errs = depsAndPrepareHooks(o.run.skipDeps, st, helm, ctx, "diff"); !errs.empty())
    return errs;
  auto engine = chooseDiffEngine(o.engine, st, helm, o.doc);
  if (!engine) return {engine.error()};
  auto errs = executeDiffCommand(o.run, st, helm, o.detailedExitCode, o.suppressSecrets,
                                 /*cleanupHooks=*/true, nullptr, *engine ? &**engine : nullptr)
                  .second;
  // With --detailed-exitcode, exit status 2 means changes, not a failure.
  return o.detailedExitCode ? state::changesFound(std::move(errs)) : errs;
}

// Runs `visit` with standard output kept for the JSON document alone: what the
// run writes there meanwhile (log, "err: " lines) goes to standard error.
// The document is printed afterwards, whatever the outcome.
errors::Status withJsonDocument(std::shared_ptr<DiffDocument>& doc,
                                const std::function<errors::Status()>& visit) {
  const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    return toCliError(errors::fail(errors::Errorf("--output json: {}", fs::errnoText(errno))));
  doc = std::make_shared<DiffDocument>();
  auto st = visit();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  helmexec::writeStdout(doc->json());
  return st;
}

}  // namespace

cli::Command diffCommand() {
  return command(
      "diff", "diff releases from state file against env (helm diff)",
      {argsFlag(), valuesFlag(), cli::BoolFlag("sync-repos", "", "DEPRECATED"), skipDepsFlag(),
       cli::BoolFlag("detailed-exitcode", "", "return a non-zero exit code when there are changes"),
       cli::BoolFlag("suppress-secrets", "",
                     "suppress secrets in the output. highly recommended to specify on CI/CD "
                     "use-cases"),
       concurrencyFlag(), includeNeedsFlag(),
       cli::StringFlag("output", "",
                       "print the changes as `FORMAT`: json (one document, builtin engine)"),
       diffEngineFlag(), contextFlag()},
      [](cli::Context& c) {
        DiffOptions o{ReleaseOptions::of(c),       c.Bool("sync-repos"),
                      c.Bool("detailed-exitcode"), c.Bool("suppress-secrets"),
                      DiffEngineOptions::of(c),    nullptr};
        const std::string output = c.String("output");
        auto visit = [&c, &o] {
          return findAndIterateOverDesiredStatesUsingFlags(
              c, [o](model::HelmState& st, helmexec::Helm& helm, app::Context& ctx) {
                return diffAction(o, st, helm, ctx);
              });
        };
        if (output.empty()) return visit();
        if (output != "json")
          return toCliError(errors::fail(
              errors::Errorf("--output: unknown format {} (want json)", value::quote(output))));
        return withJsonDocument(o.doc, visit);
      });
}

}  // namespace cmd
