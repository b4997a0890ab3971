#include "helmexec/runner.h"

#include <gtest/gtest.h>

#include <thread>

#include "chan/channel.h"
#include "fs/fs.h"
#include "helmexec/forms.h"
#include "helmexec/helm.h"
#include "helmexec/test_doubles.h"
#include "proc/exit_error.h"

namespace helmexec {
namespace {

TEST(ShellRunner, RunsInDirWithMergedOutput) {
  auto dir = *fs::makeTempDir("", "runner");
  ASSERT_TRUE(fs::writeFile(dir + "/here", ""));
  ShellRunner r{dir};
  auto out = r.Execute("sh", {"-c", "ls; echo oops >&2; exit 4"});
  EXPECT_EQ(out.out, "here\noops\n");
  ASSERT_FALSE(out.status);
  EXPECT_EQ(proc::exitCodeOf(out.status.error()), 4);

  ShellRunner missing{dir + "/gone"};
  auto bad = missing.Execute("sh", {"-c", "true"});
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.status.error().message(), "chdir " + dir + "/gone: no such file or directory");
  ASSERT_TRUE(fs::removeAll(dir));
}

// Many workers fed through a channel share one executor and one logger, as the
// release workers do; every run must come back with its own output and status.
TEST(ShellRunner, ParallelExecutorRunsOverAChannel) {
  auto dir = *fs::makeTempDir("", "runner");
  const std::string fakeHelm = dir + "/helm";
  ASSERT_TRUE(fs::writeFile(fakeHelm, "#!/bin/sh\necho \"job $2\"\nexit $(($2 % 2))\n", 0755));
  testing::LogCapture log(Level::Info, dir);
  auto helm = testing::helmOn(std::make_shared<ShellRunner>(), log.logger, 2, "", fakeHelm);
  constexpr int kJobs = 64, kWorkers = 8;
  chan::Channel<int> jobs(0);
  chan::Channel<std::pair<int, errors::Status>> results(kJobs);
  chan::WaitGroup wg;
  wg.add(kWorkers);
  std::vector<std::jthread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      while (auto j = jobs.receive()) {
        auto st = helm->run(deleteForm(helm->dialect(), std::to_string(*j), "", false));
        results.send({*j, st});
      }
      wg.done();
    });
  }
  for (int j = 0; j < kJobs; ++j) jobs.send(j);
  jobs.close();
  wg.wait();
  results.close();
  int seen = 0;
  while (auto r = results.receive()) {
    ++seen;
    EXPECT_EQ(r->second.has_value(), r->first % 2 == 0) << r->first;
    if (!r->second) {
      EXPECT_EQ(r->second.error().message(), "exit status 1");
    }
  }
  EXPECT_EQ(seen, kJobs);
  // Every message arrived whole: each job's output line is followed by write's empty line.
  std::string text = log.text();
  for (int j = 0; j < kJobs; ++j) {
    EXPECT_NE(text.find("\njob " + std::to_string(j) + "\n\n"), std::string::npos) << j;
    EXPECT_NE(text.find("Deleting " + std::to_string(j) + "\n"), std::string::npos) << j;
  }
  ASSERT_TRUE(fs::removeAll(dir));
}

}  // namespace
}  // namespace helmexec
