// Exact decimal arithmetic for the float functions (addf, mulf ...): each
// float becomes the shortest decimal that reads back as it, so 0.1 + 0.2 is
// 0.3; quotients are rounded to 16 places, halves away from zero.
#pragma once

#include <optional>
#include <string>

namespace funcs {

class Decimal {
 public:
  Decimal() = default;
  /// The shortest decimal of a finite float; nullopt for NaN and infinities.
  static std::optional<Decimal> fromDouble(double f);

  Decimal operator+(const Decimal& o) const;
  Decimal operator-(const Decimal& o) const;
  Decimal operator*(const Decimal& o) const;
  /// The quotient rounded to 16 decimal places; nullopt when `o` is zero.
  std::optional<Decimal> divide(const Decimal& o) const;

  bool isZero() const { return digits_ == "0"; }
  /// The nearest float (infinite beyond the float range).
  double toDouble() const;

 private:
  bool neg_ = false;
  std::string digits_ = "0";  // the coefficient, most significant digit first, no leading zeros
  int exp_ = 0;               // value = coefficient * 10^exp_

  Decimal scaledTo(int exp) const;
  void normalise();
};

}  // namespace funcs
