/*
 * Checks when a failed upgrade's error is replaced by advice on a pending release, and when Helm's
 * own error stands. A fake executor answers the history question from the case at hand and records
 * what it was asked, so each case checks the message, the kept exit status and whether Helm was
 * asked at all.
 */
#include "ops/pending.h"

#include <gtest/gtest.h>

#include "ops/scripted_helm.h"

namespace state {
namespace {

using helmexec::Outcome;
using helmexec::Purpose;
using testing::Ending;
using testing::endWith;

// Helm's history answer, as a test gives it; every other run succeeds silently.
class HistoryHelm : public helmexec::Executor {
 public:
  Outcome history;
  // The purpose of each run in order; it stays empty when upgradeError decides without asking.
  std::vector<Purpose> asked;
  Outcome run(const helmexec::Invocation& inv) override {
    asked.push_back(inv.purpose);
    return inv.purpose == Purpose::History ? history : Outcome{"", {}};
  }
};

// The known phrase sits inside a longer line, as upgradeError searches for it and does not compare
// the whole output.
const std::string kRefused =
    "Error: UPGRADE FAILED: another operation (install/upgrade/rollback) is in progress\n";

// A list of one entry, because the status is read from the first entry of a list.
std::string lastRevision(const std::string& status) {
  return R"([{"revision":3,"updated":"2027-01-05T05:00:00Z","status":")" + status +
         R"(","chart":"web-0.1.0","app_version":"","description":"Preparing upgrade"}])";
}

TEST(PendingRelease, TheErrorSaysTheStateAndTheWayOut) {
  // The message of a run that exited with 1, expected wherever the failure is passed on unchanged.
  const std::string refusedAsIs = "exit status 1";
  const struct {
    const char* name;
    int version;
    std::string helmSaid;
    Outcome history;
    std::string message;  // the release's error
    bool asksHistory;
  } cases[] = {
      {"pending upgrade: roll back",
       3,
       kRefused,
       {lastRevision("pending-upgrade"), {}},
       pendingMessage("web", "pending-upgrade"),
       true},
      {"pending rollback, Helm 4",
       4,
       kRefused,
       {lastRevision("pending-rollback"), {}},
       pendingMessage("web", "pending-rollback"),
       true},
      {"pending install: delete",
       3,
       kRefused,
       {lastRevision("pending-install"), {}},
       pendingMessage("web", "pending-install"),
       true},
      {"finished meanwhile: Helm's error",
       3,
       kRefused,
       {lastRevision("deployed"), {}},
       refusedAsIs,
       true},
      {"no answer: Helm's error", 3, kRefused, {"", endWith({Ending::Exit, 1})}, refusedAsIs, true},
      {"an answer that is no history", 3, kRefused, {"{}", {}}, refusedAsIs, true},
      {"another failure: not asked",
       3,
       "Error: UPGRADE FAILED: timed out\n",
       {lastRevision("pending-upgrade"), {}},
       refusedAsIs,
       false},
      {"Helm 2's forms: not asked",
       2,
       kRefused,
       {lastRevision("pending-upgrade"), {}},
       refusedAsIs,
       false},
  };
  // In the cases not asked, the history would answer pending-upgrade, so a needless question would
  // also change the message. The answer "{}" parses but is no list, which counts as no status.
  for (const auto& c : cases) {
    // A new executor for each case, so that `asked` starts empty.
    auto exec = std::make_shared<HistoryHelm>();
    exec->history = c.history;
    helmexec::Helm helm(exec, helmexec::Dialect{c.version, {}, ""});
    const Outcome failed{c.helmSaid, endWith({Ending::Exit, 1})};
    const errors::Error e = upgradeError(helm, "web", "prod", failed);
    EXPECT_EQ(e.message(), c.message) << c.name;
    // The new message takes over the failure's kind, so the exit status can still be read from it.
    const auto* exit = errors::errorAs<proc::ExitError>(e);
    ASSERT_NE(exit, nullptr) << c.name << ": the exit status still counts";
    EXPECT_EQ(exit->exitCode, 1) << c.name;
    EXPECT_EQ(exec->asked,
              c.asksHistory ? std::vector<Purpose>{Purpose::History} : std::vector<Purpose>{})
        << c.name;
  }
  // Spelled out in full, since the table takes its expected text from pendingMessage itself and
  // would not notice a change in wording.
  EXPECT_EQ(pendingMessage("web", "pending-upgrade"),
            "release \"web\" is pending-upgrade: an earlier operation on it did not finish, and "
            "Helm refuses another until it is resolved; run `quaydeck rollback --selector "
            "name=web`, then sync again");
  EXPECT_NE(pendingMessage("db", "pending-install")
                .find("run `quaydeck delete --purge --selector name=db`"),
            std::string::npos);
}

}  // namespace
}  // namespace state
