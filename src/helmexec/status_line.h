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

  /// Replaces the text (made printable, cut to the terminal's width) and draws it.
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

/// `text` as a terminal may be shown it: control characters (C0, DEL, C1)
/// and bytes that are no UTF-8 written as escapes ("\e", "\n", "\r", "\t",
/// else "\xHH" per byte), so that a name can neither move the cursor,
/// retitle the window nor forge a line. Everything else is kept.
std::string printable(std::string_view text);
/// The columns that `text` (valid UTF-8 without controls, as printable()
/// gives) takes on a terminal: wide characters count two, combining ones none.
size_t displayWidth(std::string_view text);
/// The longest head of `text` (as for displayWidth) that fits in `columns`,
/// never cutting a character.
std::string_view fitColumns(std::string_view text, size_t columns);

/// The process's status line, or null when none is shown (the default).
StatusLine* activeStatusLine();
/// Makes `line` (null: none) the one that the tool's output lines go around.
void setActiveStatusLine(StatusLine* line);

}  // namespace helmexec
