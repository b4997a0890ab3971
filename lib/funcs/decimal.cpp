#include "funcs/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace funcs {

namespace {

// Magnitudes as digit texts, most significant first.
int compareMag(const std::string& a, const std::string& b) {
  // A longer text is the larger number only because neither has leading zeros; "09" would wrongly
  // beat "9".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

void trimLeading(std::string& s) {
  size_t nz = s.find_first_not_of('0');
  s = nz == std::string::npos ? "0" : s.substr(nz);
}

std::string addMag(const std::string& a, const std::string& b) {
  std::string out;
  int carry = 0;
  // The carry keeps the loop going past both inputs: 95 + 7 emits 2, 0, 1, which reversed is
  // "102".
  for (size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
    int d = carry;
    if (i < a.size()) d += a[a.size() - 1 - i] - '0';
    if (i < b.size()) d += b[b.size() - 1 - i] - '0';
    out += static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  std::string r(out.rbegin(), out.rend());
  trimLeading(r);
  return r;
}

// a - b for a >= b.
std::string subMag(const std::string& a, const std::string& b) {
  std::string out;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Digits run from the lowest up, with a negative one borrowing from the next: 102 - 7 emits 5,
    // 9, 0 and trims to "95".
    int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = d < 0;
    out += static_cast<char>('0' + (d + 10) % 10);
  }
  std::string r(out.rbegin(), out.rend());
  trimLeading(r);
  return r;
}

std::string mulMag(const std::string& a, const std::string& b) {
  // A product never has more digits than both factors together. Carries wait until all columns are
  // summed: 12 * 34 gives 0, 3, 10, 8 and then "0408", trimmed to "408".
  std::vector<int> acc(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
  for (size_t k = acc.size(); k-- > 1;) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  std::string r;
  for (int d : acc) r += static_cast<char>('0' + d);
  trimLeading(r);
  return r;
}

// Long division: quotient and remainder of a / b (b not zero).
std::pair<std::string, std::string> divMag(const std::string& a, const std::string& b) {
  std::string q, rem = "0";
  for (char c : a) {
    rem = rem == "0" ? std::string(1, c) : rem + c;
    trimLeading(rem);
    int d = 0;
    // The remainder is below b before a digit is appended, so at most nine subtractions follow and
    // d stays one digit. A zero b would loop forever.
    while (compareMag(rem, b) >= 0) {
      rem = subMag(rem, b);
      ++d;
    }
    q += static_cast<char>('0' + d);
  }
  trimLeading(q);
  return {q, rem};
}

}  // namespace

std::optional<Decimal> Decimal::fromDouble(double f) {
  if (!std::isfinite(f)) return std::nullopt;
  char buf[64];
  // Without a precision argument, to_chars writes the shortest text that reads back as the same
  // double.
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));  // "-1.2345e+02"
  Decimal d;
  if (!s.empty() && s[0] == '-') {
    d.neg_ = true;
    s.remove_prefix(1);
  }
  size_t e = s.find('e');
  std::string mant(s.substr(0, e));
  int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  size_t dot = mant.find('.');
  int fracDigits = 0;
  if (dot != std::string::npos) {
    fracDigits = static_cast<int>(mant.size() - dot - 1);
    mant.erase(dot, 1);
  }
  d.digits_ = mant;
  // Dropping the point is paid for in the exponent: "1.2345e+02" becomes 12345 with exponent 2 - 4
  // = -2.
  d.exp_ = exp - fracDigits;
  d.normalise();
  return d;
}

// Gives zero a single form, with no sign and exponent 0, so a negative zero does not survive.
void Decimal::normalise() {
  trimLeading(digits_);
  if (digits_ == "0") {
    neg_ = false;
    exp_ = 0;
  }
}

// The same value with exponent `exp` (not above the current one).
Decimal Decimal::scaledTo(int exp) const {
  Decimal d = *this;
  // Zero is not padded, since "000" would fail isZero: 5 * 10^2 scaled to exponent 0 becomes
  // "500", but "0" stays "0".
  if (exp < exp_ && !isZero()) d.digits_.append(static_cast<size_t>(exp_ - exp), '0');
  d.exp_ = exp;
  return d;
}

Decimal Decimal::operator+(const Decimal& o) const {
  int e = std::min(exp_, o.exp_);
  Decimal a = scaledTo(e), b = o.scaledTo(e);
  Decimal out;
  out.exp_ = e;
  if (a.neg_ == b.neg_) {
    out.digits_ = addMag(a.digits_, b.digits_);
    out.neg_ = a.neg_;
  } else if (compareMag(a.digits_, b.digits_) >= 0) {
    out.digits_ = subMag(a.digits_, b.digits_);
    out.neg_ = a.neg_;
  } else {
    out.digits_ = subMag(b.digits_, a.digits_);
    out.neg_ = b.neg_;
  }
  out.normalise();
  return out;
}

Decimal Decimal::operator-(const Decimal& o) const {
  Decimal neg = o;
  if (!neg.isZero()) neg.neg_ = !neg.neg_;
  return *this + neg;
}

Decimal Decimal::operator*(const Decimal& o) const {
  Decimal out;
  out.digits_ = mulMag(digits_, o.digits_);
  out.exp_ = exp_ + o.exp_;
  out.neg_ = neg_ != o.neg_;
  out.normalise();
  return out;
}

std::optional<Decimal> Decimal::divide(const Decimal& o) const {
  constexpr int kPlaces = 16;
  if (o.isZero()) return std::nullopt;
  // q * 10^-16 = (a * 10^ea) / (b * 10^eb): q = a * 10^(ea - eb + 16) / b.
  std::string num = digits_, den = o.digits_;
  // For 2 / 3, k is 16: the quotient ends in 6 with remainder 2, and as 4 >= 3 it rounds up to
  // 0.6666666666666667. A negative k scales the divisor instead.
  int k = exp_ - o.exp_ + kPlaces;
  if (k >= 0)
    num.append(static_cast<size_t>(k), '0');
  else
    den.append(static_cast<size_t>(-k), '0');
  auto [q, rem] = divMag(num, den);
  // Halves away from zero: round up when twice the remainder reaches the divisor.
  if (compareMag(addMag(rem, rem), den) >= 0) q = addMag(q, "1");
  Decimal out;
  out.digits_ = q;
  out.exp_ = -kPlaces;
  out.neg_ = neg_ != o.neg_;
  out.normalise();
  return out;
}

double Decimal::toDouble() const {
  // The text has no decimal point, so the locale's point character cannot affect strtod.
  std::string text = (neg_ ? "-" : "") + digits_ + "e" + std::to_string(exp_);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace funcs
