#include "helmexec/status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

#include "fs/file.h"

namespace helmexec {

namespace {

std::atomic<StatusLine*> active{nullptr};

// Errors are ignored: a status line is a courtesy, and a failing terminal
// shows up in the lines that matter.
void rawWrite(int fd, std::string_view s) { (void)fs::writeAll(fd, s); }

// A line longer than the terminal would wrap, and "\r" would then erase only
// its last row.
size_t columns(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col - 1;
  return 79;
}

}  // namespace

void StatusLine::set(std::string text) {
  std::lock_guard lock(mu_);
  text_ = std::move(text);
  drawLocked();
}

void StatusLine::clear() {
  std::lock_guard lock(mu_);
  eraseLocked();
  text_.clear();
}

void StatusLine::around(const std::function<void()>& write) {
  std::lock_guard lock(mu_);
  eraseLocked();
  write();
  drawLocked();
}

void StatusLine::eraseLocked() {
  if (!shown_) return;
  rawWrite(fd_, "\r\x1b[K");
  shown_ = false;
}

void StatusLine::drawLocked() {
  if (text_.empty()) return eraseLocked();
  std::string line = "\r\x1b[K";
  size_t width = columns(fd_);
  line.append(text_.size() > width ? text_.substr(0, width) : text_);
  rawWrite(fd_, line);
  shown_ = true;
}

StatusLine* activeStatusLine() { return active.load(); }
void setActiveStatusLine(StatusLine* line) { active.store(line); }

}  // namespace helmexec
