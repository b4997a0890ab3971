#include "proc/run.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "chan/blocking.h"
#include "fs/file.h"
#include "fs/private_file.h"
#include "fs/temp.h"
#include "proc/exit_error.h"

namespace {

// The two ways a child is started: posix_spawn, and fork for a child with a mask of its own.
const std::optional<mode_t> kStartPaths[] = {std::nullopt, 077};

proc::Outcome sh(const std::string& script, const proc::Options& opts = {}) {
  return proc::run("sh", {"-c", script}, opts);
}

TEST(Run, MergedCaptureKeepsWriteOrder) {
  auto r = sh("echo out1; echo err1 >&2; printf out2; echo err2 >&2; echo out3");
  ASSERT_TRUE(r.status) << r.status.error().message();
  EXPECT_EQ(r.output, "out1\nerr1\nout2err2\nout3\n");
}

TEST(Run, StdoutOnlyDiscardsStderr) {
  proc::Options o;
  o.capture = proc::Capture::StdoutOnly;
  auto r = sh("echo out; echo err >&2", o);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.output, "out\n");
}

TEST(Run, SplitCaptureKeepsTheStreamsApart) {
  proc::Options o;
  o.capture = proc::Capture::Split;
  // Large enough on both streams to fill either pipe while the other waits.
  auto r =
      sh("head -c 200000 /dev/zero | tr '\\0' o; head -c 200000 /dev/zero | tr '\\0' e >&2; "
         "echo; echo tail >&2",
         o);
  ASSERT_TRUE(r.status) << r.status.error().message();
  EXPECT_EQ(r.output, std::string(200000, 'o') + "\n");
  EXPECT_EQ(r.errOutput, std::string(200000, 'e') + "tail\n");
}

// A private file reaches exactly the children whose arguments name it, on
// both ways of starting one, and reads from the start every time.
TEST(Run, PrivateFilesReachOnlyTheChildrenThatNameThem) {
  auto path = fs::makePrivateFile("secret", "token: s3cret\n");
  ASSERT_TRUE(path) << path.error().message();
  const std::string fd = path->substr(std::string("/dev/fd/").size());
  for (auto mask : kStartPaths) {
    proc::Options o;
    o.umask = mask;
    auto twice = proc::run("sh", {"-c", "cat \"$1\"; cat \"$1\"", "sh", *path}, o);
    ASSERT_TRUE(twice.status) << twice.status.error().message();
    EXPECT_EQ(twice.output, "token: s3cret\ntoken: s3cret\n");
    auto assigned = proc::run("sh", {"-c", "cat \"${1#*=}\"", "sh", "--values=" + *path}, o);
    EXPECT_EQ(assigned.output, "token: s3cret\n");
    auto other = sh("test -e /dev/fd/" + fd + " && echo open || echo closed", o);
    EXPECT_EQ(other.output, "closed\n") << "a child that is not handed it";
  }
}

TEST(Run, LargeOutputOnBothStreamsDoesNotDeadlock) {
  auto r = sh("head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2; echo end");
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.output.size(), 6000004u);
  EXPECT_EQ(r.output.substr(r.output.size() - 4), "end\n");
}

TEST(Run, ExitStatusAndSignals) {
  const struct {
    std::string script, msg;
    int code;
    bool signaled;
    int signo;
  } cases[] = {
      {"echo partial; exit 3", "exit status 3", 3, false, 0},
      {"exit 1", "exit status 1", 1, false, 0},
      {"echo partial; kill -INT $$", "signal: interrupt", -1, true, SIGINT},
      {"kill -KILL $$", "signal: killed", -1, true, SIGKILL},
      {"kill -TERM $$", "signal: terminated", -1, true, SIGTERM},
  };
  for (const auto& c : cases) {
    auto r = sh(c.script);
    ASSERT_FALSE(r.status) << c.script;
    EXPECT_EQ(r.status.error().message(), c.msg);
    const auto* e = errors::errorAs<proc::ExitError>(r.status.error());
    ASSERT_NE(e, nullptr) << c.script;
    EXPECT_EQ(e->exitCode, c.code);
    EXPECT_EQ(e->signaled, c.signaled);
    EXPECT_EQ(e->signal, c.signo);
    EXPECT_EQ(proc::exitCodeOf(r.status.error()), c.code);
    EXPECT_EQ(r.output, c.script.starts_with("echo partial") ? "partial\n" : "")
        << "output is kept on failure";
  }
}

