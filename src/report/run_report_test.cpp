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

// A sys_days value is midnight UTC, so the hours, minutes and seconds added here are the very ones
// the start time must show.
const std::chrono::sys_seconds kStart =
    std::chrono::sys_days{std::chrono::year(2026) / 12 / 21} + 16h + 37min + 3s;

// A Helm run that takes `takes` on the clock.
class SlowRunner : public helmexec::Runner {
 public:
  SlowRunner(std::shared_ptr<host::FixedClock> c, std::chrono::milliseconds t)
      : clock(std::move(c)), takes(t) {}
  // Time passes only by moving the shared clock, so the durations come out exact and the test does
  // not wait.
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
  // This quarter second passes before the release starts, so it counts for the run but not for the
  // release: 0.25 + 1.25 + 2 = 3.5 seconds in all, and 1.25 for the release.
  clock->advance(250ms);
  helmexec::ProcessExecutor exec("helm", nullptr, std::make_shared<SlowRunner>(clock, 1250ms),
                                 helmRunRecorder(rep));
  (void)exec.run(helmexec::upgradeForm({}, {"web", "c", "", {}}, {}));
  clock->advance(2s);

  const std::string json = rep->json(0);
  EXPECT_NE(json.find("\"startTime\": \"2026-12-21T16:37:03Z\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"durationSeconds\": 3.5"), std::string::npos) << json;   // the run
  EXPECT_NE(json.find("\"durationSeconds\": 1.25"), std::string::npos) << json;  // web and its run
  // The runner prints nothing, so a successful upgrade without Helm's "does not exist" text is
  // taken as an upgrade, not an installation.
  EXPECT_NE(json.find("\"action\": \"upgraded\""), std::string::npos) << json;
}

// What the report calls each release operation, from the invocation and how it ended.
TEST(HelmRunRecorder, ActionOfEachOperation) {
  using namespace helmexec;
  const Dialect d;
  const ReleaseForm f{"web", "c", "", {}};
  // Builds the failure a process with the given exit status leaves behind, so that a case can tell
  // 1 from 2.
  auto exit = [](int code) {
    return errors::fail(errors::WithKind<proc::ExitError>("exit status", code, false, 0));
  };
  // The same exit status reads differently by invocation. For a status query, 1 means "absent"
  // only when the form's last argument is true; for a diff, 2 means "changed" only with the option
  // that is set to true here, and plain "diffed" without it.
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
  // The arguments are printed on a mismatch, because the cases have no names of their own.
  for (const auto& c : cases)
    EXPECT_EQ(actionOf(c.inv, c.outcome), c.action)
        << fmt::format("{}", fmt::join(c.inv.args, " "));
}

// The text starts at the last line beginning with "Error:", or at the last line with words when
// there is none. Trailing blank lines and carriage returns go, while the indentation of
// continuation lines stays. The final case has seven lines and keeps five.
TEST(HelmErrorLines, FromTheLastErrorLineOn) {
  struct Case {
    std::string out, want;
  } cases[] = {
      {"", ""},
      {"\n\n", ""},
      {"Release \"a\" does not exist.\nError: UPGRADE FAILED: parse error at (a/t.yaml:9)\n",
       "Error: UPGRADE FAILED: parse error at (a/t.yaml:9)"},
      {"Error: first\nmore\nError: second\n  line two\r\n\n", "Error: second\n  line two"},
      {"no error line, just the end\nlast words\n", "last words"},
      {"Error: x\n1\n2\n3\n4\n5\n6\n", "Error: x\n1\n2\n3\n4"},  // a few lines at most
  };
  for (const Case& c : cases) EXPECT_EQ(helmErrorLines(c.out), c.want) << c.out;
}

// A runner whose every run fails with exit status 1 after printing `out`.
class FailingRunner : public helmexec::Runner {
 public:
  explicit FailingRunner(std::string o) : out(std::move(o)) {}
  helmexec::Output Execute(const std::string&, const std::vector<std::string>&) override {
    // Output and error are returned together, since the recorder takes Helm's words from the
    // output and the status from the error.
    return {out, errors::fail(errors::WithKind<proc::ExitError>("exit status 1", 1, false, 0))};
  }
  std::string out;
};

