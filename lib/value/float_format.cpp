// Float to text as Go writes floats: shortest round-tripping digits or a fixed
// precision, in %e, %f, %g or hexadecimal %x form.
#include <charconv>
#include <cmath>
#include <cstdint>

#include "value/format.h"

namespace value {
namespace {

// A decimal 0.d1d2d3... x 10^dp; no digits means zero.
struct Digits {
  char buf[800];
  int nd = 0;
  int dp = 0;
};

// Reads to_chars' scientific output ("1.25e+02") into digits with trailing zeros dropped.
void fromScientific(const char* p, const char* end, Digits& d) {
  d.nd = 0;
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.' && *p != '-') d.buf[d.nd++] = *p;
  int exp = 0;
  // from_chars rejects a leading plus but reads a minus, so only the plus is stepped over.
  if (p != end) std::from_chars(p + 1 + (p[1] == '+'), end, exp);
  while (d.nd > 0 && d.buf[d.nd - 1] == '0') --d.nd;
  // The point moves from behind the first digit to in front of it, hence the one: 1.25e+02 becomes
  // digits 125 with dp 3. Zero has lost all its digits by now and gets dp 0.
  d.dp = d.nd == 0 ? 0 : exp + 1;
}

// Digits of |f| rounded to `sig` significant digits, or the shortest exact ones when sig < 0.
void significant(double f, int sig, int bits, Digits& d) {
  char tmp[820];
  std::to_chars_result r;
  f = std::fabs(f);
  if (sig < 0) {
    // The shortest digits depend on the width: 0.1f gives 0.1 as a float, but 0.10000000149011612
    // if treated as a double.
    r = bits == 32 ? std::to_chars(tmp, tmp + sizeof tmp, float(f), std::chars_format::scientific)
                   : std::to_chars(tmp, tmp + sizeof tmp, f, std::chars_format::scientific);
  } else {
    // No double has more than 767 significant decimal digits, so the cap loses nothing; fmtE pads
    // the rest with zeros.
    if (sig > 767) sig = 767;
    // to_chars counts places after the point, and scientific form has one digit before it.
    r = std::to_chars(tmp, tmp + sizeof tmp, f, std::chars_format::scientific,
                      sig > 0 ? sig - 1 : 0);
  }
  fromScientific(tmp, r.ptr, d);
}

// Digits of |f| rounded to `prec` places after the decimal point.
void fixedDigits(double f, int prec, Digits& d) {
  if (prec > 700) prec = 700;
  char tmp[1200];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, std::fabs(f), std::chars_format::fixed, prec);
  d.nd = 0;
  d.dp = 0;
  bool intPart = true;
  for (const char* p = tmp; p != r.ptr; ++p) {
    if (*p == '.') {
      intPart = false;
      continue;
    }
    // Leading zeros are not stored, but behind the point they lower dp: 0.05 becomes digit 5 with
    // dp -1, that is 0.5 x 10^-1.
    if (d.nd == 0 && *p == '0') {
      if (!intPart) --d.dp;
      continue;
    }
    d.buf[d.nd++] = *p;
    if (intPart) ++d.dp;
  }
  while (d.nd > 0 && d.buf[d.nd - 1] == '0') --d.nd;
  // A value rounded to 0.00 would otherwise keep dp -2, and zero must have a single form.
  if (d.nd == 0) d.dp = 0;
}

// Does no rounding: the digits must already be cut to prec + 1, and missing ones are filled with
// zeros.
void fmtE(std::string& out, bool neg, const Digits& d, int prec, char e) {
  if (neg) out += '-';
  out += d.nd == 0 ? '0' : d.buf[0];
  if (prec > 0) {
    out += '.';
    int i = 1;
    for (; i < d.nd && i <= prec; ++i) out += d.buf[i];
    for (; i <= prec; ++i) out += '0';
  }
  out += e;
  int exp = d.nd == 0 ? 0 : d.dp - 1;
  out += exp < 0 ? '-' : '+';
  if (exp < 0) exp = -exp;
  // The exponent has at least two digits: 5 is written as e+05.
  if (exp < 10) out += '0';
  char tmp[8];
  auto r = std::to_chars(tmp, tmp + 8, exp);
  out.append(tmp, r.ptr);
}

void fmtF(std::string& out, bool neg, const Digits& d, int prec) {
  if (neg) out += '-';
  if (d.dp > 0) {
    // When the digits end before the point, zeros fill the gap: digits 12 with dp 4 give 1200.
    int m = std::min(d.nd, d.dp);
    out.append(d.buf, m);
    out.append(d.dp - m, '0');
  } else {
    out += '0';
  }
  if (prec > 0) {
    out += '.';
    for (int i = 1; i <= prec; ++i) {
      // Place i after the point is digit dp + i - 1. For 0.05, dp is -1, so place 1 falls on index
      // -1 and prints 0, and place 2 falls on index 0 and prints 5.
      int j = d.dp + i - 1;
      out += (j >= 0 && j < d.nd) ? d.buf[j] : '0';
    }
  }
}

void fmtG(std::string& out, bool neg, double f, int prec, int bits, char e) {
  Digits d;
  bool shortest = prec < 0;
  if (prec == 0) prec = 1;
  significant(f, shortest ? -1 : prec, bits, d);
  // eprec is the exponent from which the %e form takes over. In shortest form it is 6, so 100000
  // stays as it is and 1000000 becomes 1e+06.
  int eprec = prec;
  if (shortest)
    eprec = 6;
  else if (eprec > d.nd && d.nd >= d.dp)
    eprec = d.nd;
  int exp = d.dp - 1;  // -1 for zero, so zero takes the %f form
  // Capping at the digits present means no zero padding: 1.5 with precision 10 stays 1.5.
  int p = shortest ? d.nd : std::min(prec, d.nd);
  if (exp < -4 || exp >= eprec) {
    fmtE(out, neg, d, p - 1, e);
    return;
  }
  fmtF(out, neg, d, std::max(p - d.dp, 0));
}

void fmtX(std::string& out, bool neg, double f, int prec, bool upper) {
  const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  uint64_t mant = 0;  // 52 fraction bits below an implicit leading 1
  int exp = 0;
  bool zero = f == 0;
  if (!zero) {
    int e;
    // frexp returns a fraction in [0.5, 1), so scaling by 2^53 puts the leading 1 at bit 52, where
    // the mask removes it, and the exponent drops by one. 3.0 is 0.75 x 2^2 and ends as 0x1.8p+01.
    double m = std::frexp(std::fabs(f), &e);
    mant = uint64_t(std::ldexp(m, 53)) & ((uint64_t(1) << 52) - 1);
    exp = e - 1;
  }
  int lead = zero ? 0 : 1;
  int digits = 13;
  if (prec >= 0 && prec < 13) {
    int shift = (13 - prec) * 4;
    uint64_t full = (uint64_t(lead) << 52) | mant;
    uint64_t rem = full & ((uint64_t(1) << shift) - 1);
    uint64_t half = uint64_t(1) << (shift - 1);
    full >>= shift;
    // Rounds to nearest, ties to even. 0x1.f8 at one digit is a tie with an odd last digit, so 1f
    // becomes 20; the next step halves it to 10 and raises the exponent, giving 0x1.0p+01.
    if (rem > half || (rem == half && (full & 1))) ++full;
    if (full >> (52 - shift + 1)) {  // rounded up to 2.0: renormalise
      full >>= 1;
      ++exp;
    }
    lead = zero ? 0 : 1;
    // The kept bits go back to their 52-bit position so that the digit loop below serves rounded
    // and unrounded values alike.
    mant = (full & ((uint64_t(1) << (52 - shift)) - 1)) << shift;
    digits = prec;
  }
  if (neg) out += '-';
  out += '0';
  out += upper ? 'X' : 'x';
  out += char('0' + lead);
  std::string frac;
  for (int i = 0; i < 13; ++i) frac += hex[(mant >> (48 - 4 * i)) & 0xF];
  if (prec < 0) {
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
  } else {
    frac.resize(digits, '0');
  }
  if (!frac.empty()) out += '.' + frac;
  out += upper ? 'P' : 'p';
  out += exp < 0 ? '-' : '+';
  if (exp < 0) exp = -exp;
  if (exp < 10) out += '0';
  out += std::to_string(exp);
}

}  // namespace

