// Interrupt, termination, hangup and quit signals: one thread waits for them
// (they are blocked everywhere else). Before any state file is loaded a
// signal keeps its default effect; afterwards it removes every temporary
// file the process still holds, prints the shutdown error and ends the run
// with 128 + the signal's number (130, 143, 129, 131).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>

#include "errors/error.h"
#include "fs/live_temps.h"

namespace app {

/// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT (the last two unless ignored
/// when we started) in the calling thread; every thread started afterwards
/// inherits the mask. Call first in main, before any thread exists.
void blockShutdownSignals();

class SignalWatcher {
 public:
  /// out: where the "err: " lines go; exit: ends the process with a code;
  /// temps: the record of temporary files a signal sweeps.
  explicit SignalWatcher(int out = 1, std::function<void(int)> exit = nullptr,
                         fs::TempFiles& temps = fs::liveTemps());

  /// Called for every loaded state: from now on a signal cleans up and exits.
  /// Nothing of the state is kept: the clean-up removes every live path of
  /// the record of temporary files (fs/live_temps.h), which is also where
  /// each release's generated files are claimed, so it covers them, one a
  /// worker is creating at that moment included.
  void arm();
  /// Waits for the signals and handles each, until stop is requested (a token
  /// that can never stop waits for good).
  void run(std::stop_token stop);
  /// What a received signal does (see the file comment).
  void handle(int sig);
  /// For the end of a normal run: a signal already received, or pending,
  /// decides the exit instead. Afterwards signals are no longer handled.
  void beforeExit();
  /// Runs `fn` with the exit code once a signal has stopped the children and
  /// swept the temporary files, before the shutdown lines are printed.
  void onShutdown(std::function<void(int)> fn);

 private:
  void handleLocked(int sig);

  int out_;
  std::function<void(int)> exit_;
  fs::TempFiles& temps_;
  std::mutex hookMu_;
  std::function<void(int)> onShutdown_;
  std::atomic<bool> armed_{false};
  // Held by whoever ends the process: a second signal, or the normal exit
  // path, waits instead of racing the clean-up.
  std::mutex ending_;
};

/// The process's watcher; never destroyed, since a signal may come at any time.
SignalWatcher& signalWatcher();
/// Starts the thread that runs signalWatcher() for the rest of the process;
/// an error when no thread can be had (the run must not go on unguarded).
errors::Status startSignalWatcher();

}  // namespace app