TEST(Run, StartFailuresArePlainErrorsWithoutOutput) {
  auto tmp = *fs::makeTempDir("", "runtest");
  ASSERT_TRUE(fs::writeFile(tmp + "/noexec", "#!/bin/sh\necho hi\n", 0644));
  const struct {
    std::string command, dir, msg;
  } cases[] = {
      {"no-such-program-qd", "",
       "exec: \"no-such-program-qd\": executable file not found in $PATH"},
      {"sh", "/no/such/dir", "chdir /no/such/dir: no such file or directory"},
      {"/no/such/prog", "", "fork/exec /no/such/prog: no such file or directory"},
      {tmp + "/noexec", "", "fork/exec " + tmp + "/noexec: permission denied"},
  };
  for (const auto& c : cases) {
    for (auto mask : kStartPaths) {
      proc::Options o;
      o.dir = c.dir;
      o.umask = mask;
      auto r = proc::run(c.command, {"-c", "echo never"}, o);
      ASSERT_FALSE(r.status) << c.command;
      EXPECT_EQ(r.status.error().message(), c.msg);
      EXPECT_EQ(errors::errorAs<proc::ExitError>(r.status.error()), nullptr);
      EXPECT_EQ(r.output, "");
    }
  }
  ASSERT_TRUE(fs::removeAll(tmp));
}

TEST(Run, UmaskAndProcessGroupAreTheChildsOwn) {
  const mode_t ours = ::umask(022);
  for (auto mask : kStartPaths) {
    proc::Options o;
    o.umask = mask;
    // pid, then the process group (the fifth field of its stat line), then the mask
    auto r = sh("echo $$ $(cut -d' ' -f5 /proc/$$/stat) $(umask)", o);
    ASSERT_TRUE(r.status);
    std::istringstream in(r.output);
    std::string pid, group, childMask;
    in >> pid >> group >> childMask;
    EXPECT_EQ(pid, group) << "the child leads a process group of its own";
    EXPECT_EQ(childMask, mask ? "0077" : "0022");
    EXPECT_EQ(::umask(022), 022) << "the tool's own mask is untouched";
  }
  ::umask(ours);
}

TEST(Run, WorkingDirectoryAndSeparateArguments) {
  auto tmp = *fs::makeTempDir("", "runtest");
  proc::Options o;
  o.dir = tmp;
  // Each argument arrives whole: no word splitting, no globbing, no expansion.
  auto r =
      proc::run("sh", {"-c", "pwd -P; printf '[%s]' \"$@\"", "sh", "a b", "*", "$HOME", ""}, o);
  ASSERT_TRUE(r.status);
  char* real = ::realpath(tmp.c_str(), nullptr);
  EXPECT_EQ(r.output, std::string(real) + "\n[a b][*][$HOME][]");
  free(real);
  ASSERT_TRUE(fs::removeAll(tmp));
}

TEST(Run, EnvironmentEntriesReplaceOrJoinTheInheritedOnes) {
  ASSERT_EQ(::setenv("QD_RUN_TEST_KEPT", "kept", 1), 0);
  ASSERT_EQ(::setenv("QD_RUN_TEST_SET", "inherited", 1), 0);
  for (auto mask : kStartPaths) {
    proc::Options o;
    o.umask = mask;
    o.env = {"QD_RUN_TEST_SET=given=with=signs", "QD_RUN_TEST_NEW="};
    auto r = sh("env | grep '^QD_RUN_TEST_' | sort", o);
    ASSERT_TRUE(r.status);
    EXPECT_EQ(r.output,
              "QD_RUN_TEST_KEPT=kept\nQD_RUN_TEST_NEW=\nQD_RUN_TEST_SET=given=with=signs\n");
    // The tool's own environment is untouched, and a run without entries inherits it whole.
    proc::Options inherit;
    inherit.umask = mask;
    auto plain = sh("echo $QD_RUN_TEST_SET", inherit);
    EXPECT_EQ(plain.output, "inherited\n");
  }
  ::unsetenv("QD_RUN_TEST_KEPT");
  ::unsetenv("QD_RUN_TEST_SET");
}

