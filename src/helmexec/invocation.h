// A Helm command as a value: everything needed to run it, show it and judge
// its end, built by the forms (forms.h) and run by an Executor.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "helmexec/runner.h"

namespace helmexec {

using Flags = std::vector<std::string>;

/// What an invocation is for: the report names its action after it.
enum class Purpose {
  AddRepo,
  UpdateRepo,
  RegistryLogin,
  BuildDeps,
  UpdateDeps,
  Decrypt,
  Version,
  Upgrade,
  Status,
  Delete,
  Diff,
  Template,
  Lint,
  Fetch,
  Test,
  Rollback,
  Manifest,  ///< get manifest: what a release has deployed
  DryRun,    ///< upgrade --dry-run=server: what an upgrade would deploy
  History,   ///< history --max 1: the state Helm keeps a release in
};

/// Why an argument that may hold a secret is passed on as it stands.
enum class Exposure {
  OperatorArgs,    ///< the operator's own extra options (--args, the state's)
  UrlCredentials,  ///< a chart or repository location as the operator wrote it
  Helm2Password,   ///< a repository password: Helm 2 reads it from nowhere else
  Helm2Set,        ///< a --set holding a secret: Helm 2's forms stay as they were
};

struct Exposed {
  std::string arg;
  Exposure why;
  bool operator==(const Exposed&) const = default;
};

struct Invocation {
  Purpose purpose = Purpose::Version;
  /// The whole argument list after the program's name, exactly as Helm gets it.
  Flags args;
  /// The release it serves; empty for repositories, dependencies and the probe.
  std::string release = {};
  /// The info line logged before it runs; empty for none.
  std::string announce = {};
  /// Non-zero exit statuses that answer the question asked rather than fail
  /// it: 1 of a status (no such release), 2 of a detailed diff (changes).
  std::vector<int> answers = {};
  /// The child writes secrets in the clear: the files it creates are its
  /// owner's only.
  bool writesSecrets = false;
  /// Standard output is clear text (a decryption's): captured apart from
  /// standard error, never shown or kept; only standard error is shown.
  bool stdoutApart = false;
  /// Whether Helm's output is shown (at info level) when it ends.
  bool showOutput = true;
  /// The tool reads standard output (a manifest, JSON): it is captured apart
  /// from standard error and not shown; standard error is shown when the run
  /// succeeds (warnings) and is the error's message when it fails.
  bool readsOutput = false;
  /// Texts among the arguments that no log may show (a repository password).
  Flags secrets = {};
  /// Bytes written to Helm's standard input, which is closed after them (a
  /// password for `--password-stdin`); unset: standard input is /dev/null.
  /// Never logged nor reported. Runs with merged output and no bounds.
  std::optional<std::string> input = {};
  /// Arguments passed on although they may hold a secret, each kind warned
  /// of once per run when one does. Any other argument holding a registered
  /// secret stops the run before the process starts: an argument list is
  /// every user's to read (/proc/PID/cmdline).
  std::vector<Exposed> exposed = {};
  /// NAME=VALUE entries set in Helm's environment, and so in its plug-ins'
  /// (the cluster of the release: HELM_KUBECONTEXT, KUBECONFIG).
  Flags env = {};
  /// A run that must neither hang nor flood the tool: killed past these.
  std::optional<Bounds> bounds = {};
  /// Written in Helm 2's forms: a refusal of those forms gets a hint.
  bool helm2Forms = false;
  /// Options this Helm has no form for, dropped: each warned of once per run.
  std::vector<std::string> dropped = {};
};

/// What a run produced: stdout and stderr merged, and its status (an
/// ExitError for a non-zero status or a signal, a plain error when the
/// program did not start).
struct Outcome {
  std::string out;
  errors::Status status;
  std::string err = {};  ///< standard error, for an invocation with stdoutApart only
};

/// The exit status of a run: 0 for success, 128+N for a signal, -1 for none.
int exitStatusOf(const errors::Status& status);

/// Whether `status` ended with exit status `code` (not a signal, not a start failure).
bool exitedWith(const errors::Status& status, int code);

/// Whether the run ended with one of the invocation's answers.
bool answered(const Invocation& inv, const errors::Status& status);

}  // namespace helmexec
