#include "proc/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "chan/blocking.h"
#include "chan/thread.h"
#include "fs/error.h"
#include "fs/file.h"
#include "fs/private_file.h"
#include "proc/children.h"
#include "proc/exit_error.h"
#include "proc/look_path.h"

extern char** environ;

namespace proc {

namespace {

// A pipe whose ends close themselves; both ends close-on-exec and >= 3, so
// that dup2 onto 0..2 in the child always clears close-on-exec.
struct Pipe {
  int rd = -1, wr = -1;
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (rd >= 0) ::close(rd);
    rd = -1;
  }
  void closeWrite() {
    if (wr >= 0) ::close(wr);
    wr = -1;
  }
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    rd = lift(fds[0]);
    wr = lift(fds[1]);
    return rd >= 0 && wr >= 0;
  }
  static int lift(int fd) {
    if (fd >= 3) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
  }
};

// posix_spawn's attribute and file-action objects, destroyed on every way out.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The signals a child gets back at their default disposition: all but the
// two that cannot be caught, and SIGHUP when ignored.
sigset_t defaultedSignals() {
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // glibc keeps its two internal signals (32, 33) out of sigfillset and sets
  // them to SIG_IGN in the spawn helper, which exec would pass on; naming them
  // in the default set makes the helper reset them instead.
  for (int sig : {32, 33}) {
    constexpr size_t bits = 8 * sizeof(all.__val[0]);
    all.__val[(sig - 1) / bits] |= 1UL << ((sig - 1) % bits);
  }
  // The tool handles SIGHUP only when it was not ignored at its start, so an
  // ignored one was arranged by whoever started us (nohup): Helm must
  // survive the hangup as the tool does.
  struct sigaction hup {};
  if (::sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler == SIG_IGN) sigdelset(&all, SIGHUP);
  return all;
}

// Where the child's standard streams come from: a descriptor, or -1 for /dev/null.
struct ChildIo {
  int in = -1, out = -1, err = -1;
  const char* dir = nullptr;
  const std::vector<int>* inherit = nullptr;  // private files its arguments name, kept open
  char* const* env = environ;
};

errors::Error startError(const std::string& path, int err) {
  return errors::New("fork/exec " + path + ": " + fs::errnoText(err));
}

errors::Result<pid_t> posixSpawn(const std::string& path, char* const* argv, const ChildIo& io) {
  SpawnSetup s;
  sigset_t none, defaulted = defaultedSignals();
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &defaulted);
  posix_spawnattr_setpgroup(&s.attr, 0);
  posix_spawnattr_setflags(&s.attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  if (io.in >= 0)
    posix_spawn_file_actions_adddup2(&s.actions, io.in, 0);
  else
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&s.actions, io.out, 1);
  if (io.err >= 0)
    posix_spawn_file_actions_adddup2(&s.actions, io.err, 2);
  else
    posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
  if (io.dir) posix_spawn_file_actions_addchdir_np(&s.actions, io.dir);
  // A descriptor duplicated onto itself loses close-on-exec in the child only.
  if (io.inherit)
    for (int fd : *io.inherit) posix_spawn_file_actions_adddup2(&s.actions, fd, fd);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), &s.actions, &s.attr, argv, io.env);
  if (rc != 0) return errors::fail(startError(path, rc));
  return pid;
}

// In the forked child: tells the parent why the start failed and ends.
[[noreturn]] void failChild(int report) {
  int e = errno;
  (void)!::write(report, &e, sizeof e);
  ::_exit(127);
}

// In the forked child: only async-signal-safe calls, no allocation.
[[noreturn]] void execChild(const char* path, char* const* argv, const ChildIo& io, mode_t mask,
                            const sigset_t& defaulted, int report) {
  auto fail = [report] { failChild(report); };
  ::setpgid(0, 0);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&defaulted, sig) == 1) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int in = io.in >= 0 ? io.in : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int err = io.err >= 0 ? io.err : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(io.out, 1) < 0 || ::dup2(err, 2) < 0) fail();
  if (io.dir && ::chdir(io.dir) != 0) fail();
  if (io.inherit)
    for (int fd : *io.inherit)
      if (::fcntl(fd, F_SETFD, 0) != 0) fail();
  ::umask(mask);
  ::execve(path, argv, io.env);
  failChild(report);
}

