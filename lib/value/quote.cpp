// UTF-8 helpers and Go-style quoting of texts.
#include <array>
#include <cwctype>
#include <utility>

#include "value/format.h"
#include "value/printer.h"
#include "value/utf8_locale.h"

namespace value {

// Surrogates and values past U+10FFFF are written as U+FFFD, so the output stays valid UTF-8. The
// lead byte carries the length and top bits, each later byte six more: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  if (r < 0x80) {
    out += char(r);
  } else if (r < 0x800) {
    out += char(0xC0 | (r >> 6));
    out += char(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += char(0xE0 | (r >> 12));
    out += char(0x80 | ((r >> 6) & 0x3F));
    out += char(0x80 | (r & 0x3F));
  } else {
    out += char(0xF0 | (r >> 18));
    out += char(0x80 | ((r >> 12) & 0x3F));
    out += char(0x80 | ((r >> 6) & 0x3F));
    out += char(0x80 | (r & 0x3F));
  }
}

// Needs i < s.size(), as the first byte is read unchecked. Each failure consumes exactly one byte,
// so a caller's loop moves on and tries again at the next one. A U+FFFD that is really in the text
// returns the same rune, and only `invalid` tells the two apart.
char32_t decodeUtf8(std::string_view s, size_t& i, bool* invalid) {
  auto bad = [&]() -> char32_t {
    if (invalid) *invalid = true;
    ++i;
    return 0xFFFD;
  };
  if (invalid) *invalid = false;
  unsigned char c = s[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  int n;
  char32_t r;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    n = 1, r = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 2, r = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 3, r = c & 0x07, min = 0x10000;
  } else {
    return bad();
  }
  // i + n is the index of the last byte needed, so a sequence cut off by the end of the text fails
  // before anything past it is read.
  if (i + n >= s.size()) return bad();
  for (int k = 1; k <= n; ++k) {
    unsigned char cc = s[i + k];
    if ((cc & 0xC0) != 0x80) return bad();
    r = (r << 6) | (cc & 0x3F);
  }
  // The minimum for each length rejects overlong forms: C0 AF would decode to 0x2F, below 0x80,
  // and so is two bad bytes rather than a '/'.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return bad();
  i += n + 1;
  return r;
}

size_t runeCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) decodeUtf8(s, i);
  return n;
}

namespace {

// Non-ASCII ranges that are not graphic: controls, separators, format
// characters, surrogates, private use and non-characters.
constexpr std::array<std::pair<char32_t, char32_t>, 20> kNotPrint{{
    {0x80, 0xA0},       {0xAD, 0xAD},        {0x600, 0x605},     {0x61C, 0x61C},
    {0x6DD, 0x6DD},     {0x70F, 0x70F},      {0x1680, 0x1680},   {0x180E, 0x180E},
    {0x2000, 0x200F},   {0x2028, 0x202F},    {0x205F, 0x206F},   {0x3000, 0x3000},
    {0xD800, 0xF8FF},   {0xFEFF, 0xFEFF},    {0xFFF0, 0xFFFB},   {0xFFFE, 0xFFFF},
    {0xE0000, 0xE00FF}, {0xF0000, 0x10FFFF}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
}};

void appendEscapedRune(std::string& out, char32_t r, char quoteChar, bool asciiOnly) {
  static constexpr char hex[] = "0123456789abcdef";
  // Must come before the printable test: the quote and the backslash are printable and would
  // otherwise be copied bare, ending the literal early or starting an escape.
  if (r == char32_t(quoteChar) || r == '\\') {
    out += '\\';
    out += char(r);
    return;
  }
  if (asciiOnly ? (r < 0x80 && isPrint(r)) : isPrint(r)) {
    appendUtf8(out, r);
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
  }
  auto emit = [&](const char* prefix, int digits) {
    out += prefix;
    for (int s = (digits - 1) * 4; s >= 0; s -= 4) out += hex[(r >> s) & 0xF];
  };
  if (r < ' ' || r == 0x7F)
    emit("\\x", 2);
  else if (r < 0x10000)
    emit("\\u", 4);
  else
    emit("\\U", 8);
}

std::string quoteWith(std::string_view s, bool asciiOnly) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    // Printable ASCII but the quote and the backslash stands for itself: copied a run at a time.
    size_t run = i;
    // Bytes of 0x80 and up fail this test whether char is signed or not, so they fall through to
    // the decoder.
    while (run < s.size() && s[run] >= 0x20 && s[run] < 0x7F && s[run] != '"' && s[run] != '\\')
      ++run;
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    size_t start = i;
    bool invalid = false;
    char32_t r = decodeUtf8(s, i, &invalid);
    // A byte that is not UTF-8 is shown by its own value, \xff for FF, so it stays distinct from a
    // real U+FFFD and from U+00FF.
    if (invalid) {
      static constexpr char hex[] = "0123456789abcdef";
      unsigned char c = s[start];
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
      continue;
    }
    appendEscapedRune(out, r, '"', asciiOnly);
  }
  out += '"';
  return out;
}

}  // namespace

bool isPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  for (auto [lo, hi] : kNotPrint)
    if (r >= lo && r <= hi) return false;
  // The mask catches the last two code points of every plane, such as U+1FFFE, which are never
  // characters.
  if (r > 0x10FFFF || (r & 0xFFFE) == 0xFFFE) return false;
  // Code points no character is assigned to are not graphic either.
  locale_t l = utf8Locale();
  // Without a UTF-8 locale, a rune that passed the checks above counts as printable.
  return !l || iswprint_l(static_cast<wint_t>(r), l);
}

std::string quote(std::string_view s) { return quoteWith(s, false); }
std::string quoteASCII(std::string_view s) { return quoteWith(s, true); }

// A raw literal has no escapes, so a text qualifies only if it can stand there byte for byte: a
// backquote, invalid UTF-8, U+FEFF or a control character rules it out, newlines included. Tab is
// allowed, and an empty text passes.
bool canBackquote(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    bool invalid = false;
    char32_t r = decodeUtf8(s, i, &invalid);
    if (invalid || r == 0xFEFF || r == '`') return false;
    if (r < 0x80 && r != '\t' && (r < ' ' || r == 0x7F)) return false;
  }
  return true;
}

namespace detail {
std::string quoteRuneText(char32_t r, bool asciiOnly) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  std::string out = "'";
  appendEscapedRune(out, r, '\'', asciiOnly);
  out += '\'';
  return out;
}
}  // namespace detail

}  // namespace value