TEST(Run, InputThroughPipe) {
  proc::Options o;
  o.input = std::string(4 << 20, 'y') + "end";
  for (auto mask : kStartPaths) {
    o.umask = mask;
    auto r = proc::run("cat", {}, o);  // reads and writes at once: needs the feeder thread
    ASSERT_TRUE(r.status);
    EXPECT_EQ(r.output, *o.input);
    EXPECT_FALSE(r.inputError);
  }
  o.umask.reset();

  auto none = proc::run("cat", {});
  ASSERT_TRUE(none.status);
  EXPECT_EQ(none.output, "") << "stdin is /dev/null by default";

  // A child that never reads: the feeder sees a broken pipe, the run still completes.
  auto ignored = proc::run("true", {}, o);
  EXPECT_TRUE(ignored.status);
  ASSERT_TRUE(ignored.inputError);
  EXPECT_EQ(ignored.inputError->message(), "write |1: broken pipe");
}

// The "SigBlk:" and "SigIgn:" lines of a child's /proc/self/status, without
// signals 32 and 33: the C library keeps those for itself, no program can
// change their disposition, and an ancestor of the test run may ignore them.
std::string signalState(const std::string& status) {
  std::string out;
  size_t at = 0;
  while (at < status.size()) {
    size_t end = status.find('\n', at);
    if (end == std::string::npos) end = status.size();
    std::string line = status.substr(at, end - at);
    at = end + 1;
    auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    unsigned long long bits = std::stoull(line.substr(tab + 1), nullptr, 16);
    bits &= ~((1ULL << 31) | (1ULL << 32));
    out += line.substr(0, tab + 1) + std::to_string(bits) + "\n";
  }
  return out;
}

TEST(Run, ChildGetsCleanSignalState) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  auto oldHup = ::signal(SIGHUP, SIG_DFL);  // even when the tests run under nohup
  for (auto mask : kStartPaths) {
    proc::Options o;
    o.umask = mask;
    auto r = proc::run("grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, o);
    ASSERT_TRUE(r.status);
    EXPECT_EQ(signalState(r.output), "SigBlk:\t0\nSigIgn:\t0\n");
  }
  ::signal(SIGHUP, oldHup);
  ::signal(SIGPIPE, oldPipe);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Started under nohup, the tool ignores SIGHUP and so must its children; any
// other ignored signal is the tool's own business and is reset.
TEST(Run, IgnoredHangupIsPassedOn) {
  auto oldHup = ::signal(SIGHUP, SIG_IGN);
  auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  for (auto mask : kStartPaths) {
    proc::Options o;
    o.umask = mask;
    auto r = proc::run("grep", {"-E", "^SigIgn", "/proc/self/status"}, o);
    ASSERT_TRUE(r.status);
    EXPECT_EQ(signalState(r.output), "SigIgn:\t1\n");
  }
  ::signal(SIGPIPE, oldPipe);
  ::signal(SIGHUP, oldHup);
}

std::set<std::string> inheritableFds() {
  std::set<std::string> fds;
  auto names = fs::readDirNames("/proc/self/fd");
  for (const auto& n : *names) {
    int fd = std::stoi(n);
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fds.insert(n);
  }
  return fds;
}

TEST(Run, NoPipeOfAnotherRunLeaksIntoAChild) {
  std::jthread other([] { sh("sleep 1"); });  // holds pipes while the listing runs
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto allowed = inheritableFds();
  allowed.insert({"0", "1", "2"});
  for (auto mask : kStartPaths) {
    proc::Options o;
    o.umask = mask;
    auto r = sh("ls /proc/$$/fd", o);  // the shell's descriptors, listed by another process
    ASSERT_TRUE(r.status);
    std::istringstream in(r.output);
    for (std::string fd; std::getline(in, fd);)
      EXPECT_TRUE(allowed.count(fd)) << "leaked fd " << fd;
  }
}

// A pool that starts workers on demand hears of the wait for a running
// child (it starts another worker then), not of a child that never started.
TEST(Run, WaitingForAChildCountsAsBlocking) {
  struct Observer final : chan::detail::BlockingObserver {
    std::vector<std::string> events;
    void blocks() override { events.push_back("blocks"); }
    void resumes() override { events.push_back("resumes"); }
  } observer;
  chan::detail::ObservedThread observed(&observer);
  for (auto mask : kStartPaths) {
    observer.events.clear();
    proc::Options o;
    o.umask = mask;
    auto r = sh("exit 3", o);
    EXPECT_FALSE(r.status);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"blocks", "resumes"}));
    auto missing = proc::run("/nonexistent/helm", {}, o);
    EXPECT_FALSE(missing.status);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"blocks", "resumes"}));
  }
}

