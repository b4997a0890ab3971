/*
 * Turns an executor's callbacks for a Helm invocation into entries of the run report. started
 * marks the release operation as running, childStarted announces the process, and finished ends
 * the child, files the run and then closes the operation with an action and a status. The verb
 * from doing decides whether a run counts as a release operation; other runs are just filed,
 * except that a failed fetch marks its release as failed. actionOf and helmErrorLines supply the
 * words for the result.
 */
#include "report/helm_run_recorder.h"

#include <string_view>
#include <utility>
#include <vector>

namespace report {

namespace {

using helmexec::Purpose;

// The child of the invocation this thread runs (0: none): each run starts
// and finishes on one thread.
thread_local int childPid = 0;

// The progress line's verb while the operation runs; null for a run that is
// no release operation of its own.
const char* doing(Purpose p) {
  // A purpose given a verb here needs a case in actionOf as well, or finished would report the
  // operation with an empty action.
  switch (p) {
    case Purpose::Upgrade:
      return "upgrading";
    case Purpose::Delete:
      return "deleting";
    case Purpose::Status:
      return "checking";
    case Purpose::Diff:
    case Purpose::Manifest:
    case Purpose::DryRun:
      return "diffing";
    case Purpose::Template:
      return "rendering";
    case Purpose::Lint:
      return "linting";
    case Purpose::Test:
      return "testing";
    case Purpose::Rollback:
      return "rolling back";
    default:
      return nullptr;
  }
}

class recorder final : public helmexec::Observer {
 public:
  recorder(std::shared_ptr<RunReport> report, helmexec::SecretsPtr secrets)
      : report_(std::move(report)), secrets_(std::move(secrets)) {}

  std::chrono::steady_clock::time_point started(const helmexec::Invocation& inv) override {
    if (const char* verb = doing(inv.purpose); verb && !inv.release.empty())
      report_->started(inv.release, verb);
    // finished subtracts its start argument from this same clock, so the time has to come from the
    // report and not from the system.
    return report_->clock().steady();
  }

  void childStarted(const helmexec::Invocation& inv, const std::vector<std::string>& shown, int pid,
                    std::chrono::steady_clock::time_point start) override {
    // The zeros hold the places of exit status and duration, which are not known until finished
    // builds the full record.
    report_->runStarted(inv.release, pid, HelmRun{shown, 0, 0}, start);
    childPid = pid;
  }

  void finished(const helmexec::Invocation& inv, const std::vector<std::string>& shown,
                const helmexec::Outcome& outcome,
                std::chrono::steady_clock::time_point start) override {
    // Zero means that no child was announced, so there is nothing to end. The exchange clears the
    // pid, or a later run on this thread that starts no child would end this one again.
    if (childPid) report_->runEnded(std::exchange(childPid, 0));
    HelmRun run{shown, helmexec::exitStatusOf(outcome.status),
                std::chrono::duration<double>(report_->clock().steady() - start).count()};
    report_->helmRun(inv.release, std::move(run));
    // A run without a release is filed above and has no operation to close.
    if (inv.release.empty()) return;
    if (doing(inv.purpose)) {
      // An answer (no such release before a deletion, changes found) is an
      // outcome, not a failure.
      const bool fine = helmexec::answered(inv, outcome.status);
      // An answer is passed on as success: a diff that found changes arrives as "changed" with an
      // empty status.
      report_->finished(inv.release, actionOf(inv, outcome),
                        fine ? errors::Status{} : withHelmsWords(outcome));
    } else if (inv.purpose == Purpose::Fetch && !outcome.status) {
      // A fetch has no verb and so was never started as an operation; its failure is attached to
      // the release directly.
      report_->releaseFailed(inv.release, outcome.status.error().message());
    }
  }

 private:
  // "exit status 1" says little: Helm's own last error line says why.
  errors::Status withHelmsWords(const helmexec::Outcome& outcome) const {
    if (outcome.status) return outcome.status;
    std::string said = helmErrorLines(outcome.out);
    if (said.empty()) return outcome.status;
    // Helm's output is masked before it enters the error, because that error goes to the report.
    said = secrets_ ? secrets_->redact(said) : helmexec::maskUrlPasswords(said);
    return errors::fail(errors::withLine(outcome.status.error(), said));
  }

  std::shared_ptr<RunReport> report_;
  helmexec::SecretsPtr secrets_;
};

}  // namespace

// Names the operation, not its success: a failed deletion still gives "deleted", and the status
// passed beside it tells the failure.
std::string actionOf(const helmexec::Invocation& inv, const helmexec::Outcome& outcome) {
  const bool answer = helmexec::answered(inv, outcome.status);
  switch (inv.purpose) {
    case Purpose::Upgrade:
      // Helm says so when `upgrade --install` finds nothing to upgrade.
      return outcome.out.find("does not exist. Installing it now.") != std::string::npos
                 ? "installed"
                 : "upgraded";
    case Purpose::Delete:
      return "deleted";
    case Purpose::Status:
      return answer ? "absent" : "found";
    case Purpose::Diff:
      // Without declared answers the exit status cannot tell a change from none, so the neutral
      // word is used.
      if (inv.answers.empty()) return "diffed";
      return answer ? "changed" : "unchanged";
    case Purpose::Template:
      return "rendered";
    case Purpose::Lint:
      return "linted";
    case Purpose::Test:
      return "passed";
    case Purpose::Rollback:
      return "rolled back";
    case Purpose::Manifest:
    case Purpose::DryRun:
      return "diffed";
    default:
      return "";
  }
}

std::shared_ptr<helmexec::Observer> helmRunRecorder(std::shared_ptr<RunReport> report,
                                                    helmexec::SecretsPtr secrets) {
  return std::make_shared<recorder>(std::move(report), std::move(secrets));
}

std::string helmErrorLines(std::string_view out) {
  constexpr size_t kMaxLines = 5;
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    // A last line without a newline ends at the text's end; start then moves past the size and the
    // loop stops.
    if (end == std::string_view::npos) end = out.size();
    std::string_view line = out.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  if (lines.empty()) return {};
  size_t from = lines.size() - 1;
  // The decrement sits in the condition so that the unsigned index stops at 0 without wrapping.
  // The search runs backwards to find the last "Error:" line; if there is none, from stays at the
  // last line.
  for (size_t i = lines.size(); i-- > 0;)
    if (lines[i].starts_with("Error:")) {
      from = i;
      break;
    }
  std::string said;
  for (size_t i = from; i < lines.size() && i < from + kMaxLines; ++i)
    said += (said.empty() ? "" : "\n") + std::string(lines[i]);
  return said;
}

}  // namespace report
