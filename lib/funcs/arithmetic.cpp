// Integer and float arithmetic over loosely converted arguments, and ranges.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "funcs/decimal.h"
#include "funcs/support.h"

namespace funcs {

namespace {

// Go integers wrap on overflow; do the same without undefined behaviour.
int64_t wrapAdd(int64_t a, int64_t b) {
  // Unsigned addition is defined modulo 2^64, so INT64_MAX + 1 comes back as INT64_MIN.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t wrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

std::unexpected<errors::Error> divideByZero() {
  return failWith("runtime error: integer divide by zero");
}

Result divide(int64_t a, int64_t b, bool remainder) {
  if (b == 0) return divideByZero();
  // INT64_MIN / -1 does not fit in int64_t and is undefined in C++, for the remainder as well.
  // Negating through wrapSub gives INT64_MIN again, and any number modulo -1 is 0.
  if (b == -1) return Value::Int64(remainder ? 0 : wrapSub(0, a));
  // Both round toward zero: -7 / 2 is -3 and -7 % 2 is -1.
  return Value::Int64(remainder ? a % b : a / b);
}

// Ranges are bounded so that a typo in a template cannot exhaust memory.
constexpr int64_t kMaxRange = 10'000'000;

// Lists start, start + step and so on, with stop itself left out. Besides the template functions
// until and untilStep, seq is built on it.
Result untilStep(int64_t start, int64_t stop, int64_t step) {
  value::List out;
  // The distance between two int64_t values can need 65 bits, so it is taken in 128.
  __int128 span = static_cast<__int128>(stop) - start;
  // A step that is zero or leads away from stop gives an empty list, not an error. Past this test
  // step is nonzero and has the sign of span, which the division below relies on.
  if ((span > 0 && step <= 0) || (span < 0 && step >= 0) || span == 0)
    return Value::FromList({}, value::GoType::Int);
  // Divides rounding up, so that a last partial step still counts: 0 to 10 by 3 gives (10 + 3 - 1)
  // / 3 = 4 elements (0, 3, 6, 9), and 0 to -10 by -3 gives (-10 - 3 + 1) / -3 = 4.
  __int128 count = (span + step + (step > 0 ? -1 : 1)) / step;
  if (count > kMaxRange)
    return failWith(fmt::format("range of {} elements is larger than the limit of {}",
                                static_cast<int64_t>(count), kMaxRange));
  out.reserve(static_cast<size_t>(count));
  // The final increment may step beyond the int64_t range, so the counter is 128 bits wide too;
  // only values before stop are narrowed.
  __int128 i = start;
  for (__int128 n = 0; n < count; ++n, i += step)
    out.push_back(Value::Int(static_cast<int64_t>(i)));
  return Value::FromList(std::move(out), value::GoType::Int);
}

// 10 to the power n as the reference's templates get it: by binary powers,
// the mantissa kept in [0.5, 1) and the exponent apart, rounding at each
// product (so not always the double nearest 10^n, as std::pow gives).
double binaryPowerOfTen(int64_t n) {
  int e;
  // Starts from 10 = 0.625 * 2^4, so x1 is 0.625 and xe is 4. In the loop x1 * 2^xe is 10 squared
  // once per bit of n, and a1 * 2^ae is the product of the powers picked so far.
  double x1 = std::frexp(10.0, &e), a1 = 1;
  int64_t xe = e, ae = 0;
  for (uint64_t i = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n); i != 0;
       i >>= 1) {
    // Bits of i are still left here, so the result is far beyond a double, and going on would only
    // double xe further.
    if (xe < -(1 << 12) || (1 << 12) < xe) {  // far out of range: ldexp gives 0 or Inf
      ae += xe;
      break;
    }
    if (i & 1) {
      a1 *= x1;
      ae += xe;
    }
    x1 *= x1;
    xe <<= 1;
    // Squaring a mantissa in [0.5, 1) can drop it to 0.25, so it is brought back at the cost of
    // one exponent: 0.625 squared is 0.390625, which becomes 0.78125 with xe going from 8 to 7,
    // and 0.78125 * 2^7 is 100.
    if (x1 < .5) {
      x1 += x1;
      --xe;
    }
  }
  // The loop worked on the magnitude of n; the reciprocal is taken once at the end, which also
  // fixes how negative powers round.
  if (n < 0) {
    a1 = 1 / a1;
    ae = -ae;
  }
  // ldexp takes an int, and an exponent of 100000 either way already gives infinity or 0, so
  // clamping does not change the result.
  return std::ldexp(a1, static_cast<int>(std::clamp<int64_t>(ae, -100000, 100000)));
}

// Shifts the wanted digits before the point, rounds there and shifts back: 1.25 to 1 place gives
// 12.5, whose fraction reaches a roundOn of 0.5, so 13 and then 1.3. With a roundOn of 0.6 it
// would be 1.2.
double roundHalf(double val, int64_t places, double roundOn) {
  double pow = binaryPowerOfTen(places);
  double digit = pow * val;
  double whole;
  double frac = std::modf(digit, &whole);
  return (frac >= roundOn ? std::ceil(digit) : std::floor(digit)) / pow;
}

// The decimal of an argument as the float functions read it.
errors::Result<Decimal> decimalOf(const Value& v) {
  double f = toFloat64(v);
  if (auto d = Decimal::fromDouble(f)) return *d;
  return failWith("Cannot create a Decimal from " + std::string(std::isnan(f) ? "NaN"
                                                                : f > 0       ? "+Inf"
                                                                              : "-Inf"));
}

using DecimalOp = errors::Result<Decimal> (*)(const Decimal&, const Decimal&);

// Folds the arguments from the left, starting with the first.
Result foldDecimals(Args a, DecimalOp op) {
  // Reads a[0] without a check, so the list must not be empty: addf tests for that itself, and the
  // other callers declare a required first argument.
  auto acc = decimalOf(a[0]);
  if (!acc) return std::unexpected(acc.error());
  for (const Value& v : a.subspan(1)) {
    auto d = decimalOf(v);
    if (!d) return std::unexpected(d.error());
    acc = op(*acc, *d);
    if (!acc) return std::unexpected(acc.error());
  }
  // Only the final result goes back to a double, so intermediate steps add no binary rounding.
  return Value::Float(acc->toDouble());
}

// Go's math.Max and math.Min: infinities and NaN win, +0 is above -0.
double goMax(double x, double y) {
  // Infinity is tested before NaN, so the maximum of +Inf and NaN is +Inf in either order.
  if (std::isinf(x) && x > 0) return x;
  if (std::isinf(y) && y > 0) return y;
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  // The two zeros compare equal, so the sign bit has to decide: for -0 and +0 the result is +0.
  if (x == 0 && x == y) return std::signbit(x) ? y : x;
  return x > y ? x : y;
}
double goMin(double x, double y) {
  if (std::isinf(x) && x < 0) return x;
  if (std::isinf(y) && y < 0) return y;
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  // The mirror of goMax: here the zero with the sign bit set is preferred.
  if (x == 0 && x == y) return std::signbit(x) ? x : y;
  return x < y ? x : y;
}

// seq as the shell's: LAST, FIRST LAST, or FIRST STEP LAST, inclusive, joined by spaces.
Result seq(Args a) {
  std::vector<int64_t> p;
  for (const Value& v : a) p.push_back(v.asInt());
  int64_t start = 1, end = 0, step = 1;
  switch (p.size()) {
    case 1:
      end = p[0];
      // With LAST alone the count starts at 1 and may run down: 3 gives "1 2 3", 0 gives "1 0".
      step = end < start ? -1 : 1;
      break;
    case 2:
      start = p[0], end = p[1];
      step = end < start ? -1 : 1;
      break;
    case 3:
      start = p[0], step = p[1], end = p[2];
      if (end < start && step > 0) return Value::String("");
      break;
    default:
      return Value::String("");
  }
  // untilStep leaves its stop out, so the end is moved one further in the direction of travel: 1 2
  // 5 becomes untilStep(1, 6, 2) and gives "1 3 5". A range over the limit fails there, and that
  // error is passed on.
  auto list = untilStep(start, end + (end < start ? -1 : 1), step);
  if (!list) return list;
  std::string out;
  for (const Value& v : list->list()) {
    if (!out.empty()) out += ' ';
    out += std::to_string(v.asInt());
  }
  return Value::String(std::move(out));
}

}  // namespace

// The integer functions convert each argument with toInt64 and wrap; those ending in "f" work
// through Decimal, except maxf and minf, which compare doubles.
void registerArithmetic(gotmpl::FuncMap& m) {
  def(m, "add1", {P::Any},
      [](Args a) -> Result { return Value::Int64(wrapAdd(toInt64(a[0]), 1)); });
  defVariadic(m, "add", {}, P::Any, [](Args a) -> Result {
    int64_t sum = 0;
    for (const Value& v : a) sum = wrapAdd(sum, toInt64(v));
    return Value::Int64(sum);
  });
  def(m, "sub", {P::Any, P::Any},
      [](Args a) -> Result { return Value::Int64(wrapSub(toInt64(a[0]), toInt64(a[1]))); });
  def(m, "div", {P::Any, P::Any},
      [](Args a) { return divide(toInt64(a[0]), toInt64(a[1]), false); });
  def(m, "mod", {P::Any, P::Any},
      [](Args a) { return divide(toInt64(a[0]), toInt64(a[1]), true); });
  defVariadic(m, "mul", {P::Any}, P::Any, [](Args a) -> Result {
    int64_t p = toInt64(a[0]);
    for (const Value& v : a.subspan(1)) p = wrapMul(p, toInt64(v));
    return Value::Int64(p);
  });
  for (const char* name : {"biggest", "max"})
    defVariadic(m, name, {P::Any}, P::Any, [](Args a) -> Result {
      int64_t best = toInt64(a[0]);
      for (const Value& v : a.subspan(1)) best = std::max(best, toInt64(v));
      return Value::Int64(best);
    });
  defVariadic(m, "min", {P::Any}, P::Any, [](Args a) -> Result {
    int64_t best = toInt64(a[0]);
    for (const Value& v : a.subspan(1)) best = std::min(best, toInt64(v));
    return Value::Int64(best);
  });
  def(m, "ceil", {P::Any},
      [](Args a) -> Result { return Value::Float(std::ceil(toFloat64(a[0]))); });
  def(m, "floor", {P::Any},
      [](Args a) -> Result { return Value::Float(std::floor(toFloat64(a[0]))); });
  defVariadic(m, "round", {P::Any, P::Int}, P::Float64, [](Args a) -> Result {
    // The third argument is optional and sets the fraction from which roundHalf goes up.
    double on = a.size() > 2 ? a[2].asFloat() : 0.5;
    return Value::Float(roundHalf(toFloat64(a[0]), a[1].asInt(), on));
  });
  def(m, "until", {P::Int}, [](Args a) {
    int64_t n = a[0].asInt();
    // A negative n counts down from 0: -3 gives 0, -1, -2.
    return untilStep(0, n, n < 0 ? -1 : 1);
  });
  def(m, "untilStep", {P::Int, P::Int, P::Int},
      [](Args a) { return untilStep(a[0].asInt(), a[1].asInt(), a[2].asInt()); });
  defVariadic(m, "seq", {}, P::Int, seq);

  // Float arithmetic in decimal, so that 0.1 + 0.2 gives 0.3.
  auto sum = [](const Decimal& x, const Decimal& y) -> errors::Result<Decimal> { return x + y; };
  defVariadic(m, "addf", {}, P::Any, [sum](Args a) -> Result {
    // foldDecimals needs a first element, so the empty sum is answered here.
    if (a.empty()) return Value::Float(0);
    return foldDecimals(a, sum);
  });
  def(m, "add1f", {P::Any}, [sum](Args a) -> Result {
    Value args[] = {a[0], Value::Int(1)};
    return foldDecimals(args, sum);
  });
  defVariadic(m, "subf", {P::Any}, P::Any, [](Args a) {
    return foldDecimals(
        a, [](const Decimal& x, const Decimal& y) -> errors::Result<Decimal> { return x - y; });
  });
  defVariadic(m, "mulf", {P::Any}, P::Any, [](Args a) {
    return foldDecimals(
        a, [](const Decimal& x, const Decimal& y) -> errors::Result<Decimal> { return x * y; });
  });
  defVariadic(m, "divf", {P::Any}, P::Any, [](Args a) {
    return foldDecimals(a, [](const Decimal& x, const Decimal& y) -> errors::Result<Decimal> {
      auto q = x.divide(y);
      // A missing quotient becomes an error that ends the fold, so later divisors are not read.
      if (!q) return failWith("decimal division by 0");
      return *q;
    });
  });
  defVariadic(m, "maxf", {P::Any}, P::Any, [](Args a) -> Result {
    double best = toFloat64(a[0]);
    // Once best is NaN, only +Inf can replace it.
    for (const Value& v : a.subspan(1)) best = goMax(best, toFloat64(v));
    return Value::Float(best);
  });
  defVariadic(m, "minf", {P::Any}, P::Any, [](Args a) -> Result {
    double best = toFloat64(a[0]);
    for (const Value& v : a.subspan(1)) best = goMin(best, toFloat64(v));
    return Value::Float(best);
  });
}

}  // namespace funcs
