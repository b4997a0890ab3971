// The children this process is running, so that a shutdown can pass its
// signal on to them, wait for them and start no more. Every child runs in a
// process group of its own, so what it starts in turn (a plug-in's helper)
// is reached as well.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace proc {

/// From now on no child starts: a thread about to start one, and any thread
/// whose child has ended, blocks for good (the process is about to end).
/// Sends sig to the group of every running child, waits up to `grace` for
/// them all to end, then kills the groups still there and waits a little
/// longer. A group whose leader ended is killed before the leader is reaped,
/// so nothing it left behind outlives us. Returns the number of children
/// that were still running when it returned (0 when all ended).
int stopChildren(int sig, std::chrono::milliseconds grace);

/// Sends sig to the group of every running child, without waiting. Gives up
/// when the record stays busy for long (for an abort of last resort).
void signalChildren(int sig);

/// The wait status of a child reaped after a stop began (its thread never
/// returns to tell it); none when it was not reaped that way.
std::optional<int> statusAfterStop(pid_t pid);

/// While it lives, every child the constructing thread starts is passed to
/// fn (with its process id) as soon as it runs: for a record of a run that a
/// stop may cut short.
class StartObserver {
 public:
  explicit StartObserver(std::function<void(pid_t)> fn);
  ~StartObserver();
  StartObserver(const StartObserver&) = delete;
  StartObserver& operator=(const StartObserver&) = delete;

 private:
  std::function<void(pid_t)> fn_;
  std::function<void(pid_t)>* previous_;
};

namespace detail {
/// The lock every start and every reap takes (shared), so a stop never misses a child.
struct StartGuard {
  StartGuard();  ///< blocks for good when the children are being stopped
  ~StartGuard();
  void started(pid_t pid);  ///< records a child that now runs
};
/// Waits for pid to end and reaps it; blocks for good afterwards when a stop
/// is under way. Returns the wait status, or -1 with errno set.
int waitAndReap(pid_t pid, int& wstatus);
/// Tells the thread's observer (if any) that pid runs.
void observeStart(pid_t pid);
/// How many children have been reaped so far (a counter that only grows).
uint64_t reapCount();
/// After a start failed for lack of processes: waits until a child other
/// than the caller's ends (the count moves past `seen`), at most `wait`.
/// False when no child is running, so that waiting cannot help.
bool awaitAnEnd(uint64_t seen, std::chrono::milliseconds wait);
}  // namespace detail

}  // namespace proc