// Processes of group pgid that still run (zombies left for their reaper do not).
int runningInGroup(int pgid) {
  int n = 0;
  auto names = fs::readDirNames("/proc");
  for (const auto& name : names ? *names : std::vector<std::string>{}) {
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in("/proc/" + name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    int ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == pgid && state != 'Z' && state != 'X') ++n;
  }
  return n;
}

// A bounded child is killed with its whole group once it runs too long or
// prints too much; one that keeps within the bounds is not touched.
TEST(Run, BoundsCutAChildShortWithItsGroup) {
  using namespace std::chrono_literals;
  const struct {
    std::string script, msg, output;
  } cases[] = {
      {"echo early; sleep 30", "no answer within 1s", "early\n"},
      // Output closed, still running; and a grandchild holding the output open.
      {"exec >&-; sleep 30", "no answer within 1s", ""},
      {"sleep 30 & echo parent", "no answer within 1s", "parent\n"},
      {"head -c 100000 /dev/zero; sleep 30", "printed more than 1000 bytes",
       std::string(1000, '\0')},
      {"printf ok; exit 4", "exit status 4", "ok"},
      {"printf %01000d 0", "", std::string(1000, '0')},
  };
  auto tmp = *fs::makeTempDir("", "runtest");
  for (auto mask : kStartPaths) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.script);
      proc::Options o;
      o.umask = mask;
      // Cases that must complete get room for a loaded machine; the others are
      // cut after a second whatever the load.
      o.timeout = c.msg.starts_with("no answer") ? 1000ms : 10000ms;
      o.maxOutput = 1000;
      o.dir = tmp;
      auto t0 = std::chrono::steady_clock::now();
      std::remove((tmp + "/pidfile").c_str());
      auto r = sh("echo $$ > pidfile; " + c.script, o);
      EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
      EXPECT_EQ(r.output, c.output);
      if (c.msg.empty()) {
        EXPECT_TRUE(r.status);
        continue;
      }
      ASSERT_FALSE(r.status);
      EXPECT_EQ(r.status.error().message(), c.msg);
      EXPECT_EQ(errors::errorAs<proc::CutShort>(r.status.error()) != nullptr,
                c.msg.starts_with("no answer") || c.msg.starts_with("printed"));
      // Nothing of the group is left running.
      // A shell cut before it wrote its pid started nothing that could survive.
      std::string pid;
      std::ifstream(tmp + "/pidfile") >> pid;
      if (pid.empty()) continue;
      for (int i = 0; i < 1000 && runningInGroup(std::stoi(pid)) > 0; ++i)
        std::this_thread::sleep_for(10ms);
      EXPECT_EQ(runningInGroup(std::stoi(pid)), 0) << "group " << pid << " survives";
    }
  }
  ASSERT_TRUE(fs::removeAll(tmp));
}

}  // namespace
