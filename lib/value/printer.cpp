/*
 * Turns one value into Go-style text for a verb, appending to buf_ under the flags in f. printArg
 * settles nil and the type verb first, then hands the value to the function for its kind, and a
 * verb that kind does not take ends in badVerb, which prints the value again with 'v'. The flags
 * are shared by the whole walk, so code that changes one for its own output puts it back before
 * returning.
 */
#include "value/printer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "value/format.h"
#include "value/key_order.h"

namespace value::detail {

void Printer::writePadding(int n) {
  // A text wider than the field gives a negative n and is written whole, without padding.
  if (n > 0) buf_.append(size_t(n), f.zero ? '0' : ' ');
}

void Printer::pad(std::string_view s) {
  if (!f.widPresent || f.wid == 0) {
    buf_ += s;
    return;
  }
  // Width counts runes, not bytes: a two-byte "é" in a field of 5 gets 4 padding characters.
  int width = f.wid - int(runeCount(s));
  if (!f.minus) writePadding(width);
  buf_ += s;
  if (f.minus) writePadding(width);
}

void Printer::badVerb(const Value& v, char32_t verb) {
  buf_ += "%!";
  appendUtf8(buf_, verb);
  buf_ += '(';
  if (v.isNil()) {
    buf_ += "<nil>";
  } else {
    buf_ += v.typeName();
    buf_ += '=';
    // 'v' is a verb the scalar kinds accept, so this call does not come back to badVerb for them.
    printArg(v, 'v');
  }
  buf_ += ')';
}

void Printer::fmtBool(const Value& v, char32_t verb) {
  if (verb == 't' || verb == 'v')
    pad(v.asBool() ? "true" : "false");
  else
    badVerb(v, verb);
}

void Printer::printArg(const Value& v, char32_t verb, int depth) {
  if (v.isNil()) {
    // Inside a container nil is written for any verb and without padding; as the operand itself it
    // takes only 'T' and 'v'.
    if (depth > 0)
      buf_ += f.sharpV ? "interface {}(nil)" : "<nil>";
    else if (verb == 'T' || verb == 'v')
      pad("<nil>");
    else
      badVerb(v, verb);
    return;
  }
  if (verb == 'T' && depth == 0) {
    fmtS(v.typeName());
    return;
  }
  switch (v.kind()) {
    case Kind::Null:
      return;
    case Kind::Bool:
      return fmtBool(v, verb);
    case Kind::Int:
    case Kind::Uint:
      return fmtInteger(v, verb);
    case Kind::Float:
      return fmtFloat(v, verb);
    case Kind::Complex:
      return fmtComplex(v, verb);
    case Kind::String:
      return fmtString(v, v.asString(), verb);
    case Kind::List:
      return printList(v, verb, depth);
    case Kind::Map:
    case Kind::AnyMap:
      return printMap(v, verb, depth);
    case Kind::Record:
      // The text form stands in for the verbs that take texts.
      if (!v.record().stringer.empty() &&
          (verb == 'v' || verb == 's' || verb == 'q' || verb == 'x' || verb == 'X') && !f.sharpV)
        return fmtString(v, v.record().stringer, verb);
      return printRecord(v, verb, depth);
    case Kind::Time:
      if (verb == 'v' && f.sharpV) return fmtString(v, timeGoString(v.time()), 's');
      if (verb == 'v' || verb == 's' || verb == 'q' || verb == 'x' || verb == 'X')
        return fmtString(v, timeString(v.time()), verb);
      return badVerb(v, verb);
  }
}

void Printer::fmtInteger(const Value& v, char32_t verb) {
  bool isSigned = v.kind() == Kind::Int;
  uint64_t u = isSigned ? uint64_t(v.asInt()) : v.asUint();
  bool negative = isSigned && v.asInt() < 0;
  // Negating in unsigned arithmetic is defined for the smallest int64 too, giving 2^63, where
  // negating the signed value would overflow.
  if (negative) u = uint64_t(0) - u;
  switch (verb) {
    case 'v':
      if (f.sharpV && !isSigned) {
        // Unsigned values print in hex under %#v, 255 as 0xff. The sharp flag asks for the prefix
        // and must not leak into values printed later.
        FmtFlags saved = f;
        f.sharp = true;
        fmtIntegerBase(u, false, 16, 'x', false);
        f = saved;
        return;
      }
      return fmtIntegerBase(u, negative, 10, verb, false);
    case 'd':
      return fmtIntegerBase(u, negative, 10, verb, false);
    case 'b':
      return fmtIntegerBase(u, negative, 2, verb, false);
    case 'o':
    case 'O':
      return fmtIntegerBase(u, negative, 8, verb, false);
    case 'x':
      return fmtIntegerBase(u, negative, 16, verb, false);
    case 'X':
      return fmtIntegerBase(u, negative, 16, verb, true);
    case 'c':
    case 'q': {
      uint64_t raw = isSigned ? uint64_t(v.asInt()) : v.asUint();
      // A negative int becomes a huge unsigned number here, so it also ends as U+FFFD.
      char32_t r = raw > 0x10FFFF ? 0xFFFD : char32_t(raw);
      if (verb == 'q') return pad(quoteRuneText(r, f.plus));
      std::string s;
      appendUtf8(s, r);
      return pad(s);
    }
    case 'U':
      return fmtUnicode(isSigned ? uint64_t(v.asInt()) : v.asUint());
    default:
      return badVerb(v, verb);
  }
}

// Fills tmp from its end towards its start: digits, leading zeros, base prefix, then sign. Prefix
// characters are therefore stored in reverse, 'x' before '0'.
void Printer::fmtIntegerBase(uint64_t u, bool negative, int base, char32_t verb, bool upper) {
  const char* digits = upper ? "0123456789ABCDEFX" : "0123456789abcdefx";
  int prec = 0;
  if (f.precPresent) {
    prec = f.prec;
    // Zero with an explicit precision of 0 has no digits at all; just the field width is written,
    // in spaces.
    if (prec == 0 && u == 0) {
      bool z = f.zero;
      f.zero = false;
      writePadding(f.wid);
      f.zero = z;
      return;
    }
  } else if (f.zero && f.widPresent) {
    // Zero padding is done as a precision so that zeros land after the sign: -42 in a width of 6
    // gets precision 5, giving 00042 and then -00042.
    prec = f.wid;
    if (negative || f.plus || f.space) --prec;
  }
  char tmp[200];
  int i = sizeof tmp;
  do {
    tmp[--i] = digits[u % base];
    u /= base;
  } while (u != 0 && i > 0);
  // Leaves 8 bytes free in front of the digits for the prefix and sign.
  int maxDigits = int(sizeof tmp) - 8;
  if (prec > maxDigits) prec = maxDigits;
  while (i > 8 && prec > int(sizeof tmp) - i) tmp[--i] = '0';
  if (f.sharp) {
    if (base == 2)
      tmp[--i] = 'b', tmp[--i] = '0';
    else if (base == 8 && tmp[i] != '0')
      tmp[--i] = '0';
    else if (base == 16)
      tmp[--i] = digits[16], tmp[--i] = '0';
  }
  if (verb == 'O') tmp[--i] = 'o', tmp[--i] = '0';
  if (negative)
    tmp[--i] = '-';
  else if (f.plus)
    tmp[--i] = '+';
  else if (f.space)
    tmp[--i] = ' ';
  bool z = f.zero;
  // Any zeros are already among the digits; pad would otherwise put more in front of the sign.
  f.zero = false;
  pad(std::string_view(tmp + i, sizeof tmp - i));
  f.zero = z;
}

void Printer::fmtUnicode(uint64_t u) {
  // At least four hex digits, so 0xE9 gives U+00E9, and with the sharp flag U+00E9 'é'.
  int prec = f.precPresent && f.prec > 4 ? std::min(f.prec, 64) : 4;
  std::string s = "U+";
  std::string hex = fmt::format("{:X}", u);
  if (int(hex.size()) < prec) s.append(prec - hex.size(), '0');
  s += hex;
  if (f.sharp && u <= 0x10FFFF && isPrint(char32_t(u))) {
    s += " '";
    appendUtf8(s, char32_t(u));
    s += '\'';
  }
  bool z = f.zero;
  f.zero = false;
  pad(s);
  f.zero = z;
}

}  // namespace value::detail
