#include "app/terminate_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "fs/file.h"
#include "fs/live_temps.h"
#include "fs/temp.h"
#include "proc/run.h"

namespace {

using namespace std::chrono_literals;

// An abort nobody foresaw still takes the temporary files, a decrypted copy
// being written and the running children with it.
TEST(TerminateHandler, AnUnforeseenAbortLeavesNothingBehind) {
  // Forked, not run afresh, so both sides know the directory; made outside
  // the record of temporary files, so the abort leaves it to the test.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string dir = fs::tempDir() + "/qd-terminate-testXXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string pidFile = dir + "/child.pid";
  EXPECT_EXIT(
      {
        app::installTerminateHandler();
        auto values = fs::createTemp(dir, "values");
        fs::liveTemps().expect(dir + "/secrets.yaml.dec");
        (void)fs::writeFile(dir + "/secrets.yaml.dec", "token: x\n");
        std::thread([&] {
          proc::run("sh", {"-c", "echo $$ > " + pidFile + "; exec sleep 30"});
        }).detach();
        while (!fs::pathExists(pidFile)) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(50ms);  // the pid is written before the exec
        std::thread([] { throw std::runtime_error("unforeseen"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT),
      "quaydeck: terminate called after an exception: unforeseen");
  // The child had SIGTERM; give it a moment to end.
  auto pid = fs::readFile(pidFile);
  ASSERT_TRUE(pid);
  auto running = [&] {
    auto stat = fs::readFile("/proc/" + std::to_string(std::stoi(*pid)) + "/stat");
    return stat && stat->find(") Z ") == std::string::npos;
  };
  for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(running());
  ASSERT_TRUE(fs::remove(pidFile));
  EXPECT_EQ(*fs::readDirNames(dir), std::vector<std::string>{});
  ASSERT_TRUE(fs::removeAll(dir));
}

}  // namespace
