#include "proc/children.h"

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

namespace proc {

namespace {

// Starts and reaps share `mu`, so many run at once (a spawn takes a while and
// must not queue the others behind it); a stop holds it alone, so it sees
// every child that started and none is reaped while it signals. `liveMu`
// orders the shared holders' changes of `live`.
struct Registry {
  std::shared_mutex mu;
  std::mutex liveMu;
  std::condition_variable_any ended;
  std::set<pid_t> live;                // started and not yet reaped, so each id is still ours
  std::map<pid_t, int> stoppedStatus;  // wait statuses of the children reaped during a stop
  uint64_t reaped = 0;                 // under liveMu
  std::condition_variable_any reapedOne;
  bool stopping = false;  // written under mu held alone
  // Set before a stop asks for mu: new starts keep off it, so a stream of
  // them cannot hold a stop out.
  std::atomic<bool> stopAsked{false};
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
  if (r.stopAsked.load()) blockForever();
  r.mu.lock_shared();
  if (r.stopping) {
    r.mu.unlock_shared();
    blockForever();
  }
}

StartGuard::~StartGuard() { registry().mu.unlock_shared(); }

void StartGuard::started(pid_t pid) {
  Registry& r = registry();
  std::lock_guard lock(r.liveMu);
  r.live.insert(pid);
}

int waitAndReap(pid_t pid, int& wstatus) {
  // Wait without reaping: until the reap below, under the shared lock, the id
  // cannot be reused, so a stop never signals a stranger.
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0)
    if (errno != EINTR) break;
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  if (r.stopping) ::kill(-pid, SIGKILL);  // whatever the child left in its group
  int rc;
  while ((rc = ::waitpid(pid, &wstatus, 0)) < 0 && errno == EINTR) {
  }
  int err = errno;
  {
    std::lock_guard liveLock(r.liveMu);
    r.live.erase(pid);
    ++r.reaped;
    if (r.stopping && rc == pid) r.stoppedStatus[pid] = wstatus;
  }
  r.reapedOne.notify_all();
  if (r.stopping) {
    r.ended.notify_all();
    lock.unlock();
    blockForever();
  }
  errno = err;
  return rc;
}

thread_local std::function<void(pid_t)>* observer = nullptr;

void observeStart(pid_t pid) {
  if (observer && *observer) (*observer)(pid);
}

uint64_t reapCount() {
  Registry& r = registry();
  std::lock_guard lock(r.liveMu);
  return r.reaped;
}

bool awaitAnEnd(uint64_t seen, std::chrono::milliseconds wait) {
  Registry& r = registry();
  std::unique_lock lock(r.liveMu);
  if (r.reaped != seen) return true;
  if (r.live.empty()) return false;
  r.reapedOne.wait_for(lock, wait, [&] { return r.reaped != seen; });
  return true;
}

}  // namespace detail

StartObserver::StartObserver(std::function<void(pid_t)> fn)
    : fn_(std::move(fn)), previous_(detail::observer) {
  detail::observer = &fn_;
}

StartObserver::~StartObserver() { detail::observer = previous_; }

std::optional<int> statusAfterStop(pid_t pid) {
  Registry& r = registry();
  std::lock_guard lock(r.liveMu);
  auto it = r.stoppedStatus.find(pid);
  if (it == r.stoppedStatus.end()) return std::nullopt;
  return it->second;
}

int stopChildren(int sig, std::chrono::milliseconds grace) {
  Registry& r = registry();
  r.stopAsked.store(true);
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
  std::shared_lock lock(r.mu, std::defer_lock);
  std::unique_lock liveLock(r.liveMu, std::defer_lock);
  // Polled, for a holder may be stuck; about a second at most.
  for (int tries = 0; !lock.try_lock() || !liveLock.try_lock(); ++tries) {
    if (lock.owns_lock()) lock.unlock();
    if (tries == 1000) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  signalGroups(r.live, sig);
}

}  // namespace proc
