#include "app/signal_watcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fs/file.h"
#include "fs/live_temps.h"
#include "fs/path.h"
#include "fs/temp.h"

namespace {

// Every case runs in a child process (a death test): a handled signal ends
// the process and seals its temporary-file record for good. The child is
// forked, not run afresh, so that both sides know the directory, which is
// made outside the record: the sweep takes what the case made in it, and the
// test sees what is left.
class SignalWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    dir_ = fs::tempDir() + "/qd-signal-testXXXXXX";
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { ASSERT_TRUE(fs::removeAll(dir_)); }

  // Sets the process up as main does, with the "err: " lines on stderr where
  // the death test can see them.
  static app::SignalWatcher& startWatcher() {
    app::blockShutdownSignals();
    static app::SignalWatcher w(2);
    std::thread([] { w.run(std::stop_token{}); }).detach();
    return w;
  }
  std::vector<std::string> left() { return *fs::readDirNames(dir_); }

  std::string dir_;
};

TEST_F(SignalWatcherTest, BeforeAnyStateTheSignalKeepsItsDefaultEffect) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    EXPECT_EXIT(
        {
          rlimit noCore;  // SIGQUIT's default would dump one
          noCore.rlim_cur = noCore.rlim_max = 0;
          ::setrlimit(RLIMIT_CORE, &noCore);
          startWatcher();
          ::kill(::getpid(), sig);
          std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        ::testing::KilledBySignal(sig), "");
  }
}

TEST_F(SignalWatcherTest, ArmedSignalRemovesTemporaryFilesAndExits) {
  struct Case {
    int sig, code;
    const char* line;
  };
  const Case cases[] = {{SIGINT, 130, "^err: Received \\[interrupt\\] to shutdown \n$"},
                        {SIGTERM, 143, "^err: Received \\[terminated\\] to shutdown \n$"},
                        {SIGHUP, 129, "^err: Received \\[hangup\\] to shutdown \n$"},
                        {SIGQUIT, 131, "^err: Received \\[quit\\] to shutdown \n$"}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          app::SignalWatcher& w = startWatcher();
          auto f = fs::createTemp(dir_, "values");
          auto d = fs::makeTempDir(dir_, "charts");
          (void)fs::writeFile(*d + "/Chart.yaml", "name: x\n");
          auto gone = fs::createTemp(dir_, "removed");
          (void)fs::remove(gone->path());  // already removed by its owner: no error line
          w.arm();
          ::kill(::getpid(), c.sig);
          std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        ::testing::ExitedWithCode(c.code), c.line);
    EXPECT_EQ(left(), std::vector<std::string>{});
  }
}

// A file removed behind its owner's back is reported as the end of a run
// reports it; a decrypted copy that a child was writing goes quietly.
TEST_F(SignalWatcherTest, SweepReportsLostFilesAndTakesCopiesBeingWritten) {
  EXPECT_EXIT(
      {
        app::SignalWatcher& w = startWatcher();
        auto lost = fs::createTemp(dir_, "values");
        ::unlink(lost->path().c_str());
        fs::liveTemps().expect(dir_ + "/secrets.yaml.dec");
        (void)fs::writeFile(dir_ + "/secrets.yaml.dec", "token: x\n");
        fs::liveTemps().expect(dir_ + "/never-written.dec");
        w.arm();
        ::kill(::getpid(), SIGINT);
        std::this_thread::sleep_for(std::chrono::seconds(5));
      },
      ::testing::ExitedWithCode(130),
      "^err: Received \\[interrupt\\] to shutdown \n"
      "err: remove [^\n]*/values[0-9]+: no such file or directory\n$");
  EXPECT_EQ(left(), std::vector<std::string>{});
}

TEST_F(SignalWatcherTest, FilesBeingCreatedByWorkersDoNotSurvive) {
  EXPECT_EXIT(
      {
        app::SignalWatcher& w = startWatcher();
        w.arm();
        std::atomic<int> made{0};
        for (int i = 0; i < 4; ++i)
          std::thread([&] {
            for (;;) {
              auto f = fs::createTemp(dir_, "values");
              if (f) (void)f->write("replicas: 1\n");
              made.fetch_add(1);
            }
          }).detach();
        while (made.load() < 200) std::this_thread::yield();
        ::kill(::getpid(), SIGINT);
        std::this_thread::sleep_for(std::chrono::seconds(5));
      },
      ::testing::ExitedWithCode(130), "Received \\[interrupt\\]");
  EXPECT_EQ(left(), std::vector<std::string>{});
}

// A hangup that whoever started us ignored (nohup) is not ours to handle.
TEST_F(SignalWatcherTest, AnIgnoredHangupStaysIgnored) {
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        app::SignalWatcher& w = startWatcher();
        w.arm();
        ::kill(::getpid(), SIGHUP);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(5));
      },
      ::testing::ExitedWithCode(143), "^err: Received \\[terminated\\] to shutdown \n$");
}

// Asked for, a report is written even when the signal comes before any state
// file is loaded; the signal then still ends the process.
TEST_F(SignalWatcherTest, BeforeAnyStateTheShutdownHookStillRuns) {
  EXPECT_EXIT(
      {
        app::SignalWatcher& w = startWatcher();
        w.onShutdown([](int code) { fs::writeAll(2, "hook " + std::to_string(code) + "\n"); });
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(5));
      },
      ::testing::KilledBySignal(SIGTERM), "^hook 143\n$");
}

TEST_F(SignalWatcherTest, PendingSignalDecidesTheExitOfAFinishedRun) {
  EXPECT_EXIT(
      {
        app::blockShutdownSignals();
        app::SignalWatcher w(2);  // no thread waits: the signal stays pending
        auto f = fs::createTemp(dir_, "values");
        w.arm();
        ::kill(::getpid(), SIGTERM);
        w.beforeExit();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(143), "Received \\[terminated\\]");
  EXPECT_EQ(left(), std::vector<std::string>{});
}

}  // namespace
