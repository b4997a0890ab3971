#include "report/run_report.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <chrono>

#include "helmexec/forms.h"
#include "host/clock/clock.h"
#include "proc/exit_error.h"
#include "report/helm_run_recorder.h"

namespace report {
namespace {

using namespace std::chrono_literals;

const std::chrono::sys_seconds kStart =
    std::chrono::sys_days{std::chrono::year(2026) / 12 / 21} + 16h + 37min + 3s;

// A Helm run that takes `takes` on the clock.
class SlowRunner : public helmexec::Runner {
 public:
  SlowRunner(std::shared_ptr<host::FixedClock> c, std::chrono::milliseconds t)
      : clock(std::move(c)), takes(t) {}
  helmexec::Output Execute(const std::string&, const std::vector<std::string>&) override {
    clock->advance(takes);
    return {};
  }
  std::shared_ptr<host::FixedClock> clock;
  std::chrono::milliseconds takes;
};

// Every time the report shows is read from its clock: the start, each
// release's duration, each Helm run's and the whole run's.
TEST(RunReport, TimesComeFromItsClock) {
  auto clock = std::make_shared<host::FixedClock>(kStart);
  auto rep = std::make_shared<RunReport>(clock);
  rep->enterStateFile("quaydeck.yaml");
  ReleaseRow row;
  row.name = "web";
  rep->selected(row);
  clock->advance(250ms);
  helmexec::ProcessExecutor exec("helm", nullptr, std::make_shared<SlowRunner>(clock, 1250ms),
                                 helmRunRecorder(rep));
  (void)exec.run(helmexec::upgradeForm({}, {"web", "c", "", {}}, {}));
  clock->advance(2s);

  const std::string json = rep->json(0);
  EXPECT_NE(json.find("\"startTime\": \"2026-12-21T16:37:03Z\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"durationSeconds\": 3.5"), std::string::npos) << json;   // the run
  EXPECT_NE(json.find("\"durationSeconds\": 1.25"), std::string::npos) << json;  // web and its run
  EXPECT_NE(json.find("\"action\": \"upgraded\""), std::string::npos) << json;
}

// What the report calls each release operation, from the invocation and how it ended.
TEST(HelmRunRecorder, ActionOfEachOperation) {
  using namespace helmexec;
  const Dialect d;
  const ReleaseForm f{"web", "c", "", {}};
  auto exit = [](int code) {
    return errors::fail(errors::WithKind<proc::ExitError>("exit status", code, false, 0));
  };
  const struct {
    Invocation inv;
    Outcome outcome;
    std::string action;
  } cases[] = {
      {upgradeForm(d, f, {}),
       {"Release \"web\" does not exist. Installing it now.\n", {}},
       "installed"},
      {upgradeForm(d, f, {}), {"Release \"web\" has been upgraded.\n", {}}, "upgraded"},
      {statusForm(d, "web", "", true), {"", exit(1)}, "absent"},
      {statusForm(d, "web", "", true), {"", {}}, "found"},
      {statusForm(d, "web", ""), {"", exit(1)}, "found"},  // a failure, marked as such
      {diffForm(d, f, {"", false, true, false}), {"", exit(2)}, "changed"},
      {diffForm(d, f, {"", false, true, false}), {"", {}}, "unchanged"},
      {diffForm(d, f, {}), {"", exit(2)}, "diffed"},
      {deleteForm(d, "web", "", true), {"", {}}, "deleted"},
      {templateForm(d, f), {"", {}}, "rendered"},
      {lintForm(d, f), {"", {}}, "linted"},
      {testForm(d, "web", "", false, 1), {"", {}}, "passed"},
      {rollbackForm(d, "web", "", {}), {"", {}}, "rolled back"},
      {decryptForm(d, "web", "/s"), {"", {}}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(actionOf(c.inv, c.outcome), c.action)
        << fmt::format("{}", fmt::join(c.inv.args, " "));
}

}  // namespace
}  // namespace report
