// The children this process is running, so that a shutdown can pass its
// signal on to them, wait for them and start no more. Every child runs in a
// process group of its own, so what it starts in turn (a plug-in's helper)
// is reached as well.
#pragma once

#include <sys/types.h>

#include <chrono>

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
}  // namespace detail

}  // namespace proc