void appendFloat(std::string& out, double f, char fmt, int prec, int bits) {
  if (std::isnan(f)) {
    out += "NaN";
    return;
  }
  if (std::isinf(f)) {
    out += f > 0 ? "+Inf" : "-Inf";
    return;
  }
  // signbit rather than a comparison with zero, so that negative zero keeps its minus.
  bool neg = std::signbit(f);
  Digits d;
  switch (fmt) {
    case 'e':
    case 'E':
      // The precision of %e leaves out the digit before the point, so one more significant digit
      // is needed.
      significant(f, prec < 0 ? -1 : prec + 1, bits, d);
      fmtE(out, neg, d, prec < 0 ? std::max(d.nd - 1, 0) : prec, fmt);
      return;
    case 'f':
    case 'F':
      if (prec < 0) {
        significant(f, -1, bits, d);
        // 1.25 has three digits and dp 1, so two places; 1200 has two digits and dp 4, and the
        // negative result is raised to 0.
        fmtF(out, neg, d, std::max(d.nd - d.dp, 0));
      } else {
        fixedDigits(f, prec, d);
        fmtF(out, neg, d, prec);
      }
      return;
    case 'g':
    case 'G':
      fmtG(out, neg, f, prec, bits, fmt == 'g' ? 'e' : 'E');
      return;
    case 'x':
    case 'X':
      fmtX(out, neg, f, prec, fmt == 'X');
      return;
  }
  // An unknown format letter is not an error: it is written out behind a percent sign.
  out += '%';
  out += fmt;
}

std::string formatFloat(double f, char fmt, int prec, int bits) {
  std::string out;
  appendFloat(out, f, fmt, prec, bits);
  return out;
}

}  // namespace value
