#include "proc/children.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace proc {

namespace {

struct Registry {
  std::mutex mu;
  std::condition_variable ended;
  std::set<pid_t> live;  // started and not yet reaped, so each id is still ours
  bool stopping = false;
};

// Never destroyed: a stop may run while static destructors do.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

[[noreturn]] void blockForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void signalGroups(const std::set<pid_t>& pids, int sig) {
  for (pid_t pid : pids)
    if (::kill(-pid, sig) != 0) ::kill(pid, sig);  // not a group leader yet: the child itself
}

}  // namespace

namespace detail {

StartGuard::StartGuard() {
  Registry& r = registry();
  r.mu.lock();
  if (r.stopping) {
    r.mu.unlock();
    blockForever();
  }
}

StartGuard::~StartGuard() { registry().mu.unlock(); }

void StartGuard::started(pid_t pid) { registry().live.insert(pid); }

int waitAndReap(pid_t pid, int& wstatus) {
  // Wait without reaping: until the reap below, under the lock, the id
  // cannot be reused, so a stop never signals a stranger.
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0)
    if (errno != EINTR) break;
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  if (r.stopping) ::kill(-pid, SIGKILL);  // whatever the child left in its group
  int rc;
  while ((rc = ::waitpid(pid, &wstatus, 0)) < 0 && errno == EINTR) {
  }
  int err = errno;
  r.live.erase(pid);
  r.ended.notify_all();
  if (r.stopping) {
    lock.unlock();
    blockForever();
  }
  errno = err;
  return rc;
}

}  // namespace detail

int stopChildren(int sig, std::chrono::milliseconds grace) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  r.stopping = true;
  signalGroups(r.live, sig);
  if (!r.ended.wait_for(lock, grace, [&] { return r.live.empty(); })) {
    signalGroups(r.live, SIGKILL);
    r.ended.wait_for(lock, std::chrono::seconds(2), [&] { return r.live.empty(); });
  }
  return static_cast<int>(r.live.size());
}

void signalChildren(int sig) {
  Registry& r = registry();
  std::unique_lock lock(r.mu, std::defer_lock);
  // Polled, for a holder may be stuck; about a second at most.
  for (int tries = 0; !lock.try_lock(); ++tries) {
    if (tries == 1000) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  signalGroups(r.live, sig);
}

}  // namespace proc
