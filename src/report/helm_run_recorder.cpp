#include "report/helm_run_recorder.h"

namespace report {

namespace {

using helmexec::Purpose;

// The progress line's verb while the operation runs; null for a run that is
// no release operation of its own.
const char* doing(Purpose p) {
  switch (p) {
    case Purpose::Upgrade:
      return "upgrading";
    case Purpose::Delete:
      return "deleting";
    case Purpose::Status:
      return "checking";
    case Purpose::Diff:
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
  explicit recorder(std::shared_ptr<RunReport> report) : report_(std::move(report)) {}

  std::chrono::steady_clock::time_point started(const helmexec::Invocation& inv) override {
    if (const char* verb = doing(inv.purpose); verb && !inv.release.empty())
      report_->started(inv.release, verb);
    return report_->clock().steady();
  }

  void finished(const helmexec::Invocation& inv, const std::vector<std::string>& shown,
                const helmexec::Outcome& outcome,
                std::chrono::steady_clock::time_point start) override {
    HelmRun run{shown, helmexec::exitStatusOf(outcome.status),
                std::chrono::duration<double>(report_->clock().steady() - start).count()};
    report_->helmRun(inv.release, std::move(run));
    if (inv.release.empty()) return;
    if (doing(inv.purpose)) {
      // An answer (no such release before a deletion, changes found) is an
      // outcome, not a failure.
      const bool fine = helmexec::answered(inv, outcome.status);
      report_->finished(inv.release, actionOf(inv, outcome),
                        fine ? errors::Status{} : outcome.status);
    } else if (inv.purpose == Purpose::Fetch && !outcome.status) {
      report_->releaseFailed(inv.release, outcome.status.error().message());
    }
  }

 private:
  std::shared_ptr<RunReport> report_;
};

}  // namespace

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
    default:
      return "";
  }
}

std::shared_ptr<helmexec::Observer> helmRunRecorder(std::shared_ptr<RunReport> report) {
  return std::make_shared<recorder>(std::move(report));
}

}  // namespace report
