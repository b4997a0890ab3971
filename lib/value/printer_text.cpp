// Floats and texts under Go's verbs and flags.
#include <bit>
#include <cmath>
#include <complex>
#include <optional>
#include <string>

#include "value/format.h"
#include "value/printer.h"

namespace value::detail {

// The default precision of a float verb (-1: the shortest exact form), or
// none for a verb floats do not take.
static std::optional<int> floatPrecision(char32_t verb) {
  // A precision given in the flags replaces this default later, in fmtFloatCore.
  switch (verb) {
    case 'v':
    case 'b':
    case 'g':
    case 'G':
    case 'x':
    case 'X':
      return -1;
    case 'f':
    case 'e':
    case 'E':
    case 'F':
      return 6;
    default:
      return std::nullopt;
  }
}

// Call it only after floatPrecision has accepted the verb: that leaves ASCII letters alone, so the
// narrowing to char loses nothing.
static char floatVerb(char32_t verb) { return verb == 'v' ? 'g' : char(verb); }

void Printer::fmtFloat(const Value& v, char32_t verb) {
  auto prec = floatPrecision(verb);
  if (!prec) return badVerb(v, verb);
  // A float32 is held as a double, so its type tag picks the width: at 32 bits the shortest form
  // of 0.1 is 0.1, where 64 bits would need 0.10000000149011612.
  fmtFloatCore(v.asFloat(), v.goType() == GoType::Float32 ? 32 : 64, floatVerb(verb), *prec);
}

// "(re+imi)": each part as a float under the same verb, width and precision;
// the imaginary part always shows its sign.
void Printer::fmtComplex(const Value& v, char32_t verb) {
  auto prec = floatPrecision(verb);
  if (!prec) return badVerb(v, verb);
  std::complex<double> c = v.asComplex();
  bool plus = f.plus;
  buf_ += '(';
  fmtFloatCore(c.real(), 64, floatVerb(verb), *prec);
  // Forces the '+' that joins the parts, as in (1+2i); a negative part brings its own '-'. The old
  // flag is put back below because f also serves the operands and elements printed next.
  f.plus = true;
  fmtFloatCore(c.imag(), 64, floatVerb(verb), *prec);
  buf_ += "i)";
  f.plus = plus;
}

// With '#': keep a decimal point and, for %g and %x, trailing zeros up to the precision.
static void sharpFloat(std::string& num, char verb, int prec) {
  // Counts the significant digits still owed. For 1.5 under %#g it starts at 6, the digits 1 and 5
  // take it to 4, and four zeros make 1.50000.
  int digits = 0;
  if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'x') digits = prec < 0 ? 6 : prec;
  std::string tail;
  bool hasPoint = false, sawNonzero = false;
  for (size_t i = 1; i < num.size(); ++i) {
    char c = num[i];
    if (c == '.') {
      hasPoint = true;
    } else if (c == 'p' || c == 'P' || ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
      // The exponent is set aside so that the point and zeros land before it: 1e+06 becomes
      // 1.00000e+06. Under the hex verbs 'e' is a digit, and only 'p' starts an exponent.
      tail = num.substr(i);
      num.resize(i);
      break;
    } else {
      if (c != '0') sawNonzero = true;
      if (sawNonzero) --digits;
    }
  }
  if (!hasPoint) {
    // The loop skips leading zeros, so a lone 0 has not been counted yet. Counting it here gives
    // 0.00000, six digits in all.
    if (num.size() == 2 && num[1] == '0') --digits;
    num += '.';
  }
  if (digits > 0) num.append(size_t(digits), '0');
  num += tail;
}

// Leaves the sign to the caller. For 1.0 at 64 bits the stored exponent is 1023 and the mantissa
// with its implicit bit is 2^52, so the exponent becomes 1023 - 1075 = -52 and the text
// 4503599627370496p-52.
static std::string binaryExponentForm(double x, int bits) {
  int mantBits = bits == 32 ? 23 : 52;
  int bias = bits == 32 ? 127 : 1023;
  uint64_t raw = bits == 32 ? std::bit_cast<uint32_t>(float(x)) : std::bit_cast<uint64_t>(x);
  int exp = int((raw >> mantBits) & (bits == 32 ? 0xFF : 0x7FF));
  uint64_t mant = raw & ((uint64_t(1) << mantBits) - 1);
  if (exp == 0)
    exp = 1;  // subnormal: no implicit bit
  else
    mant |= uint64_t(1) << mantBits;
  exp -= bias + mantBits;
  return std::to_string(mant) + "p" + (exp < 0 ? "-" : "+") + std::to_string(std::abs(exp));
}

