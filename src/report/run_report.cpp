/*
 * Collects what happens to each selected release under one mutex and turns it into a text table
 * and a JSON document. enterStateFile sets the current file, selected adds a row under it, and
 * later calls find that row by file and release name; a name without a row changes no row. Counts
 * of running, done and failed releases feed the status line. At the end finish settles whatever is
 * still open, then has summary and json read the rows and writes their text out. Methods ending in
 * Locked expect the caller to hold the mutex.
 */
#include "report/run_report.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "fs/file.h"
#include "funcs/json.h"
#include "helmexec/logger.h"
#include "helmexec/redact.h"
#include "proc/children.h"
#include "report/table.h"
#include "value/value.h"

namespace report {

namespace {

double secondsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Milliseconds are all a reader of the report can use.
double rounded(double seconds) { return std::round(seconds * 1000) / 1000; }

// Below a minute one decimal is kept; from there on the seconds are cut, not rounded: 12.34 gives
// 12.3s and 125.7 gives 2m05s.
std::string showDuration(double s) {
  if (s < 60) return fmt::format("{:.1f}s", s);
  auto whole = static_cast<long>(s);
  return fmt::format("{}m{:02}s", whole / 60, whole % 60);
}

// A failure outranks any recorded action: a release that was upgraded and then failed its test
// shows as failed.
std::string actionOf(const ReleaseRow& r) {
  if (r.failed) return "failed";
  return r.action.empty() ? "skipped" : r.action;
}

// What a reader should notice: red for failures, yellow for changes.
const char* colorOf(const std::string& action) {
  if (action == "failed") return "\x1b[31m";
  if (action == "installed" || action == "upgraded" || action == "changed" || action == "deleted")
    return "\x1b[33m";
  return nullptr;
}

// Strips trailing blanks so that a padded table cell still equals one of the bare action names
// colorOf compares with.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// gmtime_r gives UTC, which the literal Z promises, and fills a caller's struct instead of one
// shared between threads. Fractions of a second are dropped.
std::string rfc3339(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

value::Value text(const std::string& s) { return value::Value::String(s); }

// Serves both the runs of one release and those of no release. Arguments are written as stored, so
// they must be masked before a run reaches helmRun or runStarted.
value::Value runsValue(const std::vector<HelmRun>& runs) {
  auto list = value::Value::NewList();
  for (const auto& run : runs) {
    auto m = value::Value::NewMap();
    auto args = value::Value::NewList();
    for (const auto& a : run.args) args.list().push_back(text(a));
    m.map()["args"] = args;
    m.map()["exitStatus"] = value::Value::Int(run.exitStatus);
    m.map()["durationSeconds"] = value::Value::Float(rounded(run.seconds));
    list.list().push_back(m);
  }
  return list;
}

}  // namespace

void RunReport::setCommand(std::string command) {
  std::lock_guard lock(mu_);
  command_ = std::move(command);
}

// Members are initialised in the order the class declares them, so clock_ must stay declared
// before startedAt_ and start_, which read it here.
RunReport::RunReport(std::shared_ptr<const host::Clock> clock)
    : clock_(std::move(clock)), startedAt_(clock_->now()), start_(clock_->steady()) {}

void RunReport::configure(Options o) {
  std::lock_guard lock(mu_);
  opts_ = std::move(o);
  // A status line that exists already is kept when configure is called again.
  if (opts_.progress && !line_) line_ = std::make_unique<helmexec::StatusLine>(STDERR_FILENO);
}

void RunReport::enterStateFile(const std::string& file) {
  std::lock_guard lock(mu_);
  file_ = file;
}

void RunReport::selected(ReleaseRow row) {
  // A chart URL may carry a password; the summary and the report show none.
  row.chart = helmexec::maskUrlPasswords(row.chart);
  std::lock_guard lock(mu_);
  // Whatever file the caller put in the row is overwritten: later lookups match on the file that
  // was current when the row was added.
  row.stateFile = file_;
  rows_.push_back(std::move(row));
}

// The caller holds mu_. The pointer is good only until rows_ grows, so it must not outlive the
// lock.
ReleaseRow* RunReport::rowLocked(const std::string& release, const std::string& file) {
  // Later visits of a file (a state file nested twice) come last.
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
    if (it->stateFile == file && it->name == release) return &*it;
  return nullptr;
}

ReleaseRow* RunReport::rowLocked(const std::string& release) { return rowLocked(release, file_); }

void RunReport::started(const std::string& release, const std::string& doing) {
  std::lock_guard lock(mu_);
  ReleaseRow* row = rowLocked(release);
  if (!row) return;
  // The first start is kept while finished overwrites the end, so a release that is diffed and
  // then upgraded shows the time from the start of the diff to the end of the upgrade.
  if (!row->start) row->start = clock_->steady();
  // The flag keeps the count per release: a second start before the matching finish does not raise
  // running_ again.
  if (!row->running) {
    row->running = true;
    ++running_;
  }
  if (line_) {
    helmexec::setActiveStatusLine(line_.get());
    line_->set(fmt::format("[{}/{}] {} {}, {} running, {} failed", done_, rows_.size(), doing,
                           release, running_, failed_));
  }
}

void RunReport::objectChanges(const std::string& release, std::vector<ObjectChangeRow> changes) {
  std::lock_guard lock(mu_);
  ReleaseRow* row = rowLocked(release);
  if (!row) return;
  // An empty list is still stored, so the JSON tells a diff that found nothing (an empty
  // "changes") from a release that no diff compared (no such key).
  row->action = changes.empty() ? "unchanged" : "changed";
  row->changes = std::move(changes);
}

void RunReport::finished(const std::string& release, const std::string& action,
                         const errors::Status& result) {
  std::lock_guard lock(mu_);
  ReleaseRow* row = rowLocked(release);
  if (!row) return;
  row->end = clock_->steady();
  // An operation without a name for its action leaves the earlier one standing, for example
  // "changed" from a diff.
  if (!action.empty()) row->action = action;
  // Only the first failure sets the error and raises failed_, so a release that fails twice counts
  // once.
  if (!result && !row->failed) {
    row->failed = true;
    row->error = result.error().message();
    ++failed_;
  }
  // An end without a start must not lower running_, which would otherwise drop below zero.
  if (row->running) {
    row->running = false;
    --running_;
    ++done_;
  }
  drawLocked();
}

void RunReport::drawLocked() {
  if (!line_) return;
  line_->set(fmt::format("[{}/{}] {} running, {} failed", done_, rows_.size(), running_, failed_));
}

void RunReport::helmRun(const std::string& release, HelmRun run) {
  std::lock_guard lock(mu_);
  // A run with no release name, or with one that has no row in the current file, is kept in
  // otherRuns_ rather than lost.
  if (ReleaseRow* row = release.empty() ? nullptr : rowLocked(release))
    row->runs.push_back(std::move(run));
  else
    otherRuns_.push_back(std::move(run));
}

void RunReport::runStarted(const std::string& release, int pid, HelmRun run,
                           Clock::time_point start) {
  std::lock_guard lock(mu_);
  // The current file is stored with the run, because another file may have been entered by the
  // time finish looks for the row.
  pending_[pid] = Pending{file_, release, std::move(run), start};
}

void RunReport::runEnded(int pid) {
  std::lock_guard lock(mu_);
  pending_.erase(pid);
}

void RunReport::releaseFailed(const std::string& release, const std::string& message) {
  std::lock_guard lock(mu_);
  ReleaseRow* row = rowLocked(release);
  if (!row || row->failed) return;
  row->failed = true;
  row->error = message;
  ++failed_;
}

void RunReport::skipped(const std::string& release, const std::string& reason) {
  std::lock_guard lock(mu_);
  ReleaseRow* row = rowLocked(release);
  // The action stays empty, which is what makes the release show as skipped. Since it is not
  // marked failed, the reason appears in the JSON "error" but not below the summary table.
  if (!row || row->failed || !row->action.empty()) return;
  row->error = reason;
}

void RunReport::setShard(ShardInfo shard) {
  std::lock_guard lock(mu_);
  shard_ = std::move(shard);
}

void RunReport::runFailed(std::string message) {
  std::lock_guard lock(mu_);
  runError_ = std::move(message);
}

// Takes no lock: summary and json call it while they hold mu_, which is not recursive, and start_
// is set only in the constructor.
double RunReport::elapsed() const { return secondsBetween(start_, clock_->steady()); }

std::string RunReport::summary(int exitCode) const {
  std::lock_guard lock(mu_);
  if (rows_.empty()) return {};
  // The context of each release, when some release names one: the table of
  // a run without clusters per release stays as it was.
  const bool contexts = std::any_of(rows_.begin(), rows_.end(),
                                    [](const ReleaseRow& r) { return !r.kubeContext.empty(); });
  std::vector<std::string> head = {"FILE", "RELEASE", "NAMESPACE", "CHART", "ACTION", "DURATION"};
  // KUBECONTEXT goes in at index 3, between NAMESPACE and CHART, which moves ACTION from column 4
  // to 5. The rows below insert at the same index to stay in step.
  if (contexts) head.insert(head.begin() + 3, "KUBECONTEXT");
  const size_t actionColumn = contexts ? 5 : 4;
  std::vector<std::vector<std::string>> table{head};
  std::map<std::string, int> counts;
  std::vector<std::string> order;  // actions in order of first appearance
  for (const auto& r : rows_) {
    std::string action = actionOf(r);
    if (counts[action]++ == 0) order.push_back(action);
    std::string chart = r.version.empty() ? r.chart : r.chart + " " + r.version;
    // A release that never started or never ended has no duration to show.
    std::string took = r.start && r.end ? showDuration(secondsBetween(*r.start, *r.end)) : "-";
    table.push_back({r.stateFile, r.name, r.ns.empty() ? "-" : r.ns, chart, action, took});
    if (contexts)
      table.back().insert(table.back().begin() + 3, r.kubeContext.empty() ? "-" : r.kubeContext);
  }
  std::string out = alignedTable(table, [&](size_t row, size_t col, std::string cell) {
    // Row 0 is the heading and stays plain. The colour codes wrap the cell as it was handed in,
    // blanks included; only the comparison uses the trimmed text.
    const char* color =
        (opts_.color && col == actionColumn && row > 0) ? colorOf(trimmed(cell)) : nullptr;
    return color ? color + cell + "\x1b[0m" : cell;
  });
  std::string totals = fmt::format("{} release{}:", rows_.size(), rows_.size() == 1 ? "" : "s");
  // The comma goes before each entry but the first, giving for example "3 releases: 2 upgraded, 1
  // failed; 4.2s; exit code 1".
  for (size_t i = 0; i < order.size(); ++i)
    totals += fmt::format("{} {} {}", i ? "," : "", counts[order[i]], order[i]);
  totals += fmt::format("; {}; exit code {}\n", showDuration(elapsed()), exitCode);
  // After the totals, why each failed release failed, Helm's own words
  // included, line by line under its name.
  out += totals;
  for (const auto& r : rows_) {
    if (!r.failed || r.error.empty()) continue;
    std::string text = helmexec::maskUrlPasswords(r.name + ": " + r.error);
    // When no newline is left, end is the text's size and start moves one past it, which ends the
    // loop. Lines after the first are indented by two blanks.
    for (size_t start = 0; start <= text.size();) {
      size_t end = std::min(text.find('\n', start), text.size());
      std::string line = (start ? "  " : "") + text.substr(start, end - start);
      out += alignedTable({{line}});
      start = end + 1;
    }
  }
  return out;
}

std::string RunReport::json(int exitCode) const {
  std::lock_guard lock(mu_);
  auto doc = value::Value::NewMap();
  auto& m = doc.map();
  m["version"] = value::Value::Int(1);
  m["command"] = text(command_);
  m["startTime"] = text(rfc3339(startedAt_));
  m["durationSeconds"] = value::Value::Float(rounded(elapsed()));
  m["exitCode"] = value::Value::Int(exitCode);
  if (shard_) {
    auto sh = value::Value::NewMap();
    sh.map()["index"] = value::Value::Int(shard_->index);
    sh.map()["count"] = value::Value::Int(shard_->count);
    sh.map()["selection"] = text(shard_->selection);
    m["shard"] = sh;
  }
  const bool releaseFailed =
      std::any_of(rows_.begin(), rows_.end(), [](const ReleaseRow& r) { return r.failed; });
  // A failed release already carries its own error, so the run's error is added only when no row
  // failed.
  if (!runError_.empty() && !releaseFailed)
    m["error"] = text(helmexec::maskUrlPasswords(runError_));
  auto releases = value::Value::NewList();
  for (const auto& r : rows_) {
    auto rel = value::Value::NewMap();
    auto& o = rel.map();
    o["stateFile"] = text(r.stateFile);
    o["name"] = text(r.name);
    o["namespace"] = text(r.ns);
    o["chart"] = text(r.chart);
    o["version"] = text(r.version);
    o["action"] = text(actionOf(r));
    // "ok" covers every reported action without a failure, "unchanged" included; the action itself
    // stands in its own field.
    o["result"] = text(r.failed ? "failed" : r.action.empty() ? "skipped" : "ok");
    o["error"] = text(helmexec::maskUrlPasswords(r.error));
    o["durationSeconds"] =
        value::Value::Float(r.start && r.end ? rounded(secondsBetween(*r.start, *r.end)) : 0);
    o["helmRuns"] = runsValue(r.runs);
    if (!r.kubeContext.empty()) o["kubeContext"] = text(r.kubeContext);
    if (!r.kubeconfig.empty()) o["kubeconfig"] = text(r.kubeconfig);
    if (r.changes) {
      auto list = value::Value::NewList();
      for (const auto& c : *r.changes) {
        auto m = value::Value::NewMap();
        m.map()["group"] = text(c.group);
        m.map()["kind"] = text(c.kind);
        m.map()["namespace"] = text(c.ns);
        m.map()["name"] = text(c.name);
        m.map()["change"] = text(c.change);
        m.map()["diff"] = text(c.diff);
        list.list().push_back(m);
      }
      o["changes"] = list;
    }
    releases.list().push_back(rel);
  }
  m["releases"] = releases;
  m["helmRuns"] = runsValue(otherRuns_);
  auto out = funcs::toPrettyJson(doc);
  // If the document cannot be turned into JSON, an empty object is returned, so the report file
  // still parses.
  return out ? *out + "\n" : "{}\n";
}

// A second call returns success and does nothing more. The lock is held only for the inner block,
// because summary and json lock mu_ themselves and would deadlock under it.
errors::Status RunReport::finish(int exitCode) {
  {
    std::lock_guard lock(mu_);
    if (finished_) return {};
    finished_ = true;
    // The Helm runs a signal cut short, with what ended them; one that no
    // stop saw end was killed with the rest of its group.
    for (auto& [pid, p] : pending_) {
      auto ws = proc::statusAfterStop(pid);
      // A run ended by SIGTERM (15) gets 143, one that exited with 1 gets 1, and one without a
      // known status gets 128 + 9 = 137.
      p.run.exitStatus = !ws                ? 128 + SIGKILL
                         : WIFSIGNALED(*ws) ? 128 + WTERMSIG(*ws)
                                            : WEXITSTATUS(*ws);
      p.run.seconds = secondsBetween(p.start, clock_->steady());
      // The row is looked up under the file stored at the run's start, not under the current one.
      ReleaseRow* row = p.release.empty() ? nullptr : rowLocked(p.release, p.file);
      (row ? row->runs : otherRuns_).push_back(std::move(p.run));
    }
    pending_.clear();
    // What a signal cut short did not finish.
    for (auto& row : rows_)
      if (row.running) {
        row.running = false;
        row.end = clock_->steady();
        if (!row.failed) {
          row.failed = true;
          row.error = "interrupted";
        }
      }
    if (line_) {
      // The line is withdrawn as the active one before it is cleared.
      helmexec::setActiveStatusLine(nullptr);
      line_->clear();
    }
  }
  if (opts_.summary) {
    std::string table = summary(exitCode);
    if (!table.empty()) {
      // The table bypasses stdio and goes straight to the descriptor, so buffered standard output
      // is flushed first to keep its place ahead of the table.
      std::fflush(stdout);
      (void)fs::writeAll(STDERR_FILENO, table);
    }
  }
  if (opts_.reportPath.empty()) return {};
  return writeFileAtomically(opts_.reportPath, json(exitCode));
}

namespace {

errors::Status reportError(const std::string& path, int err) {
  return errors::fail(errors::Errorf("writing report {}: {}", path, std::strerror(err)));
}

// Into whatever `path` is (a device, a FIFO, a terminal), through its link
// if it is one; a missing target is created.
errors::Status writeInPlace(const std::string& path, const std::string& text) {
  // O_CREAT makes the target of a dangling link, and O_NOCTTY keeps a terminal opened here from
  // becoming the controlling one. The mode matters only for a new file and is subject to the
  // umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return reportError(path, errno);
  int err = fs::writeAll(fd, text) ? 0 : errno;
  // Some file systems report a failed write only at close, so its result counts too, but an
  // earlier error is kept.
  if (::close(fd) != 0 && !err) err = errno;
  return err ? reportError(path, err) : errors::Status{};
}

// A fresh file in the directory `dirFd` under a short name of its own, so
// that the name is valid wherever the report's own name is.
int createTemp(int dirFd, std::string& name) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".report-";
    // The size less one leaves out the string's terminating zero. With the 8 characters of the
    // prefix the name is 16 long.
    for (int i = 0; i < 8; ++i) name += kChars[rd() % (sizeof kChars - 1)];
    // O_EXCL refuses a name that exists, even as a link, so no other file is opened by accident.
    // Only the owner can read the file until its mode is set after writing.
    int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

errors::Status writeFileAtomically(const std::string& path, const std::string& text) {
  // Only a regular file (or nothing) is replaced by a rename: a device, FIFO
  // or link there is the reader's, and is written as it is.
  std::string target = path;
  struct stat st {};
  // lstat looks at a link itself, where stat would already follow it.
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    // A dangling link makes realpath return null and is written in place, which creates its
    // target. For a link to a regular file the rename replaces that file and the link survives.
    if (!real || ::stat(real, &st) != 0 || !S_ISREG(st.st_mode)) {
      std::free(real);
      return writeInPlace(path, text);
    }
    target = real;
    std::free(real);
  } else if (exists && !S_ISREG(st.st_mode)) {
    return writeInPlace(path, text);
  }
  const size_t slash = target.rfind('/');
  // "out/r.json" splits into "out" and "r.json", "/r.json" into "/" and "r.json", and a bare
  // "r.json" lies in ".".
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) return writeInPlace(path, text);
  // Creating, renaming and removing all go through this descriptor, so they meet the same
  // directory even if its path changes meanwhile.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return reportError(path, errno);
  std::string tmp;
  int fd = createTemp(dirFd, tmp);
  if (fd < 0) {
    // errno is saved at once, since close may overwrite it.
    int err = errno;
    ::close(dirFd);
    // A file the user may write in a directory they may not: in place, then.
    if (exists && (err == EACCES || err == EPERM || err == EROFS)) return writeInPlace(path, text);
    return reportError(path, err);
  }
  int err = fs::writeAll(fd, text) ? 0 : errno;
  // fchmod ignores the umask, and doing it before the rename means the report never appears under
  // its name with the narrower mode.
  if (!err && ::fchmod(fd, 0644) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  // The rename happens only after writing, mode and close have all succeeded; until then the old
  // report stays whole. On any error the temporary file is removed instead.
  if (!err && ::renameat(dirFd, tmp.c_str(), dirFd, base.c_str()) != 0) err = errno;
  if (err) ::unlinkat(dirFd, tmp.c_str(), 0);
  ::close(dirFd);
  return err ? reportError(path, err) : errors::Status{};
}

}  // namespace report
