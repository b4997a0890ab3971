#include "proc/run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "fs/error.h"
#include "fs/file.h"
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

void resetSignals(posix_spawnattr_t& attr) {
  sigset_t none, all;
  sigemptyset(&none);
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
  // The tool never handles SIGHUP, so an ignored one was arranged by whoever
  // started us (nohup): Helm must survive the hangup as the tool does.
  struct sigaction hup {};
  if (::sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler == SIG_IGN) sigdelset(&all, SIGHUP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

errors::Error startError(const std::string& path, int err) {
  return errors::New("fork/exec " + path + ": " + fs::errnoText(err));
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

errors::Status waitFor(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return errors::fail(errors::New("wait: " + fs::errnoText(errno)));
  }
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
      res.status = errors::fail(fs::pathError("chdir", opts.dir, errors::errorAs<fs::PathError>(st.error())->err));
      return res;
    }
  }
  Pipe out, in;
  if (!out.open() || (opts.input && !in.open())) {
    res.status = errors::fail(errors::New("pipe: " + fs::errnoText(errno)));
    return res;
  }
  SpawnSetup s;
  resetSignals(s.attr);
  if (opts.input) posix_spawn_file_actions_adddup2(&s.actions, in.rd, 0);
  else posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&s.actions, out.wr, 1);
  if (opts.capture == Capture::Merged) posix_spawn_file_actions_adddup2(&s.actions, out.wr, 2);
  else posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
  if (!opts.dir.empty()) posix_spawn_file_actions_addchdir_np(&s.actions, opts.dir.c_str());

  pid_t pid = 0;
  auto argv = argvOf(command, args);
  int rc = ::posix_spawn(&pid, path->c_str(), &s.actions, &s.attr, argv.data(), environ);
  if (rc != 0) {
    res.status = errors::fail(startError(*path, rc));
    return res;
  }
  out.closeWrite();  // only the child may hold the write end, or we never see EOF
  in.closeRead();
  std::jthread feeder;
  if (opts.input) {
    int fd = in.wr;
    in.wr = -1;  // the feeder closes it
    feeder = std::jthread([&res, fd, &input = *opts.input] { res.inputError = feed(fd, input); });
  }
  res.output = drain(out.rd);
  res.status = waitFor(pid);
  if (feeder.joinable()) feeder.join();
  return res;
}

}  // namespace proc
