// The run report: what happened to each selected release of a command run,
// and every Helm run on its behalf. Fed from the workers while the run goes
// on; read at its end for the summary table and the JSON report.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "helmexec/status_line.h"
#include "host/clock/clock.h"

namespace report {

/// The clock of the readings the report keeps (host::Clock::steady()).
using Clock = std::chrono::steady_clock;

/// One run of Helm: its arguments as the logs show them (secrets masked).
struct HelmRun {
  std::vector<std::string> args;
  int exitStatus = 0;  // -1: did not start; 128+N: ended by signal N
  double seconds = 0;
};

/// One object that a diff found changed.
struct ObjectChangeRow {
  std::string group, kind, ns, name, change, diff;
};

/// A selected release and what the run did with it.
struct ReleaseRow {
  std::string stateFile, name, ns, chart, version;
  bool installed = true;
  std::map<std::string, std::string> labels;
  std::string action;  // "" until an operation reports one
  bool failed = false;
  std::string error;
  std::optional<Clock::time_point> start, end;
  std::vector<HelmRun> runs;
  bool running = false;
  /// Set by a diff that compared objects (the built-in engine).
  std::optional<std::vector<ObjectChangeRow>> changes;
  /// Its cluster, in a file that names clusters per release.
  std::string kubeContext = {}, kubeconfig = {};
};

/// The slice of a sharded run (--shard K/N) and what identifies the inputs
/// the slices were cut from: reports of slices merge only when it agrees.
struct ShardInfo {
  int index = 1, count = 1;
  std::string selection;
};

/// How the end of a run is shown.
struct Options {
  bool summary = false;         // the table on standard error
  bool color = false;           // failures and changes coloured in it
  bool progress = false;        // the status line while releases run
  std::string reportPath = {};  // the JSON document; empty: none
};

class RunReport {
 public:
  /// A report whose start, durations and times are read from `clock`.
  explicit RunReport(std::shared_ptr<const host::Clock> clock = host::systemClock());

  void configure(Options o);
  /// The clock the report reads, for the runs timed on its behalf.
  const host::Clock& clock() const { return *clock_; }
  /// The command being run, as the report names it.
  void setCommand(std::string command);
  const Options& options() const { return opts_; }
  const std::string& command() const { return command_; }
  /// The run is one slice of a sharded run: the report says which.
  void setShard(ShardInfo shard);
  /// Whether anything is collected at all: a run that shows and writes
  /// nothing of it records nothing.
  bool active() const { return opts_.summary || opts_.progress || !opts_.reportPath.empty(); }

  /// The state file whose releases are processed now (the traversal visits
  /// one at a time).
  void enterStateFile(const std::string& file);
  /// A selected release of the current state file.
  void selected(ReleaseRow row);

  /// An operation on `release` of the current file begins; `doing` is the
  /// progress line's verb ("upgrading").
  void started(const std::string& release, const std::string& doing);
  /// It ended: `action` is what it did, an error makes the release failed.
  void finished(const std::string& release, const std::string& action,
                const errors::Status& result);
  /// A Helm run of the current file, for `release` ("" when it served no
  /// single release: repositories, dependencies).
  void helmRun(const std::string& release, HelmRun run);
  /// A Helm run started as process `pid` and still running: a signal that
  /// ends the tool meanwhile leaves it listed with its exit status (128+N
  /// when a signal ended it) by finish. Its end (runEnded) forgets it.
  void runStarted(const std::string& release, int pid, HelmRun run, Clock::time_point start);
  void runEnded(int pid);
  /// An error of the current file bound to `release` marks it failed (the
  /// first such error is the one shown).
  void releaseFailed(const std::string& release, const std::string& message);
  /// The objects a diff of `release` of the current file found changed; the
  /// release's action becomes "changed" or "unchanged".
  void objectChanges(const std::string& release, std::vector<ObjectChangeRow> changes);
  /// `release` of the current file was not run, for `reason`.
  void skipped(const std::string& release, const std::string& reason);
  /// The run ended with `message` as its error: when no release failed (the
  /// run failed before any), the report carries it as its own `error`.
  void runFailed(std::string message);

  /// The aligned table with its totals line (empty when nothing was selected).
  std::string summary(int exitCode) const;
  /// The JSON document.
  std::string json(int exitCode) const;
  /// Ends the run: erases the status line, prints the summary when asked,
  /// writes the report file when asked (an error when it cannot be written).
  errors::Status finish(int exitCode);

 private:
  /// The row of `release` of the current file (or of `file`), null when none.
  ReleaseRow* rowLocked(const std::string& release);
  ReleaseRow* rowLocked(const std::string& release, const std::string& file);
  void drawLocked();
  double elapsed() const;

  Options opts_;
  std::string command_;
  std::optional<ShardInfo> shard_;
  std::shared_ptr<const host::Clock> clock_;
  std::chrono::system_clock::time_point startedAt_;
  Clock::time_point start_;

  mutable std::mutex mu_;
  std::string file_;
  std::vector<ReleaseRow> rows_;
  std::vector<HelmRun> otherRuns_;
  struct Pending {
    std::string file, release;
    HelmRun run;
    Clock::time_point start;
  };
  std::map<int, Pending> pending_;  // by process id
  std::string runError_;
  int done_ = 0, running_ = 0, failed_ = 0;
  std::unique_ptr<helmexec::StatusLine> line_;
  bool finished_ = false;
};

/// Writes `text` to `path`: a regular file (or a missing one, or the regular
/// file a link leads to) is replaced whole through a temporary file beside it
/// and a rename; anything else there (a device, a FIFO, a terminal) is
/// written in place.
errors::Status writeFileAtomically(const std::string& path, const std::string& text);

}  // namespace report
