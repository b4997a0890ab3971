// The tool's levelled logger and the date-prefixed standard message log.
//
// Each message becomes exactly one line: the text and a line feed, written
// with a single write(2) under a mutex, so parallel workers never interleave
// inside a message. No time stamp, no level name.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmexec/redact.h"
#include "host/clock/clock.h"

namespace helmexec {

enum class Level { Debug, Info, Warn, Error, DPanic, Panic, Fatal };

/// Parses a level name case-insensitively; "" is info. nullopt for an unknown name.
std::optional<Level> parseLevel(std::string_view name);
/// The names parseLevel accepts, lowest level first.
std::vector<std::string> levelNames();

class Logger {
 public:
  /// Writes to file descriptor `fd`; messages below `threshold` are dropped.
  /// `secrets` is the registry of the run the logger serves: whoever logs
  /// through it registers there and redacts with it.
  Logger(int fd, Level threshold, SecretsPtr secrets = std::make_shared<Secrets>())
      : fd_(fd), threshold_(threshold), secrets_(std::move(secrets)) {}

  bool enabled(Level l) const { return l >= threshold_; }
  Level threshold() const { return threshold_; }

  /// The run's secrets (never null).
  Secrets& secrets() const { return *secrets_; }
  const SecretsPtr& sharedSecrets() const { return secrets_; }

  /// Writes `msg` followed by a line feed (no placeholder processing); the
  /// password of any URL in it is masked.
  void log(Level l, std::string_view msg);
  /// Writes another program's output exactly as it printed it, followed by a
  /// line feed: rendered manifests must reach the reader unchanged.
  void logVerbatim(Level l, std::string_view out);
  /// logVerbatim to the data stream: where a command's result goes (rendered
  /// manifests), which is standard output even when the messages are not.
  void logData(Level l, std::string_view out);
  /// Sends logData to `fd` instead of the messages' descriptor.
  void setDataFd(int fd) { dataFd_ = fd; }
  /// Writes a text of the tool's own (err: lines) whole where messages go,
  /// URL passwords masked.
  void writeMessage(std::string_view text);

  void debug(std::string_view msg) { log(Level::Debug, msg); }
  void info(std::string_view msg) { log(Level::Info, msg); }
  void warn(std::string_view msg) { log(Level::Warn, msg); }
  void error(std::string_view msg) { log(Level::Error, msg); }

  // Formatted forms (fmt syntax); the text is only built when the level is on.
  template <class... A>
  void debugf(fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::Debug)) log(Level::Debug, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void infof(fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::Info)) log(Level::Info, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void warnf(fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::Warn)) log(Level::Warn, fmt::format(f, std::forward<A>(a)...));
  }

 private:
  void writeLine(int fd, std::string_view msg);

  int fd_;
  int dataFd_ = fd_;
  Level threshold_;
  SecretsPtr secrets_;
  std::mutex mu_;
};

using LoggerPtr = std::shared_ptr<Logger>;

/// NewLogger: a logger on `fd` with the named threshold and a registry of
/// secrets of its own, for one run. The name must be valid.
LoggerPtr NewLogger(int fd, std::string_view levelName);

/// The standard message log: "YYYY/MM/DD HH:MM:SS msg\n" on standard error, one
/// write, URL passwords masked; the local date and time read from `clock`.
void stdLog(const host::Clock& clock, std::string_view msg);
/// stdLog on the machine's clock, for messages given where no Host is at hand.
void stdLog(std::string_view msg);
/// The line stdLog writes.
std::string stdLogLine(const host::Clock& clock, std::string_view msg);

/// Writes a text of the tool's own whole to standard output, as the logger
/// writes its lines: URL passwords masked, a failure remembered for
/// outputWriteError.
void writeStdout(std::string_view text);

/// Records a failed write to standard output (errno `err`). A reader that went
/// away (EPIPE) is no failure worth reporting: nothing is recorded for it.
void noteOutputWriteError(int err);

/// The errno of the first failed write to standard output, 0 when none failed.
int outputWriteError();

}  // namespace helmexec
