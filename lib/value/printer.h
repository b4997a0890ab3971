// The formatting engine behind sprintf and toString: one operand printed with
// one verb and the current flags, following Go's fmt rules.
#pragma once

#include <string>
#include <string_view>

#include "value/limits.h"
#include "value/value.h"

namespace value::detail {

struct FmtFlags {
  bool plus = false, minus = false, sharp = false, space = false, zero = false;
  bool plusV = false, sharpV = false;  // %+v and %#v
  bool widPresent = false, precPresent = false;
  int wid = 0, prec = 0;
};

class Printer {
 public:
  explicit Printer(std::string& out) : buf_(out), start_(out.size()) {}

  FmtFlags f;

  /// Prints `v` with `verb` at nesting `depth` (0 for an operand of its own).
  /// Throws LimitError for a value that contains itself, nests deeper than
  /// kMaxNesting or prints to more than kMaxTextSize bytes.
  void printArg(const Value& v, char32_t verb, int depth = 0);

 private:
  void badVerb(const Value& v, char32_t verb);
  void pad(std::string_view s);
  void writePadding(int n);
  void fmtBool(const Value& v, char32_t verb);
  void fmtInteger(const Value& v, char32_t verb);
  void fmtIntegerBase(uint64_t u, bool negative, int base, char32_t verb, bool upper);
  void fmtUnicode(uint64_t u);
  void fmtFloat(const Value& v, char32_t verb);
  void fmtComplex(const Value& v, char32_t verb);
  void fmtFloatCore(double x, int bits, char verb, int prec);
  void fmtString(const Value& v, std::string_view s, char32_t verb);
  void fmtS(std::string_view s);
  void fmtQ(std::string_view s);
  void fmtSx(std::string_view s, bool upper);
  void printList(const Value& v, char32_t verb, int depth);
  void printMap(const Value& v, char32_t verb, int depth);
  void printRecord(const Value& v, char32_t verb, int depth);
  void printElem(const Value& v, char32_t verb, int depth);

  std::string& buf_;
  size_t start_;  // where this printing began in buf_
  NestingPath path_;
};

/// Go-syntax quoting of a rune ('x'), as %q prints integers.
std::string quoteRuneText(char32_t r, bool asciiOnly);

}  // namespace value::detail
