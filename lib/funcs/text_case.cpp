#include "funcs/text_case.h"

#include <vector>

#include "funcs/unicode_text.h"

namespace funcs {

namespace {

// Word separators of title case: everything but letters, digits and '_'.
bool titleSeparator(char32_t r) {
  if (r < 0x80) {
    bool alnum = (r >= '0' && r <= '9') || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || r == '_';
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
    if (isUpper(c) || isTitle(c)) c = toLower(c);
    else if (isLower(c)) c = toTitle(c);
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

namespace {

enum class WordKind { Alpha, Number, Connector, Punct };

struct Word {
  WordKind kind;
  std::u32string text;
};

WordKind classify(char32_t c) {
  if (connector(c)) return WordKind::Connector;
  if (isDigit(c)) return WordKind::Number;
  if (isLetter(c)) return WordKind::Alpha;
  return WordKind::Punct;
}

// Splits into letter words (also at case changes: "fooBar", "HTTPServer"),
// digit runs, and single connector or punctuation runes.
std::vector<Word> words(const std::u32string& r) {
  std::vector<Word> out;
  for (size_t i = 0; i < r.size();) {
    WordKind k = classify(r[i]);
    size_t j = i + 1;
    if (k == WordKind::Number) {
      while (j < r.size() && classify(r[j]) == WordKind::Number) ++j;
    } else if (k == WordKind::Alpha) {
      if (isUpper(r[i])) {
        while (j < r.size() && classify(r[j]) == WordKind::Alpha && isUpper(r[j])) ++j;
        // "HTTPServer": the last capital of a run starts the next word.
        if (j - i > 1 && j < r.size() && classify(r[j]) == WordKind::Alpha) --j;
      }
      while (j < r.size() && classify(r[j]) == WordKind::Alpha && !isUpper(r[j])) ++j;
    }
    out.push_back({k, r.substr(i, j - i)});
    i = j;
  }
  return out;
}

bool startsLower(const Word& w) { return w.kind == WordKind::Alpha && !isUpper(w.text[0]); }
bool wordish(const Word& w) { return w.kind == WordKind::Alpha || w.kind == WordKind::Number; }

}  // namespace

std::string snakeCase(const std::string& s) {
  std::vector<Word> ws = words(runes(s));
  std::u32string out;
  auto emit = [&](const Word& w) {
    if (w.kind == WordKind::Connector) {
      out.push_back('_');
      return;
    }
    for (char32_t c : w.text) out.push_back(toLower(c));
  };
  for (size_t i = 0; i < ws.size(); ++i) {
    const Word& w = ws[i];
    bool afterWord = i > 0 && wordish(ws[i - 1]);
    if (w.kind == WordKind::Number && !afterWord) {
      // A number that starts a word takes the letters and digits after it.
      while (i < ws.size() && wordish(ws[i])) emit(ws[i++]);
      --i;
      continue;
    }
    if (w.kind == WordKind::Number) {
      // After letters: glued to them, unless lower-case letters follow ("HTTP2xx" -> "http_2xx").
      if (i + 1 < ws.size() && startsLower(ws[i + 1])) {
        out.push_back('_');
        emit(w);
        emit(ws[++i]);
        continue;
      }
      emit(w);
      continue;
    }
    if (w.kind == WordKind::Alpha && afterWord) out.push_back('_');
    emit(w);
  }
  return utf8(out);
}

}  // namespace funcs
