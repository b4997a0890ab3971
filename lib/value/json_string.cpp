/*
 * Writes text as a quoted JSON string. Runs of plain bytes are copied whole, and bytes from 0x80
 * up go through decodeUtf8, whose result decides whether the sequence is copied, escaped or
 * replaced. jsonString is the same work with the HTML escapes off.
 */
#include "value/json_string.h"

#include <array>

#include "value/format.h"

namespace value {

void appendJsonString(std::string& out, std::string_view s, bool htmlSafe) {
  static const char* hex = "0123456789abcdef";
  // Which bytes go out as they are, looked up once per byte: [0] plain, [1] HTML-safe.
  static const auto kPlain = [] {
    std::array<std::array<bool, 256>, 2> t{};
    // Control characters, the quote, the backslash and bytes from 0x80 up stay false and leave the
    // fast path; 0x7f counts as plain.
    for (int c = 0x20; c < 0x80; ++c) t[0][c] = t[1][c] = c != '"' && c != '\\';
    t[1]['<'] = t[1]['>'] = t[1]['&'] = false;
    return t;
  }();
  const std::array<bool, 256>& plainByte = kPlain[htmlSafe ? 1 : 0];
  auto plain = [&plainByte](unsigned char c) { return plainByte[c]; };
  out += '"';
  for (size_t i = 0; i < s.size();) {
    // Runs of bytes that need no escape are copied whole.
    size_t run = i;
    while (run < s.size() && plain(static_cast<unsigned char>(s[run]))) ++run;
    if (run > i) {
      out.append(s.substr(i, run - i));
      i = run;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // decodeUtf8 moves i past the sequence, so its start is kept for copying the original bytes.
      size_t start = i;
      bool invalid = false;
      char32_t r = decodeUtf8(s, i, &invalid);
      if (invalid)
        out += "\\ufffd";
      else if (r == 0x2028 || r == 0x2029)
        out += r == 0x2028 ? "\\u2028" : "\\u2029";
      else
        out.append(s.substr(start, i - start));
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
  out += '"';
}

std::string jsonString(std::string_view s) {
  std::string out;
  // Room for the text and its two quotes; escapes make the string grow further.
  out.reserve(s.size() + 2);
  appendJsonString(out, s, false);
  return out;
}

}  // namespace value
