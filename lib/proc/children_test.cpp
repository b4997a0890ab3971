#include "proc/children.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fs/file.h"
#include "fs/temp.h"
#include "proc/run.h"

namespace {

using namespace std::chrono_literals;

// Each case runs in a forked child process (a death test): a stop is for good.
class StopChildrenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    dir_ = *fs::makeTempDir("", "qd-children-test");
  }
  void TearDown() override { ASSERT_TRUE(fs::removeAll(dir_)); }

  // Runs script on a thread of its own, as a worker does; waits until it wrote `ready`.
  void startChild(const std::string& script, const std::string& ready) {
    std::thread([script] { proc::run("sh", {"-c", script}); }).detach();
    while (!fs::pathExists(ready)) std::this_thread::sleep_for(10ms);
  }
  // Running, that is: neither gone nor a zombie waiting for whoever adopted it.
  static bool alive(const std::string& pidFile) {
    auto pid = fs::readFile(pidFile);
    if (!pid) return false;
    auto stat = fs::readFile("/proc/" + std::to_string(std::stoi(*pid)) + "/stat");
    return stat && stat->find(") Z ") == std::string::npos;
  }

  std::string dir_;

  // Exits 0 when the children ended on the signal, in time, and no later start happened.
  [[noreturn]] void forwardAndStop() {
    const std::string a = dir_ + "/a";
    const std::string b = dir_ + "/b";
    // One child ends on the signal; the other's helper, in the same group, too.
    startChild("echo $$ > " + a + "; sleep 30", a);
    startChild("sleep 30 & echo $! > " + b + "; wait", b);
    const auto t0 = std::chrono::steady_clock::now();
    int left = proc::stopChildren(SIGTERM, 5s);
    const bool quick = std::chrono::steady_clock::now() - t0 < 4s;
    std::thread([this] { proc::run("touch", {dir_ + "/late"}); }).detach();
    std::this_thread::sleep_for(300ms);
    const bool late = fs::pathExists(dir_ + "/late");
    std::_Exit(left == 0 && quick && !alive(a) && !alive(b) && !late ? 0 : 1);
  }

  [[noreturn]] void killStubborn() {
    const std::string a = dir_ + "/a";
    startChild("trap '' TERM INT; echo $$ > " + a + "; sleep 30 & wait; sleep 30", a);
    const auto t0 = std::chrono::steady_clock::now();
    int left = proc::stopChildren(SIGTERM, 300ms);
    const auto took = std::chrono::steady_clock::now() - t0;
    std::_Exit(left == 0 && took >= 300ms && took < 3s && !alive(a) ? 0 : 1);
  }
};

TEST_F(StopChildrenTest, ForwardsTheSignalToEveryGroupAndStartsNoMore) {
  EXPECT_EXIT(forwardAndStop(), ::testing::ExitedWithCode(0), "");
}

TEST_F(StopChildrenTest, AChildThatIgnoresTheSignalIsKilledAfterTheGrace) {
  EXPECT_EXIT(killStubborn(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
