/*
 * Converts between UTF-8 and code points and answers case and class questions about single code
 * points. The case functions try ASCII arithmetic and a small digraph table before asking the C
 * library with an explicit UTF-8 locale, so the process locale does not matter. If that locale is
 * unavailable, other characters keep their case and the locale-based tests answer false. White
 * space is decided from a fixed list, which trimSpace relies on.
 */
#include "funcs/unicode_text.h"

#include <cwctype>

#include "value/format.h"
#include "value/utf8_locale.h"

namespace funcs {

namespace {

// Title-case digraphs, the only runes whose title case differs from upper case
// in common text.
struct Digraph {
  char32_t upper, title, lower;
};
constexpr Digraph kDigraphs[] = {{0x01C4, 0x01C5, 0x01C6},
                                 {0x01C7, 0x01C8, 0x01C9},
                                 {0x01CA, 0x01CB, 0x01CC},
                                 {0x01F1, 0x01F2, 0x01F3}};

const Digraph* digraph(char32_t r) {
  for (const auto& d : kDigraphs)
    if (r == d.upper || r == d.title || r == d.lower) return &d;
  return nullptr;
}

}  // namespace

std::u32string runes(std::string_view s) {
  std::u32string out;
  // Each rune takes at least one byte, so this is enough room.
  out.reserve(s.size());
  // decodeUtf8 moves `i` past what it read, which is why the loop has no step of its own.
  for (size_t i = 0; i < s.size();) out.push_back(value::decodeUtf8(s, i));
  return out;
}

std::string utf8(std::u32string_view r) {
  std::string out;
  out.reserve(r.size());
  for (char32_t c : r) value::appendUtf8(out, c);
  return out;
}

char32_t toUpper(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
  if (const Digraph* d = digraph(r)) return d->upper;
  locale_t l = value::utf8Locale();
  return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(r), l)) : r;
}

char32_t toLower(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  if (const Digraph* d = digraph(r)) return d->lower;
  locale_t l = value::utf8Locale();
  return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(r), l)) : r;
}

// Only the digraphs have a title form of their own here: U+01C6 gives U+01C5, while 'a' falls
// through to 'A'.
char32_t toTitle(char32_t r) {
  if (const Digraph* d = digraph(r)) return d->title;
  return toUpper(r);
}

bool isTitle(char32_t r) {
  const Digraph* d = digraph(r);
  return d && d->title == r;
}

bool isUpper(char32_t r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z';
  if (const Digraph* d = digraph(r)) return d->upper == r;
  locale_t l = value::utf8Locale();
  return l && iswupper_l(static_cast<wint_t>(r), l);
}

bool isLower(char32_t r) {
  if (r < 0x80) return r >= 'a' && r <= 'z';
  if (const Digraph* d = digraph(r)) return d->lower == r;
  locale_t l = value::utf8Locale();
  return l && iswlower_l(static_cast<wint_t>(r), l);
}

bool isLetter(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
  locale_t l = value::utf8Locale();
  return l && iswalpha_l(static_cast<wint_t>(r), l) && !iswdigit_l(static_cast<wint_t>(r), l);
}

bool isDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  locale_t l = value::utf8Locale();
  // glibc classes other scripts' decimal digits as alphabetic, not as digits.
  return l && iswdigit_l(static_cast<wint_t>(r), l);
}

// The no-break spaces U+00A0 and U+202F count here, although glibc's iswspace leaves them out.
bool isSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string mapRunes(std::string_view s, char32_t (*f)(char32_t)) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) value::appendUtf8(out, f(value::decodeUtf8(s, i)));
  return out;
}

// The result is a view into `s`, so the text behind `s` must outlive it.
std::string_view trimSpace(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    // Decoding moves a copy, so `b` advances only once the rune proves to be white space.
    size_t j = b;
    if (!isSpace(value::decodeUtf8(s, j))) break;
    b = j;
  }
  size_t e = s.size();
  while (e > b) {
    // Step back to the start of the last rune.
    size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t j = start;
    // The rune must also end exactly at `e`; otherwise the bytes are stray continuation bytes and
    // trimming stops. For "a" followed by C2 A0, `start` steps back to 1, the rune ends at 3, and
    // `e` becomes 1.
    if (!isSpace(value::decodeUtf8(s, j)) || j != e) break;
    e = start;
  }
  return s.substr(b, e - b);
}

}  // namespace funcs
