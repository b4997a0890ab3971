// The tool's levelled logger and the date-prefixed standard message log.
//
// Each message becomes exactly one line: the text and a line feed, written
// with a single write(2) under a mutex, so parallel workers never interleave
// inside a message. No time stamp, no level name.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace helmexec {

enum class Level { Debug, Info, Warn, Error, DPanic, Panic, Fatal };

/// Parses a level name case-insensitively; "" is info. nullopt for an unknown name.
std::optional<Level> parseLevel(std::string_view name);

class Logger {
 public:
  /// Writes to file descriptor `fd`; messages below `threshold` are dropped.
  Logger(int fd, Level threshold) : fd_(fd), threshold_(threshold) {}

  bool enabled(Level l) const { return l >= threshold_; }
  Level threshold() const { return threshold_; }

  /// Writes `msg` verbatim followed by a line feed (no placeholder processing).
  void log(Level l, std::string_view msg);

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
  int fd_;
  Level threshold_;
  std::mutex mu_;
};

using LoggerPtr = std::shared_ptr<Logger>;

/// NewLogger: a logger on `fd` with the named threshold. The name must be valid.
LoggerPtr NewLogger(int fd, std::string_view levelName);

/// The standard message log: "YYYY/MM/DD HH:MM:SS msg\n" on standard error, one write.
void stdLog(std::string_view msg);

}  // namespace helmexec
