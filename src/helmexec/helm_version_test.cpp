/*
 * Checks how a Helm major version is settled: from an option value, from printed text, and by
 * probing a program, together with the Helm 2 hint and the once-only warnings. The parsing tests
 * are tables of plain function calls. The probe tests first count calls on a fake runner, then run
 * real shell scripts against small time and size bounds.
 */
#include "helmexec/helm_version.h"

#include <gtest/gtest.h>

#include "helmexec/executor.h"
#include "helmexec/test_doubles.h"
#include "proc/exit_error.h"
#include "value/format.h"

namespace helmexec {
namespace {

using testing::Call;
using testing::FakeRunner;
using testing::LogCapture;

TEST(HelmVersion, ParsesTheOptionValue) {
  EXPECT_EQ(parseHelmVersion("2"), 2);
  EXPECT_EQ(parseHelmVersion("3"), 3);
  EXPECT_EQ(parseHelmVersion("4"), 4);
  EXPECT_EQ(parseHelmVersion("auto"), kAskHelm);
  // The match is on the whole text and is case-sensitive, so a prefix, a full version or a capital
  // letter fails.
  for (const char* bad : {"", "5", "v3", "Auto", "3.17"}) {
    auto v = parseHelmVersion(bad);
    ASSERT_FALSE(v) << bad;
    EXPECT_EQ(v.error().message(),
              fmt::format("invalid Helm version \"{}\": expected 2, 3, 4 or auto", bad));
  }
}

TEST(HelmVersion, ReadsTheMajorVersionFromVersionShort) {
  // The first line shaped like "v" plus a digit decides. "v30.1.0" has that shape but lacks the
  // dot of "v3.", so the search ends in an error, while the warning line and the blank line are
  // passed over.
  const struct {
    std::string out;
    int want;  // 0: an error
  } cases[] = {
      {"v3.17.3+ge4da497\n", 3},
      {"v4.1.4+g05fa379\n", 4},
      {"v2.17.0+ga690bad", 2},
      {"Client: v2.16.1+gbbdfe5e\nError: could not find tiller\n", 2},
      {"\n  v3.0.0\n", 3},
      {"v5.0.0\n", 0},
      {"v30.1.0\n", 0},
      {"WARNING: Kubernetes configuration file is group-readable.\nv3.17.3\n", 3},
      {"version 3\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    auto got = majorFromVersionOutput(c.out);
    if (c.want != 0) {
      EXPECT_EQ(got, c.want) << c.out;
      continue;
    }
    ASSERT_FALSE(got) << c.out;
    EXPECT_EQ(got.error().message(),
              "cannot tell the Helm version: \"helm version --short\" printed " +
                  value::quote(c.out) + ", not v2., v3. or v4.");
  }
}

TEST(HelmVersion, HintOnlyForTheRejectedHelm2Forms) {
  const std::string hint = "this Helm rejects Helm 2 command forms; run with --helm-version auto";
  // A flag counts only when it ends its line or the output: in "--namespaces" the text "--name" is
  // followed by "s", so no hint. The duration rejection is exempt from that check, which is why
  // the quoted "300" may follow it.
  const struct {
    std::string out;
    bool hinted;
  } cases[] = {
      {"Error: unknown flag: --name\n", true},
      {"Error: unknown flag: --purge\n", true},
      {"Error: unknown flag: --cleanup", true},
      {"Flag --x has been deprecated\nError: unknown flag: --recreate-pods\n", true},
      {"Error: unknown flag: --tiller-namespace\n", true},
      {"Error: invalid argument \"300\" for \"--timeout\" flag: time: missing unit in duration "
       "\"300\"\n",
       true},
      {"Error: unknown flag: --namespaces\n", false},
      {"Error: unknown flag: --force-replace\n", false},
      {"Error: release: \"web\" not found\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(helm2FormsHint(c.out), c.hinted ? hint : "") << c.out;
}

TEST(HelmVersions, AutoAsksEachProgramOncePerRunWithoutItsServer) {
  LogCapture log(Level::Info);
  const std::vector<std::string> client{"version", "--short", "--client"},
      plain{"version", "--short"};
  // The second probe needs both a failed status and the unknown-flag text, so helm4 pairs that
  // text with wait status 256, which is exit code 1.
  auto runner = std::make_shared<FakeRunner>([&](const Call& c) {
    if (c.command == "helm2") return Output{"Client: v2.17.0+ga690bad\n", {}};
    if (c.command == "helm3") return Output{"v3.17.3+ge4da497\n", {}};
    // Helm 4 has no --client and answers without one.
    if (c.command == "helm4")
      return c.args == client ? Output{"Error: unknown flag: --client\n", proc::fromWaitStatus(256)}
                              : Output{"v4.1.4+g05fa379\n", {}};
    if (c.command == "odd") return Output{"1.0\n", {}};
    return Output{"", errors::fail("exec: \"none\": executable file not found in $PATH")};
  });
  // The run's executor of each program.
  auto exec = [&](const std::string& bin) { return ProcessExecutor(bin, log.logger, runner); };
  ProcessExecutor helm2 = exec("helm2"), helm3 = exec("helm3"), helm4 = exec("helm4"),
                  oddHelm = exec("odd"), noHelm = exec("none");
  HelmVersions v(kAskHelm);
  // The first round fills the memo; the next two must repeat the same results from it, failures
  // included.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v.forProgram("helm2", helm2), 2);
    EXPECT_EQ(v.forProgram("helm3", helm3), 3);
    EXPECT_EQ(v.forProgram("helm4", helm4), 4);
    auto odd = v.forProgram("odd", oddHelm);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().message(),
              "cannot tell the Helm version: \"odd version --short --client\" printed \"1.0\\n\", "
              "not v2., v3. or v4.");
    auto none = v.forProgram("none", noHelm);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(),
              "cannot tell the Helm version: exec: \"none\": executable file not found in $PATH");
  }
  // Five programs make six calls, because only helm4 is asked twice. Rounds two and three add
  // none.
  EXPECT_EQ(runner->calls(), (std::vector<Call>{{"helm2", client},
                                                {"helm3", client},
                                                {"helm4", client},
                                                {"helm4", plain},
                                                {"odd", client},
                                                {"none", client}}));
  // A fixed request is returned before the memo or the program is consulted, so 4 stands although
  // helm3 would report 3.
  HelmVersions fixed(4);
  EXPECT_EQ(fixed.forProgram("helm3", helm3), 4);
  EXPECT_EQ(runner->calls().size(), 6u) << "a fixed version asks nobody";
}

// Real programs through the shell runner: one that never answers or answers
// without end fails the probe in bounded time, naming the program.
TEST(HelmVersions, TheProbeIsBoundedInTimeAndSize) {
  using namespace std::chrono_literals;
  LogCapture log(Level::Info);
  auto dir = *fs::makeTempDir("", "probe");
  // The second script prints a valid version and then stalls: being cut short is tested before the
  // output is parsed, so it still fails. In the third, each line is 7 bytes, so 585 lines make
  // 4095 and the next one passes the 4096 limit.
  const struct {
    std::string script, msg;
  } cases[] = {
      {"sleep 30", "no answer within 300ms"},
      {"echo v3.1.0; exec sleep 30", "no answer within 300ms"},
      {"yes v3.1.0", "printed more than 4096 bytes"},
      {"echo v3.17.3", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::string helm = dir + "/helm";
    (void)fs::remove(helm);
    // The script is started directly as the program, hence the executable mode.
    ASSERT_TRUE(fs::writeFile(helm, "#!/bin/sh\n" + c.script + "\n", 0755));
    ProcessExecutor exec(helm, log.logger, std::make_shared<ShellRunner>());
    // Answers are kept by program path and every case reuses the same path, so a shared
    // HelmVersions would repeat the first case's failure.
    HelmVersions v(kAskHelm, Bounds{300ms, 4096});
    auto t0 = std::chrono::steady_clock::now();
    auto got = v.forProgram(helm, exec);
    // Far above the 300ms bound to tolerate a slow machine, yet below the 30 seconds of sleep, so
    // waiting for the script to finish would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    if (c.msg.empty()) {
      EXPECT_EQ(got, 3);
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              "cannot tell the Helm version: \"" + helm + " version --short --client\": " + c.msg);
  }
  (void)fs::removeAll(dir);
}

TEST(HelmVersions, EachWarningOncePerRun) {
  LogCapture log(Level::Info);
  HelmVersions v;
  v.warnOnce(*log.logger, "a");
  v.warnOnce(*log.logger, "b");
  // The repeat comes after a different text, which shows that all earlier warnings are remembered,
  // not just the latest.
  v.warnOnce(*log.logger, "a");
  EXPECT_EQ(log.text(), "a\nb\n");
}

}  // namespace
}  // namespace helmexec