// posix_spawn cannot set a umask, so a child that needs one is forked; the
// mask then changes in the child only.
errors::Result<pid_t> forkExec(const std::string& path, char* const* argv, const ChildIo& io,
                               mode_t mask) {
  Pipe report;
  if (!report.open()) return errors::fail(startError(path, errno));
  const sigset_t defaulted = defaultedSignals();
  pid_t pid = ::fork();
  if (pid < 0) return errors::fail(startError(path, errno));
  if (pid == 0) execChild(path.c_str(), argv, io, mask, defaulted, report.wr);
  ::setpgid(pid, pid);  // also here, so a stop right after the start finds the group
  report.closeWrite();
  int childErr = 0;
  ssize_t n;
  while ((n = ::read(report.rd, &childErr, sizeof childErr)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return pid;  // closed on exec: the program runs
  int wstatus;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return errors::fail(startError(path, childErr));
}

// Feeds input to the child's stdin and closes it. SIGPIPE is blocked on this
// thread so that a child that stops reading yields EPIPE instead of ending us;
// the pending signal is consumed before the thread ends.
std::optional<errors::Error> feed(int fd, const std::string& input) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  std::optional<errors::Error> err;
  if (!fs::writeAll(fd, input)) {
    int e = errno;
    if (e == EPIPE) {
      timespec zero{0, 0};
      sigtimedwait(&pipeSet, nullptr, &zero);
    }
    err = fs::pathError("write", "|1", e);
  }
  ::close(fd);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return err;
}

std::string drain(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Both of a child's streams, each into its own capture, until both close.
void drainSplit(int outFd, int errFd, std::string& out, std::string& err) {
  char buf[65536];
  pollfd p[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&out, &err};
  for (int open = 2; open > 0;) {
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        p[i].fd = -1;
        --open;
        continue;
      }
      into[i]->append(buf, static_cast<size_t>(n));
    }
  }
}

using Clock = std::chrono::steady_clock;

// How long a start that failed for lack of processes is retried while other
// children run (each end frees one), before the failure stands.
constexpr std::chrono::seconds kStartRetryFor{10};
// With no child of ours running, the processes allowed are held by threads:
// a pool's helpers, which end once told (chan::shortOfProcesses), or other
// processes of the user. Tried again this often, for this long.
constexpr std::chrono::milliseconds kAlonePause{10};
constexpr std::chrono::seconds kAloneRetryFor{2};

bool lackOfProcesses(const errors::Error& e) {
  return e.message().ends_with(": " + fs::errnoText(EAGAIN));
}

// Milliseconds left until deadline, for poll; 0 once it has passed.
int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : left > 60000 ? 60000 : static_cast<int>(left);
}

errors::Error cutError(std::string msg) { return errors::WithKind<CutShort>(std::move(msg)); }

std::string secondsText(std::chrono::milliseconds d) {
  auto ms = d.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + "s" : std::to_string(ms) + "ms";
}

// drain with the bounds of opts: returns the error of a child cut short (whose
// group has then been killed), nothing when it ended on its own in time. The
// end is awaited without reaping, so the id stays the child's until waitFor.
std::optional<errors::Error> drainBounded(int fd, pid_t pid, const Options& opts,
                                          std::string& out) {
  const auto deadline = opts.timeout ? Clock::now() + *opts.timeout : Clock::time_point::max();
  auto cut = [&](std::string msg) {
    ::kill(-pid, SIGKILL);
    return cutError(std::move(msg));
  };
  auto late = [&] { return cut("no answer within " + secondsText(*opts.timeout)); };
  char buf[65536];
  for (bool open = true; open;) {
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, opts.timeout ? msLeft(deadline) : -1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      if (Clock::now() >= deadline) return late();
      continue;
    }
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      open = false;
      continue;
    }
    size_t take = static_cast<size_t>(got);
    if (opts.maxOutput && out.size() + take > opts.maxOutput) {
      out.append(buf, opts.maxOutput - out.size());
      return cut("printed more than " + std::to_string(opts.maxOutput) + " bytes");
    }
    out.append(buf, take);
  }
  // The output is closed; the child may still run, though most are ending
  // already: look again soon, then less and less often.
  for (auto pause = std::chrono::microseconds(50); opts.timeout;
       pause = std::min(pause * 2, std::chrono::microseconds(10000))) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (info.si_pid == pid) break;
    if (Clock::now() >= deadline) return late();
    std::this_thread::sleep_for(std::min<std::chrono::microseconds>(
        pause, std::chrono::milliseconds(msLeft(deadline) + 1)));
  }
  return std::nullopt;
}

errors::Status waitFor(pid_t pid) {
  int wstatus = 0;
  if (detail::waitAndReap(pid, wstatus) < 0)
    return errors::fail(errors::New("wait: " + fs::errnoText(errno)));
  return fromWaitStatus(wstatus);
}

std::vector<char*> argvOf(const std::string& command, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(command.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The inherited environment with `set` (NAME=VALUE each) in place of the
// entries of those names; points into environ and `set`, which must outlive it.
std::vector<char*> environmentWith(const std::vector<std::string>& set) {
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const std::string_view name = nameOf(*e);
    if (std::none_of(set.begin(), set.end(), [&](const auto& s) { return nameOf(s) == name; }))
      envp.push_back(*e);
  }
  for (const auto& s : set) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);
  return envp;
}

