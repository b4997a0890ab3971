/*
 * Wraps a Helm runner and a Helm interface so that a run report learns what passes through them,
 * while callers get the wrapped results unchanged. The executor opens a ReleaseScope for the
 * release and calls the inner interface; the runner files each command under the scope current on
 * its thread and leaves the output in lastOutput. SyncRelease reads that output afterwards to tell
 * an install from an upgrade. This works when the inner interface runs its commands through the
 * recording runner on the calling thread.
 */
#include "report/recording_helm.h"

#include <algorithm>
#include <string>
#include <utility>

#include "helmexec/redact.h"
#include "helmexec/release_scope.h"
#include "proc/exit_error.h"

namespace report {

namespace {

using helmexec::Flags;
using helmexec::ReleaseScope;

// The output of the thread's last Helm run: how an upgrade tells an install.
thread_local std::string lastOutput;

// Follows the shell's habit for signals: a process killed by signal 9 gives 137. An error that is
// no process exit gives -1, which sets it apart from real exit codes.
int exitStatusOf(const errors::Status& s) {
  if (s) return 0;
  const auto* exit = errors::errorAs<proc::ExitError>(s.error());
  if (!exit) return -1;
  return exit->signaled ? 128 + exit->signal : exit->exitCode;
}

// The arguments as the debug log shows them: passwords and registered secrets masked.
std::vector<std::string> maskedArgs(const helmexec::Secrets& secrets, const std::string& command,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> out{command};
  for (size_t i = 0; i < args.size(); ++i) {
    // A password can be an argument of its own or joined to its flag. For "--password", "x" the
    // second element is masked because of the one before it; index 0 has none before it, hence the
    // test.
    if (i > 0 && args[i - 1] == "--password")
      out.emplace_back(helmexec::kSecretMask);
    else if (args[i].starts_with("--password="))
      out.push_back("--password=" + std::string(helmexec::kSecretMask));
    else
      out.push_back(secrets.redact(args[i]));
  }
  return out;
}

// The four entry points differ in the inner call they make; timing, masking and filing are shared
// in timed.
class runner final : public helmexec::Runner {
 public:
  runner(helmexec::RunnerPtr inner, std::shared_ptr<RunReport> report, helmexec::SecretsPtr secrets)
      : inner_(std::move(inner)), report_(std::move(report)), secrets_(std::move(secrets)) {}

  helmexec::Output Execute(const std::string& command,
                           const std::vector<std::string>& args) override {
    return timed(command, args, [&] { return inner_->Execute(command, args); });
  }
  helmexec::Output ExecuteOwnerOnly(const std::string& command,
                                    const std::vector<std::string>& args) override {
    return timed(command, args, [&] { return inner_->ExecuteOwnerOnly(command, args); });
  }
  helmexec::Output ExecuteBounded(const std::string& command, const std::vector<std::string>& args,
                                  const helmexec::Bounds& bounds) override {
    return timed(command, args, [&] { return inner_->ExecuteBounded(command, args, bounds); });
  }
  helmexec::Output ExecuteStdoutApart(const std::string& command,
                                      const std::vector<std::string>& args) override {
    // Its standard output is clear text: not kept as the thread's last output.
    auto out = timed(command, args, [&] { return inner_->ExecuteStdoutApart(command, args); });
    // Must follow timed, which has just stored the output.
    lastOutput.clear();
    return out;
  }

 private:
  // Files the run whether it succeeded or failed. secrets_ is dereferenced here, so it must not be
  // null; recordingRunner sees to that.
  template <class Run>
  helmexec::Output timed(const std::string& command, const std::vector<std::string>& args,
                         Run run) {
    auto t0 = report_->clock().steady();
    helmexec::Output out = run();
    HelmRun rec{maskedArgs(*secrets_, command, args), exitStatusOf(out.status),
                std::chrono::duration<double>(report_->clock().steady() - t0).count()};
    // The scope is how the runner learns the release, since its own interface takes nothing but a
    // command and arguments.
    report_->helmRun(ReleaseScope::current(), std::move(rec));
    // Overwritten by each run, so after an operation of several commands it holds the output of
    // the last one.
    lastOutput = out.out;
    return out;
  }

  helmexec::RunnerPtr inner_;
  std::shared_ptr<RunReport> report_;
  helmexec::SecretsPtr secrets_;
};

// Compares whole elements, so a flag written with "=value" does not match its bare name.
bool hasFlag(const Flags& flags, std::string_view f) {
  return std::find(flags.begin(), flags.end(), f) != flags.end();
}

// True for an ordinary exit with this code. A process ended by a signal never matches, and neither
// does an error that is no process exit.
bool exitedWith(const errors::Status& s, int code) {
  if (s) return false;
  const auto* exit = errors::errorAs<proc::ExitError>(s.error());
  return exit && !exit->signaled && exit->exitCode == code;
}

// Calls about repositories, dependencies, decryption and settings are passed straight on, as they
// are no operation on a release. Those about a release go through operation, apart from Fetch.
class executor final : public helmexec::Interface {
 public:
  executor(helmexec::InterfacePtr inner, std::shared_ptr<RunReport> report)
      : inner_(std::move(inner)), report_(std::move(report)) {}

