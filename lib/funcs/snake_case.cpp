// snakecase and kebabcase: words split at case changes and at changes between
// letters, numbers and other runes; separators become '_' or '-'.
#include <algorithm>
#include <vector>

#include "funcs/text_case.h"
#include "funcs/unicode_text.h"
#include "value/format.h"

namespace funcs {

namespace {

// Connector (separator), Upper, Lower (every other letter), Number, Punctuation, Other.
enum class Cls { C, U, L, N, P, O };

bool inRanges(char32_t r, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (auto [lo, hi] : ranges)
    if (r >= lo && r <= hi) return true;
  return false;
}

// Ideographs are not word letters: they form words of their own.
bool ideograph(char32_t r) {
  return inRanges(r, {{0x3006, 0x3006},
                      {0x3400, 0x4DBF},
                      {0x4E00, 0x9FFF},
                      {0xF900, 0xFAFF},
                      {0x17000, 0x18CFF},
                      {0x1B170, 0x1B2FF},
                      {0x20000, 0x3FFFF}});
}

// Numbers beyond the decimal digits: superscripts, fractions, numeral letters, circled numbers.
bool otherNumber(char32_t r) {
  return inRanges(r, {{0xB2, 0xB3},
                      {0xB9, 0xB9},
                      {0xBC, 0xBE},
                      {0x2070, 0x2079},
                      {0x2080, 0x2089},
                      {0x2150, 0x2182},
                      {0x2185, 0x2189},
                      {0x2460, 0x249B},
                      {0x24EA, 0x24FF},
                      {0x2776, 0x2793},
                      {0x3007, 0x3007},
                      {0x3021, 0x3029},
                      {0x3038, 0x303A}});
}

bool punctuation(char32_t r) {
  if (r < 0x80)
    return r > ' ' && r < 0x7F && !isLetter(r) && !isDigit(r) &&
           !inRanges(r, {{'$', '$'},
                         {'+', '+'},
                         {'<', '>'},
                         {'^', '^'},
                         {'`', '`'},
                         {'|', '|'},
                         {'~', '~'}});
  return inRanges(r, {{0xA1, 0xA1},
                      {0xA7, 0xA7},
                      {0xAB, 0xAB},
                      {0xB6, 0xB7},
                      {0xBB, 0xBB},
                      {0xBF, 0xBF},
                      {0x2010, 0x2027},
                      {0x2030, 0x2043},
                      {0x2045, 0x2051},
                      {0x2053, 0x205E},
                      {0x3001, 0x3003},
                      {0x3008, 0x3011},
                      {0x3014, 0x301F},
                      {0xFF01, 0xFF03},
                      {0xFF05, 0xFF0A},
                      {0xFF0C, 0xFF0F}});
}

// Marks and enclosed letters are neither letters nor words of their own kind.
bool markOrSymbol(char32_t r) {
  return inRanges(r, {{0x0300, 0x036F},
                      {0x0483, 0x0489},
                      {0x1AB0, 0x1AFF},
                      {0x1DC0, 0x1DFF},
                      {0x200B, 0x200F},
                      {0x20D0, 0x20FF},
                      {0x24B6, 0x24E9},
                      {0xFE20, 0xFE2F},
                      {0xFEFF, 0xFEFF}});
}

Cls classify(char32_t r) {
  if (r == '_' || r == '-' || isSpace(r)) return Cls::C;
  if (markOrSymbol(r)) return Cls::O;
  if (isDigit(r) || otherNumber(r)) return Cls::N;
  if (isUpper(r)) return Cls::U;
  if (punctuation(r)) return Cls::P;
  if (isLetter(r)) return ideograph(r) ? Cls::O : Cls::L;
  return Cls::O;
}

// Whether a '_' goes between runes i-1 and i; `numberWord`: the current word began with a number.
bool wordBreak(const std::vector<Cls>& c, size_t i, bool numberWord) {
  Cls p = c[i - 1], cur = c[i];
  if (p == Cls::C || p == Cls::P || cur == Cls::C || cur == Cls::P) return false;
  if (cur == Cls::N) {
    if (p == Cls::N || (p == Cls::L && numberWord)) return false;
    // A number starts a word when lower-case letters follow it ("a1b" -> "a_1b"); else it ends one.
    size_t j = i;
    while (j < c.size() && c[j] == Cls::N) ++j;
    return j < c.size() && c[j] == Cls::L;
  }
  switch (p) {
    case Cls::N:
    case Cls::L:
      return cur == Cls::U || cur == Cls::O;
    case Cls::U:
      if (cur == Cls::U)
        return i + 1 < c.size() && c[i + 1] == Cls::L;  // "HTTPServer": before the S
      return cur == Cls::O;
    case Cls::O:
      return cur == Cls::L || cur == Cls::U;
    default:
      return false;
  }
}

// One rune of the input with the bytes it came from.
struct Rune {
  char32_t r;
  size_t begin, end;
};

// Words joined by `delim`: separators become it, except that '-' and '_'
// right after punctuation (and the connectors after them) stay as written.
// U+FFFD (and so each invalid byte) takes no part in the splitting: it goes
// with the rune after it (at the end, with the one before), and is written as
// that rune is: as written beside one copied, as U+FFFD beside an upper-case
// rune or a separator, which are written anew.
std::string delimitedWords(const std::string& s, char32_t delim) {
  std::vector<Rune> r;  // the runes that count, U+FFFD left out
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t b = i;
    char32_t x = value::decodeUtf8(s, i);
    if (x != 0xFFFD) r.push_back({x, b, i});
  }
  if (r.empty()) return s;
  std::vector<Cls> c;
  c.reserve(r.size());
  for (const Rune& x : r) c.push_back(classify(x.r));
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  // The bytes of s in [from, to), which hold only U+FFFD runes, written as
  // they are or anew.
  auto replacements = [&](size_t from, size_t to, bool anew) {
    if (!anew) return void(out.append(s, from, to - from));
    for (size_t k = from; k < to;) {
      value::decodeUtf8(s, k);
      value::appendUtf8(out, 0xFFFD);
    }
  };
  // Where a delimiter goes before a rune, the separators kept as written, and
  // which runes are written anew: the other separators, and the letters of a
  // word that holds an upper-case one.
  std::vector<char> breaks(r.size()), kept(r.size()), anew(r.size());
  bool numberWord = false;
  bool afterPunct = false;  // a hyphen right after punctuation (and connectors) stays a hyphen
  for (size_t i = 0; i < r.size(); ++i) {
    if (c[i] == Cls::C) {
      bool dash = r[i].r == '-' || r[i].r == '_';
      kept[i] = dash && afterPunct;
      anew[i] = !kept[i];
      afterPunct = afterPunct && dash;
      continue;
    }
    afterPunct = c[i] == Cls::P;
    bool starts = i == 0 || c[i - 1] == Cls::C || c[i - 1] == Cls::P;
    if (!starts && wordBreak(c, i, numberWord)) breaks[i] = starts = true;
    if (starts) numberWord = c[i] == Cls::N;
  }
  auto letter = [&](size_t i) { return c[i] == Cls::U || c[i] == Cls::L; };
  for (size_t i = 0; i < r.size();) {
    size_t j = i + 1;
    if (letter(i)) {
      bool upper = c[i] == Cls::U;
      for (; j < r.size() && letter(j) && !breaks[j]; ++j) upper = upper || c[j] == Cls::U;
      if (upper) std::fill(anew.begin() + i, anew.begin() + j, true);
    }
    i = j;
  }
  for (size_t i = 0; i < r.size(); ++i) {
    if (breaks[i]) value::appendUtf8(out, delim);
    replacements(i == 0 ? 0 : r[i - 1].end, r[i].begin, anew[i]);
    if (c[i] == Cls::C && !kept[i])
      value::appendUtf8(out, delim);
    else if (c[i] == Cls::U)
      value::appendUtf8(out, toLower(r[i].r));
    else
      out.append(s, r[i].begin, r[i].end - r[i].begin);
  }
  replacements(r.back().end, s.size(), anew.back());
  return out;
}

}  // namespace

std::string snakeCase(const std::string& s) { return delimitedWords(s, U'_'); }
std::string kebabCase(const std::string& s) { return delimitedWords(s, U'-'); }

}  // namespace funcs
