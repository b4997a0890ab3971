#include "funcs/text_case.h"

#include <vector>

#include "funcs/unicode_text.h"

namespace funcs {

namespace {

// Word separators of title case: everything but letters, digits and '_'.
bool titleSeparator(char32_t r) {
  if (r < 0x80) {
    bool alnum =
        (r >= '0' && r <= '9') || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || r == '_';
    return !alnum;
  }
  if (isLetter(r) || isDigit(r)) return false;
  return isSpace(r);
}

bool connector(char32_t r) { return r == '-' || r == '_' || isSpace(r); }

}  // namespace

std::string titleWords(const std::string& s) {
  std::u32string r = runes(s);
  char32_t prev = ' ';
  for (char32_t& c : r) {
    char32_t orig = c;
    if (titleSeparator(prev)) c = toTitle(c);
    prev = orig;
  }
  return utf8(r);
}

std::string untitleWords(const std::string& s) {
  std::u32string r = runes(s);
  bool next = true;
  for (char32_t& c : r) {
    if (isSpace(c)) {
      next = true;
    } else if (next) {
      c = toLower(c);
      next = false;
    }
  }
  return utf8(r);
}

std::string swapCase(const std::string& s) {
  std::u32string r = runes(s);
  for (char32_t& c : r) {
    // Lower case goes to title case, which differs from upper case for digraphs ("ǆ" -> "ǅ").
    if (isUpper(c) || isTitle(c))
      c = toLower(c);
    else if (isLower(c))
      c = toTitle(c);
  }
  return utf8(r);
}

std::string camelCase(const std::string& s) {
  std::u32string r = runes(s);
  std::u32string out;
  size_t i = 0;
  // Leading connectors are kept as they are.
  while (i < r.size() && connector(r[i])) out.push_back(r[i++]);
  if (i == r.size()) {
    // Only connectors: the last one appears twice.
    if (!r.empty()) out.push_back(r.back());
    return utf8(out);
  }
  char32_t cur = toUpper(r[i++]);
  for (; i < r.size(); ++i) {
    char32_t prev = cur;
    cur = r[i];
    if (connector(cur) && connector(prev)) {
      out.push_back(prev);
      continue;
    }
    if (connector(prev)) {
      cur = toUpper(cur);
    } else {
      cur = toLower(cur);
      out.push_back(prev);
    }
  }
  out.push_back(cur);
  return utf8(out);
}

}  // namespace funcs
