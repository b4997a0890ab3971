#include "report/run_report.h"

#include <gtest/gtest.h>

#include <chrono>

#include "helmexec/release_scope.h"
#include "host/clock/clock.h"
#include "report/recording_helm.h"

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
  rep->started("web", "upgrading");
  {
    helmexec::ReleaseScope scope("web");
    auto runner = recordingRunner(std::make_shared<SlowRunner>(clock, 1250ms), rep,
                                  std::make_shared<helmexec::Secrets>());
    (void)runner->Execute("helm", {"upgrade", "web"});
  }
  clock->advance(250ms);
  rep->finished("web", "upgraded", {});
  clock->advance(2s);

  const std::string json = rep->json(0);
  EXPECT_NE(json.find("\"startTime\": \"2026-12-21T16:37:03Z\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"durationSeconds\": 3.75"), std::string::npos) << json;  // the run
  EXPECT_NE(json.find("\"durationSeconds\": 1.5"), std::string::npos) << json;   // web
  EXPECT_NE(json.find("\"durationSeconds\": 1.25"), std::string::npos) << json;
}

}  // namespace
}  // namespace report
