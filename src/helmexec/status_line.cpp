#include "helmexec/status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

#include "fs/file.h"
#include "value/format.h"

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

// One UTF-8 sequence at `at`: its code point and length; length 0 for a
// byte that starts no valid sequence.
std::pair<char32_t, size_t> decode(std::string_view s, size_t at) {
  size_t next = at;
  bool invalid = false;
  char32_t cp = value::decodeUtf8(s, next, &invalid);
  if (invalid) return {0, 0};
  return {cp, next - at};
}

using Range = std::pair<char32_t, char32_t>;

bool inRanges(char32_t cp, std::initializer_list<Range> ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [cp](const Range& r) { return cp >= r.first && cp <= r.second; });
}

// Combining marks, zero-width spaces and joiners, variation selectors.
bool isZeroWidth(char32_t cp) {
  return inRanges(cp, {{0x0300, 0x036F},
                       {0x0483, 0x0489},
                       {0x0591, 0x05BD},
                       {0x0610, 0x061A},
                       {0x064B, 0x065F},
                       {0x0E31, 0x0E31},
                       {0x0E34, 0x0E3A},
                       {0x1AB0, 0x1AFF},
                       {0x1DC0, 0x1DFF},
                       {0x200B, 0x200F},
                       {0x20D0, 0x20FF},
                       {0xFE00, 0xFE0F},
                       {0xFE20, 0xFE2F},
                       {0xE0100, 0xE01EF}});
}

// East Asian wide and fullwidth characters, and the emoji blocks.
bool isWide(char32_t cp) {
  return inRanges(cp, {{0x1100, 0x115F},
                       {0x2E80, 0x303E},
                       {0x3041, 0x33FF},
                       {0x3400, 0x4DBF},
                       {0x4E00, 0x9FFF},
                       {0xA000, 0xA4CF},
                       {0xA960, 0xA97F},
                       {0xAC00, 0xD7A3},
                       {0xF900, 0xFAFF},
                       {0xFE30, 0xFE4F},
                       {0xFF00, 0xFF60},
                       {0xFFE0, 0xFFE6},
                       {0x1F300, 0x1F64F},
                       {0x1F680, 0x1F6FF},
                       {0x1F900, 0x1F9FF},
                       {0x1FA70, 0x1FAFF},
                       {0x20000, 0x2FFFD},
                       {0x30000, 0x3FFFD}});
}

size_t widthOf(char32_t cp) { return isZeroWidth(cp) ? 0 : isWide(cp) ? 2 : 1; }

}  // namespace

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto hex = [](std::string& out, unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto [cp, len] = decode(text, i);
    if (len == 0) {
      hex(out, static_cast<unsigned char>(text[i++]));
      continue;
    }
    if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp <= 0x9F)) {
      out.append(text.substr(i, len));
    } else if (cp == 0x1B) {
      out += "\\e";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else {
      for (size_t k = 0; k < len; ++k) hex(out, static_cast<unsigned char>(text[i + k]));
    }
    i += len;
  }
  return out;
}

size_t displayWidth(std::string_view text) {
  size_t w = 0;
  for (size_t i = 0; i < text.size();) {
    auto [cp, len] = decode(text, i);
    w += len ? widthOf(cp) : 1;
    i += len ? len : 1;
  }
  return w;
}

std::string_view fitColumns(std::string_view text, size_t columns) {
  size_t w = 0, i = 0;
  while (i < text.size()) {
    auto [cp, len] = decode(text, i);
    const size_t cw = len ? widthOf(cp) : 1;
    if (len == 0) len = 1;
    if (w + cw > columns) break;
    w += cw;
    i += len;
  }
  return text.substr(0, i);
}

void StatusLine::set(std::string text) {
  std::lock_guard lock(mu_);
  text_ = printable(text);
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
  line.append(fitColumns(text_, width));
  rawWrite(fd_, line);
  shown_ = true;
}

StatusLine* activeStatusLine() { return active.load(); }
void setActiveStatusLine(StatusLine* line) { active.store(line); }

}  // namespace helmexec