  errors::Status AddRepo(const std::string& name, const std::string& repository,
                         const std::string& certfile, const std::string& keyfile,
                         const std::string& username, const std::string& password) override {
    return inner_->AddRepo(name, repository, certfile, keyfile, username, password);
  }
  errors::Status UpdateRepo() override { return inner_->UpdateRepo(); }
  errors::Status BuildDeps(const std::string& chart) override { return inner_->BuildDeps(chart); }
  errors::Status UpdateDeps(const std::string& chart) override { return inner_->UpdateDeps(chart); }
  errors::Result<std::string> DecryptSecret(const std::string& name) override {
    return inner_->DecryptSecret(name);
  }
  void SetExtraArgs(const Flags& args) override { inner_->SetExtraArgs(args); }
  void SetHelmBinary(const std::string& bin) override { inner_->SetHelmBinary(bin); }
  errors::Result<int> HelmVersion() override { return inner_->HelmVersion(); }
  void WarnOnce(const std::string& msg) override { inner_->WarnOnce(msg); }

  errors::Status SyncRelease(const std::string& name, const std::string& chart,
                             const Flags& flags) override {
    return operation(name, "upgrading", [&] {
      auto s = inner_->SyncRelease(name, chart, flags);
      // Has to be read right after the inner call, before another command on this thread replaces
      // it. A failed upgrade is still named here; the status beside the action carries the
      // failure.
      bool fresh = lastOutput.find("does not exist. Installing it now.") != std::string::npos;
      return std::pair{s, std::string(fresh ? "installed" : "upgraded")};
    });
  }
  errors::Status DeleteRelease(const std::string& name, const std::string& ns,
                               const Flags& flags) override {
    return operation(name, "deleting", [&] {
      return std::pair{inner_->DeleteRelease(name, ns, flags), std::string("deleted")};
    });
  }
  errors::Status ReleaseStatus(const std::string& name, const std::string& ns) override {
    return operation(
        name, "checking",
        [&] {
          auto s = inner_->ReleaseStatus(name, ns);
          // Before a sync deletes a release, Helm's "not found" means there is
          // nothing to do, not a failure of the release.
          if (report_->command() != "status" && exitedWith(s, 1))
            return std::pair{s, std::string("absent")};
          return std::pair{s, std::string("found")};
        },
        /*absentIsFine=*/report_->command() != "status");
  }
  errors::Status DiffRelease(const std::string& name, const std::string& chart,
                             const Flags& flags) override {
    // Exit code 2 means "changes found" just when this flag asked for it; without it, 2 remains a
    // failure and the action is the neutral "diffed".
    const bool detailed = hasFlag(flags, "--detailed-exitcode");
    return operation(
        name, "diffing",
        [&] {
          auto s = inner_->DiffRelease(name, chart, flags);
          if (detailed && exitedWith(s, 2)) return std::pair{s, std::string("changed")};
          return std::pair{s, std::string(detailed ? "unchanged" : "diffed")};
        },
        false, /*changedIsFine=*/detailed);
  }
  errors::Status TemplateRelease(const std::string& name, const std::string& chart,
                                 const Flags& flags) override {
    return operation(name, "rendering", [&] {
      return std::pair{inner_->TemplateRelease(name, chart, flags), std::string("rendered")};
    });
  }
  errors::Status Lint(const std::string& chart, const Flags& flags) override {
    // Lint is given a chart and no release name, so the release is the one whose scope the calling
    // thread already has open.
    return operation(ReleaseScope::current(), "linting", [&] {
      return std::pair{inner_->Lint(chart, flags), std::string("linted")};
    });
  }
  errors::Status TestRelease(const std::string& name, const std::string& ns,
                             const Flags& flags) override {
    return operation(name, "testing", [&] {
      return std::pair{inner_->TestRelease(name, ns, flags), std::string("passed")};
    });
  }
  errors::Status Fetch(const std::string& chart, const Flags& flags) override {
    auto s = inner_->Fetch(chart, flags);
    // A download is a step towards some other operation, so success leaves no trace as an action.
    // A failure is put on the release in scope, if there is one.
    if (!s && !ReleaseScope::current().empty())
      report_->releaseFailed(ReleaseScope::current(), s.error().message());
    return s;
  }

 private:
  // Runs `op` for `release` with the release as the thread's scope; `op`
  // returns the status and the action it stands for. Helm's "not found"
  // before a deletion and a diff's "changes found" are outcomes, not failures.
  template <class Op>
  errors::Status operation(const std::string& release, const char* doing, Op op,
                           bool absentIsFine = false, bool changedIsFine = false) {
    // Lives until the return, so commands run inside op are filed under this release.
    ReleaseScope scope(release);
    report_->started(release, doing);
    auto [status, action] = op();
    // Each exit code counts as fine just for the caller that asked for it; a deletion that exits
    // with 1 stays a failure.
    bool fine = (absentIsFine && exitedWith(status, 1)) || (changedIsFine && exitedWith(status, 2));
    report_->finished(release, action, fine ? errors::Status{} : status);
    // The caller gets the original status even where the report was told of success, so it can
    // still act on "absent" or "changed".
    return status;
  }

  helmexec::InterfacePtr inner_;
  std::shared_ptr<RunReport> report_;
};

}  // namespace

helmexec::RunnerPtr recordingRunner(helmexec::RunnerPtr inner, std::shared_ptr<RunReport> report,
                                    helmexec::SecretsPtr secrets) {
  // An empty set of secrets stands in for null, so the runner can mask arguments without testing;
  // passwords given by flag are masked even then.
  if (!secrets) secrets = std::make_shared<helmexec::Secrets>();
  return std::make_shared<runner>(std::move(inner), std::move(report), std::move(secrets));
}

helmexec::InterfacePtr recordingHelm(helmexec::InterfacePtr inner,
                                     std::shared_ptr<RunReport> report) {
  return std::make_shared<executor>(std::move(inner), std::move(report));
}

}  // namespace report
