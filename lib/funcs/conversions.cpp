// Conversions between texts, numbers, lists of texts and JSON.
#include "funcs/json.h"
#include "funcs/support.h"

namespace funcs {

namespace {

// strconv.Atoi: an optional sign and decimal digits, nothing else.
std::optional<int64_t> parseDecimal(std::string_view s) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  for (size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return std::nullopt;
  std::string_view digits = s.substr(i);
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  bool neg = i == 1 && s[0] == '-';
  // Out of range saturates, as the conversion reports the limit along with its error.
  if (digits.size() > 19) return neg ? INT64_MIN : INT64_MAX;
  auto v = parseGoInt(std::string(s.substr(0, i)) + std::string(digits));
  if (!v) return neg ? INT64_MIN : INT64_MAX;
  return v;
}

}  // namespace

void registerConversions(gotmpl::FuncMap& m) {
  def(m, "toString", {P::Any}, [](Args a) -> Result { return Value::String(strval(a[0])); });
  def(m, "toStrings", {P::Any}, [](Args a) -> Result { return stringList(strslice(a[0])); });
  def(m, "atoi", {P::String}, [](Args a) -> Result { return Value::Int(parseDecimal(a[0].asString()).value_or(0)); });
  def(m, "int64", {P::Any}, [](Args a) -> Result { return Value::Int64(toInt64(a[0])); });
  def(m, "int", {P::Any}, [](Args a) -> Result { return Value::Int(toInt64(a[0])); });
  def(m, "float64", {P::Any}, [](Args a) -> Result { return Value::Float(toFloat64(a[0])); });
  // Encoding failures give an empty text, as chart authors are used to.
  def(m, "toJson", {P::Any}, [](Args a) -> Result { return Value::String(toJson(a[0]).value_or("")); });
  def(m, "toPrettyJson", {P::Any}, [](Args a) -> Result { return Value::String(toPrettyJson(a[0]).value_or("")); });
}

}  // namespace funcs