void Printer::fmtFloatCore(double x, int bits, char verb, int prec) {
  if (f.precPresent) prec = f.prec;
  std::string num = "+";
  if (verb == 'b' && std::isfinite(x)) {
    // Binary exponent form: the stored mantissa (with its implicit bit), 'p', exponent of two.
    if (std::signbit(x)) num = "+-";
    num += binaryExponentForm(x, bits);
  } else if (verb == 'b') {
    appendFloat(num, x, 'g', -1, bits);
  } else {
    appendFloat(num, x, verb, prec, bits);
  }
  // The text began with a '+' so that num[0] is a sign from here on. A number that brought its own
  // sign now has two: "+-1.5" is cut to "-1.5".
  if (num[1] == '-' || num[1] == '+') num.erase(0, 1);
  if (f.space && num[0] == '+' && !f.plus) num[0] = ' ';
  // Infinities and NaN are padded with the zero flag off, since zeros in front would make no
  // number. NaN also drops its '+' unless a sign or space was asked for.
  if (num[1] == 'I' || num[1] == 'N') {
    bool z = f.zero;
    f.zero = false;
    if (num[1] == 'N' && !f.space && !f.plus) num.erase(0, 1);
    pad(num);
    f.zero = z;
    return;
  }
  if (f.sharp && verb != 'b') sharpFloat(num, verb, prec);
  if (f.plus || num[0] != '+') {
    // Zero padding goes between the sign and the digits.
    if (f.zero && f.widPresent && f.wid > int(num.size())) {
      // For -1.5 with width 8, precision 2 and the zero flag, num is "-1.50": the '-' goes out
      // first, then three fill characters, then "1.50", giving -0001.50.
      buf_ += num[0];
      writePadding(f.wid - int(num.size()));
      buf_.append(num, 1);
      return;
    }
    pad(num);
    return;
  }
  // A positive number without plus or space flag drops the sign slot before padding, so the slot
  // takes no column.
  pad(std::string_view(num).substr(1));
}

// Precision counts runes here, so a cut never splits a character: "héllo" at precision 2 keeps
// "hé", three bytes. Each invalid byte counts as one rune.
static std::string_view truncateRunes(std::string_view s, const FmtFlags& f) {
  if (!f.precPresent) return s;
  size_t i = 0;
  for (int n = 0; n < f.prec && i < s.size(); ++n) decodeUtf8(s, i);
  return s.substr(0, i);
}

void Printer::fmtS(std::string_view s) { pad(truncateRunes(s, f)); }

void Printer::fmtQ(std::string_view s) {
  // Cutting comes before quoting, so the precision applies to the raw text and neither quotes nor
  // escapes use it up.
  s = truncateRunes(s, f);
  if (f.sharp && canBackquote(s)) {
    std::string q = "`";
    q += s;
    q += '`';
    pad(q);
    return;
  }
  pad(f.plus ? quoteASCII(s) : quote(s));
}

void Printer::fmtSx(std::string_view s, bool upper) {
  const char* digits = upper ? "0123456789ABCDEFX" : "0123456789abcdefx";
  int length = int(s.size());
  // In hex the precision counts bytes, unlike the runes of fmtS and fmtQ.
  if (f.precPresent && f.prec < length) length = f.prec;
  int width = 2 * length;
  if (width <= 0) {
    if (f.widPresent) writePadding(f.wid);
    return;
  }
  // The width must be known before the first byte goes out, as left padding precedes it. Three
  // bytes take 6 columns plain, 8 as 0x616263, and 12 + 2 = 14 as 0x61 0x62 0x63.
  if (f.space) {
    if (f.sharp) width *= 2;
    width += length - 1;
  } else if (f.sharp) {
    width += 2;
  }
  if (f.widPresent && f.wid > width && !f.minus) writePadding(f.wid - width);
  if (f.sharp) buf_ += '0', buf_ += digits[16];
  for (int i = 0; i < length; ++i) {
    if (f.space && i > 0) {
      buf_ += ' ';
      if (f.sharp) buf_ += '0', buf_ += digits[16];
    }
    unsigned char c = s[i];
    buf_ += digits[c >> 4];
    buf_ += digits[c & 0xF];
  }
  if (f.widPresent && f.wid > width && f.minus) writePadding(f.wid - width);
}

void Printer::fmtString(const Value& v, std::string_view s, char32_t verb) {
  switch (verb) {
    case 'v':
      if (f.sharpV) return fmtQ(s);
      return fmtS(s);
    case 's':
      return fmtS(s);
    case 'x':
      return fmtSx(s, false);
    case 'X':
      return fmtSx(s, true);
    case 'q':
      return fmtQ(s);
    default:
      return badVerb(v, verb);
  }
}

}  // namespace value::detail