// Starts the thread that feeds the child's stdin before the child exists, so
// that a thread which cannot be had fails the call with nothing started.
// Runs `attempt` (a child's or a thread's start) until it succeeds, fails
// for another reason than lack of processes, or the wait for room is over.
// Under a process limit a start fails while our other children hold the
// processes it allows: one of them ending makes room, so wait for that; and
// the pools are told to stop growing and give their helpers' room back.
template <class Attempt>
auto withRoom(const Attempt& attempt) -> decltype(attempt()) {
  const auto giveUp = Clock::now() + kStartRetryFor;
  constexpr auto kNever = Clock::time_point::max();
  auto alone = kNever;  // since when no child of ours runs
  uint64_t seen = detail::reapCount();
  auto got = attempt();
  while (!got && lackOfProcesses(got.error())) {
    chan::shortOfProcesses();
    const auto now = Clock::now();
    if (now >= giveUp) break;
    if (detail::awaitAnEnd(seen, std::chrono::milliseconds(200))) {
      alone = kNever;
    } else {
      if (alone == kNever) alone = now;
      if (now - alone >= kAloneRetryFor) break;
      std::this_thread::sleep_for(kAlonePause);
    }
    seen = detail::reapCount();
    got = attempt();
  }
  return got;
}

errors::Result<std::jthread> startFeeder(const std::string& command, Pipe& in,
                                         const std::string& input,
                                         std::optional<errors::Error>& result) {
  int fd = in.wr;
  auto t = chan::startThread([&result, fd, &input] { result = feed(fd, input); });
  if (!t)
    return errors::fail(
        errors::Errorf("cannot start a thread to feed the input of {}: {}", command, t.error()));
  in.wr = -1;  // the feeder closes it
  return t;
}

}  // namespace

Outcome run(const std::string& command, const std::vector<std::string>& args, const Options& opts) {
  Outcome res;
  auto path = lookPath(command);
  if (!path) {
    res.status = errors::fail(path.error());
    return res;
  }
  if (!opts.dir.empty()) {
    if (auto st = fs::stat(opts.dir); !st) {
      res.status = errors::fail(
          fs::pathError("chdir", opts.dir, errors::errorAs<fs::PathError>(st.error())->err));
      return res;
    }
  }
  Pipe out, in, err;
  const bool split = opts.capture == Capture::Split;
  if (!out.open() || (opts.input && !in.open()) || (split && !err.open())) {
    res.status = errors::fail(errors::New("pipe: " + fs::errnoText(errno)));
    return res;
  }
  std::jthread feeder;
  if (opts.input) {
    auto t = withRoom([&] { return startFeeder(command, in, *opts.input, res.inputError); });
    if (!t) {
      res.status = errors::fail(t.error());
      return res;
    }
    feeder = std::move(*t);
  }
  ChildIo io{.in = opts.input ? in.rd : -1,
             .out = out.wr,
             .err = opts.capture == Capture::Merged ? out.wr
                    : split                         ? err.wr
                                                    : -1,
             .dir = opts.dir.empty() ? nullptr : opts.dir.c_str()};
  const std::vector<int> inherit = fs::descriptorsNamedIn(args);
  if (!inherit.empty()) io.inherit = &inherit;
  auto argv = argvOf(command, args);
  std::vector<char*> envp;
  if (!opts.env.empty()) {
    envp = environmentWith(opts.env);
    io.env = envp.data();
  }
  auto start = [&] {
    detail::StartGuard guard;  // a stop waits for the start and then sees the child
    auto p = opts.umask ? forkExec(*path, argv.data(), io, *opts.umask)
                        : posixSpawn(*path, argv.data(), io);
    if (p) guard.started(*p);
    return p;
  };
  auto pid = withRoom(start);
  if (pid) detail::observeStart(*pid);
  out.closeWrite();  // only the child may hold the write end, or we never see EOF
  err.closeWrite();
  in.closeRead();  // a feeder of a child that never started sees a broken pipe
  if (!pid) {
    if (feeder.joinable()) feeder.join();
    res.inputError.reset();
    res.status = errors::fail(pid.error());
    return res;
  }
  // Entered once the child runs, not before the start: a start held for good
  // by a shutdown must not have the pool start threads that it holds too.
  chan::Blocking waiting;
  if (split) {
    drainSplit(out.rd, err.rd, res.output, res.errOutput);
    res.status = waitFor(*pid);
  } else if (!opts.timeout && !opts.maxOutput) {
    res.output = drain(out.rd);
    res.status = waitFor(*pid);
  } else {
    auto cut = drainBounded(out.rd, *pid, opts, res.output);
    res.status = waitFor(*pid);
    if (cut) res.status = errors::fail(std::move(*cut));
  }
  if (feeder.joinable()) feeder.join();
  return res;
}

}  // namespace proc
