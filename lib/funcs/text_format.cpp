// Layout of text: wrapping at a width and indenting lines.
#include "funcs/support.h"

namespace funcs {

namespace {

// Breaks `s` at spaces so that lines stay within `width` bytes where possible.
// With `breakWords`, a word longer than the width is cut into pieces.
std::string wrapText(const std::string& s, int64_t width, std::string_view sepIn, bool breakWords) {
  // Empty text returns before the loop and never gains a separator.
  if (s.empty()) return s;
  std::string_view sep = sepIn.empty() ? std::string_view("\n") : sepIn;
  // A width below 1 counts as 1, which also keeps the cutting branch moving forward by at least
  // one byte per pass.
  size_t w = width < 1 ? 1 : static_cast<size_t>(width);
  size_t n = s.size(), off = 0;
  std::string out;
  while (n - off > w) {
    // Spaces at the start of a line are dropped, but only while the rest is still longer than the
    // width.
    if (s[off] == ' ') {
      ++off;
      continue;
    }
    // One byte more than the width is searched, so a line of exactly `w` bytes may end at the
    // space after it. With "hello world" and width 5 the space is found at 5, giving "hello" and
    // "world".
    size_t space = s.substr(off, w + 1).rfind(' ');
    if (space != std::string::npos) {
      out += s.substr(off, space);
      out += sep;
      off += space + 1;
    } else if (breakWords) {
      out += s.substr(off, w);
      out += sep;
      off += w;
    } else {
      // The window held no space, so the long word runs whole up to the next one.
      size_t next = s.find(' ', off + w);
      if (next == std::string::npos) {
        out += s.substr(off);
        off = n;
      } else {
        out += s.substr(off, next - off);
        out += sep;
        off = next + 1;
      }
    }
  }
  out += s.substr(off);
  return out;
}

// A final newline is followed by padding too: "a\n" with 2 spaces becomes "  a\n  ".
Result indent(int64_t spaces, const std::string& s) {
  if (spaces < 0) return failWith("strings: negative Repeat count");
  if (spaces > (int64_t(1) << 20)) return failWith("indent: width is larger than 1048576");
  std::string pad(spaces, ' ');
  std::string out = pad;
  for (char c : s) {
    out += c;
    if (c == '\n') out += pad;
  }
  return Value::String(std::move(out));
}

}  // namespace

void registerTextFormat(gotmpl::FuncMap& m) {
  def(m, "wrap", {P::Int, P::String}, [](Args a) -> Result {
    return Value::String(wrapText(a[1].asString(), a[0].asInt(), "\n", false));
  });
  def(m, "wrapWith", {P::Int, P::String, P::String}, [](Args a) -> Result {
    return Value::String(wrapText(a[2].asString(), a[0].asInt(), a[1].asString(), true));
  });
  def(m, "indent", {P::Int, P::String},
      [](Args a) { return indent(a[0].asInt(), a[1].asString()); });
  def(m, "nindent", {P::Int, P::String}, [](Args a) -> Result {
    auto r = indent(a[0].asInt(), a[1].asString());
    if (!r) return r;
    std::string out(1, '\n');
    out.append(r->asString());
    return Value::String(std::move(out));
  });
}

}  // namespace funcs