// Follows one failure from the runner's output into both texts: the exit status comes first, then
// Helm's error lines, with the registered secret replaced by asterisks.
TEST(RunReport, AFailedReleaseCarriesHelmsWordsMasked) {
  auto rep = std::make_shared<RunReport>();
  Options shown;
  shown.summary = true;
  rep->configure(shown);
  rep->enterStateFile("quaydeck.yaml");
  ReleaseRow row;
  row.name = "web";
  rep->selected(row);
  auto secrets = std::make_shared<helmexec::Secrets>();
  secrets->add("hunter2-secret");
  helmexec::ProcessExecutor exec(
      "helm", nullptr,
      std::make_shared<FailingRunner>("Error: UPGRADE FAILED: bad value hunter2-secret\n"),
      helmRunRecorder(rep, secrets));
  (void)exec.run(helmexec::upgradeForm({}, {"web", "c", "", {}}, {}));
  // Both texts are taken before runFailed is called below, so they show the release's error alone.
  const std::string json = rep->json(1), summary = rep->summary(1);
  // In JSON the line break is the two characters \n inside the string; in the summary it is a real
  // one, with the next line indented by two blanks.
  EXPECT_NE(json.find("\"error\": \"exit status 1\\nError: UPGRADE FAILED: bad value ********\""),
            std::string::npos)
      << json;
  EXPECT_NE(summary.find("exit code 1\nweb: exit status 1\n  Error: UPGRADE FAILED: bad value "
                         "********\n"),
            std::string::npos)
      << summary;
  EXPECT_EQ(summary.find("hunter2"), std::string::npos) << summary;
  // A release failed: the run's own error stays out of the report.
  rep->runFailed("exit status 1");
  // Two blanks of indentation occur only at the top level of the document, so this finds the run's
  // own error and not the release's, which is nested deeper.
  EXPECT_EQ(rep->json(1).find("\n  \"error\""), std::string::npos) << rep->json(1);
}

TEST(RunReport, ARunFailingBeforeAnyReleaseCarriesItsError) {
  RunReport rep;
  rep.enterStateFile("quaydeck.yaml");
  ReleaseRow row;
  row.name = "web";
  rep.selected(row);
  // Each release has an "error" key even when it is empty, so the check looks for the start of the
  // message and not for the key.
  EXPECT_EQ(rep.json(0).find("\"error\": \"failed"), std::string::npos);
  rep.runFailed("failed to read quaydeck.yaml: reading document at index 1: yaml: line 1");
  EXPECT_NE(
      rep.json(1).find(
          "\"error\": \"failed to read quaydeck.yaml: reading document at index 1: yaml: line 1\""),
      std::string::npos)
      << rep.json(1);
}

// The cluster of each release shows only when some release names one, and
// the colour stays on the action, wherever its column is.
TEST(RunReport, TheContextColumnOnlyWhenAReleaseNamesOne) {
  // Both variants run the same steps, so the only difference between their outputs is the named
  // cluster.
  for (bool named : {false, true}) {
    RunReport rep;
    Options shown;
    shown.summary = shown.color = true;
    rep.configure(shown);
    rep.enterStateFile("quaydeck.yaml");
    ReleaseRow web, api;
    web.name = "web";
    api.name = "api";
    if (named) {
      web.kubeContext = "east";
      // A kubeconfig alone does not bring up the column. It is the context of web that does, and
      // api then shows "-" there.
      api.kubeconfig = "/k/west";
    }
    rep.selected(web);
    rep.selected(api);
    rep.started("web", "upgrading");
    // Only web gets an action; api stays "skipped", which has no colour.
    rep.finished("web", "upgraded", {});
    const std::string summary = rep.summary(0), json = rep.json(0);
    const std::string head = summary.substr(0, summary.find('\n'));
    EXPECT_EQ(head.find("KUBECONTEXT") != std::string::npos, named) << summary;
    // The colour code must stand directly before the action. With the extra column ACTION moves
    // from index 4 to 5, so a fixed index would colour the chart instead.
    EXPECT_NE(summary.find("\x1b[33mupgraded"), std::string::npos) << summary;
    if (named) {
      EXPECT_LT(head.find("NAMESPACE"), head.find("KUBECONTEXT"));
      EXPECT_LT(head.find("KUBECONTEXT"), head.find("CHART"));
      EXPECT_NE(summary.find("east"), std::string::npos) << summary;
    }
    EXPECT_EQ(json.find("\"kubeContext\": \"east\"") != std::string::npos, named) << json;
    EXPECT_EQ(json.find("\"kubeconfig\": \"/k/west\"") != std::string::npos, named) << json;
    // A release without a context must leave the key out altogether, not write it empty.
    EXPECT_EQ(json.find("\"kubeContext\": \"\""), std::string::npos) << json;
  }
}

}  // namespace
}  // namespace report
