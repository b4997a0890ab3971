// Integer and float arithmetic over loosely converted arguments, and ranges.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "funcs/support.h"

namespace funcs {

namespace {

// Go integers wrap on overflow; do the same without undefined behaviour.
int64_t wrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t wrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t wrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

std::unexpected<errors::Error> divideByZero() { return failWith("runtime error: integer divide by zero"); }

Result divide(int64_t a, int64_t b, bool remainder) {
  if (b == 0) return divideByZero();
  if (b == -1) return Value::Int64(remainder ? 0 : wrapSub(0, a));
  return Value::Int64(remainder ? a % b : a / b);
}

// Ranges are bounded so that a typo in a template cannot exhaust memory.
constexpr int64_t kMaxRange = 10'000'000;

Result untilStep(int64_t start, int64_t stop, int64_t step) {
  value::List out;
  __int128 span = static_cast<__int128>(stop) - start;
  if ((span > 0 && step <= 0) || (span < 0 && step >= 0) || span == 0) return Value::FromList({}, value::GoType::Int);
  __int128 count = (span + step + (step > 0 ? -1 : 1)) / step;
  if (count > kMaxRange)
    return failWith(fmt::format("range of {} elements is larger than the limit of {}", static_cast<int64_t>(count),
                                kMaxRange));
  out.reserve(static_cast<size_t>(count));
  __int128 i = start;
  for (__int128 n = 0; n < count; ++n, i += step) out.push_back(Value::Int(static_cast<int64_t>(i)));
  return Value::FromList(std::move(out), value::GoType::Int);
}

double roundHalf(double val, int64_t places, double roundOn) {
  double pow = std::pow(10.0, static_cast<double>(places));
  double digit = pow * val;
  double whole;
  double frac = std::modf(digit, &whole);
  return (frac >= roundOn ? std::ceil(digit) : std::floor(digit)) / pow;
}

}  // namespace

void registerArithmetic(gotmpl::FuncMap& m) {
  def(m, "add1", {P::Any}, [](Args a) -> Result { return Value::Int64(wrapAdd(toInt64(a[0]), 1)); });
  defVariadic(m, "add", {}, P::Any, [](Args a) -> Result {
    int64_t sum = 0;
    for (const Value& v : a) sum = wrapAdd(sum, toInt64(v));
    return Value::Int64(sum);
  });
  def(m, "sub", {P::Any, P::Any}, [](Args a) -> Result { return Value::Int64(wrapSub(toInt64(a[0]), toInt64(a[1]))); });
  def(m, "div", {P::Any, P::Any}, [](Args a) { return divide(toInt64(a[0]), toInt64(a[1]), false); });
  def(m, "mod", {P::Any, P::Any}, [](Args a) { return divide(toInt64(a[0]), toInt64(a[1]), true); });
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
  def(m, "ceil", {P::Any}, [](Args a) -> Result { return Value::Float(std::ceil(toFloat64(a[0]))); });
  def(m, "floor", {P::Any}, [](Args a) -> Result { return Value::Float(std::floor(toFloat64(a[0]))); });
  defVariadic(m, "round", {P::Any, P::Int}, P::Float64, [](Args a) -> Result {
    double on = a.size() > 2 ? a[2].asFloat() : 0.5;
    return Value::Float(roundHalf(toFloat64(a[0]), a[1].asInt(), on));
  });
  def(m, "until", {P::Int}, [](Args a) {
    int64_t n = a[0].asInt();
    return untilStep(0, n, n < 0 ? -1 : 1);
  });
  def(m, "untilStep", {P::Int, P::Int, P::Int},
      [](Args a) { return untilStep(a[0].asInt(), a[1].asInt(), a[2].asInt()); });
}

}  // namespace funcs
