#include "app/signal_watcher.h"

#include <fmt/format.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "chan/thread.h"
#include "fs/file.h"
#include "fs/live_temps.h"
#include "proc/children.h"

namespace app {

namespace {

// How long the children get to end on the forwarded signal before they are killed.
constexpr std::chrono::seconds kChildGrace{10};

// The signals that end a run cleanly. A hangup or quit that whoever started
// us set to be ignored (nohup, a background job) stays ignored: blocked, it
// would be queued for us instead of discarded.
sigset_t computeShutdownSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  for (int sig : {SIGHUP, SIGQUIT}) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set, sig);
  }
  return set;
}

sigset_t& shutdownSignalSet() {
  static sigset_t set = computeShutdownSignals();
  return set;
}

sigset_t shutdownSignals() { return shutdownSignalSet(); }

const char* shutdownName(int sig) {
  switch (sig) {
    case SIGINT:
      return "interrupt";
    case SIGHUP:
      return "hangup";
    case SIGQUIT:
      return "quit";
    default:
      return "terminated";
  }
}

bool anyPending(const sigset_t& pending) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    if (::sigismember(&shutdownSignalSet(), sig) == 1 && ::sigismember(&pending, sig) == 1)
      return true;
  return false;
}

// Waits up to `wait` for one of the signals (nullptr: for good); 0 on timeout.
int waitForSignal(const timespec* wait) {
  sigset_t set = shutdownSignals();
  for (;;) {
    int sig = wait ? ::sigtimedwait(&set, nullptr, wait) : ::sigwaitinfo(&set, nullptr);
    if (sig > 0) return sig;
    if (errno == EAGAIN) return 0;
    // EINTR: another signal's handler ran; keep waiting.
  }
}

// The effect the signal would have had if we never blocked it.
[[noreturn]] void defaultAction(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  std::_Exit(128 + sig);  // not reached unless the default was to ignore it
}

}  // namespace

void blockShutdownSignals() {
  shutdownSignalSet() = computeShutdownSignals();  // the dispositions we were started with
  sigset_t set = shutdownSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatcher::SignalWatcher(int out, std::function<void(int)> exit, fs::TempFiles& temps)
    : out_(out),
      exit_(exit ? std::move(exit) : [](int code) { std::_Exit(code); }),
      temps_(temps) {}

void SignalWatcher::arm() { armed_.store(true); }

void SignalWatcher::run(std::stop_token stop) {
  const timespec tick{0, 100'000'000};
  const timespec* wait = stop.stop_possible() ? &tick : nullptr;
  while (!stop.stop_requested())
    if (int sig = waitForSignal(wait); sig > 0) handle(sig);
}

void SignalWatcher::handle(int sig) {
  ending_.lock();  // released only in tests, whose exit function returns
  handleLocked(sig);
  ending_.unlock();
}

void SignalWatcher::handleLocked(int sig) {
  // No thread makes or removes a temporary file from here on, and no child
  // starts; the ones running get the signal and a grace period. Only then is
  // the sweep safe: a decryption ending now could still write its copy.
  temps_.seal();
  // Children get SIGINT or SIGTERM: a hangup is ours (they run in groups of
  // their own, away from the terminal), and a quit would make Go programs
  // such as Helm dump every goroutine's stack.
  proc::stopChildren(sig == SIGINT ? SIGINT : SIGTERM, kChildGrace);
  const int code = 128 + sig;
  std::function<void(int)> hook;
  {
    std::lock_guard lock(hookMu_);
    hook = onShutdown_;
  }
  if (!armed_.load()) {
    // Before any state is loaded the signal ends us as it would by default,
    // but what was made so far (an environment's decrypted copy) goes first,
    // and a report that was asked for is written with what is known.
    (void)temps_.removeSealed();
    if (hook) hook(code);
    defaultAction(sig);
  }
  errors::Errors errs;
  errs.emplace_back(fmt::format("Received [{}] to shutdown ", shutdownName(sig)));
  for (auto& e : temps_.removeSealed()) errs.push_back(std::move(e));
  if (hook) hook(code);
  std::fflush(stdout);
  for (const auto& e : errs) fs::writeAll(out_, fmt::format("err: {}\n", e.message()));
  exit_(code);
}

void SignalWatcher::onShutdown(std::function<void(int)> fn) {
  std::lock_guard lock(hookMu_);
  onShutdown_ = std::move(fn);
}

void SignalWatcher::beforeExit() {
  ending_.lock();  // kept: the process is ending
  sigset_t pending;
  ::sigpending(&pending);
  if (!anyPending(pending)) return;
  const timespec now{0, 0};
  if (int sig = waitForSignal(&now); sig > 0) handleLocked(sig);
}

SignalWatcher& signalWatcher() {
  static SignalWatcher* w = new SignalWatcher;
  return *w;
}

errors::Status startSignalWatcher() {
  // Made here, not in the thread: otherwise the exit path can wait on the
  // thread's first allocation (a new malloc arena) through the static's guard.
  SignalWatcher& w = signalWatcher();
  auto t = chan::startThread([&w] { w.run(std::stop_token{}); });
  if (!t)
    return errors::fail(errors::Errorf("cannot start the signal watcher thread: {}", t.error()));
  t->detach();
  return {};
}

}  // namespace app
