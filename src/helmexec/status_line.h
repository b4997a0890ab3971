// A status line on a terminal: one line of text rewritten in place, which
// every other line the tool writes first erases and then draws again below
// itself, so the line never mixes with output.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace helmexec {

class StatusLine {
 public:
  /// Draws on file descriptor `fd` (a terminal).
  explicit StatusLine(int fd) : fd_(fd) {}

  /// Replaces the text (cut to `width` columns) and draws it.
  void set(std::string text);
  /// Erases the line for good; later set() calls draw it again.
  void clear();
  /// Runs `write` (which writes whole lines) with the line erased, then draws it again.
  void around(const std::function<void()>& write);

 private:
  void eraseLocked();
  void drawLocked();

  int fd_;
  std::mutex mu_;
  std::string text_;
  bool shown_ = false;
};

/// The process's status line, or null when none is shown (the default).
StatusLine* activeStatusLine();
/// Makes `line` (null: none) the one that the tool's output lines go around.
void setActiveStatusLine(StatusLine* line);

}  // namespace helmexec
