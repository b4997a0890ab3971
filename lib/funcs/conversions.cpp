// Conversions between texts, numbers, lists of texts and JSON.
#include "funcs/json.h"
#include "funcs/support.h"
#include "value/format.h"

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

// The text of a number as the library's loose conversion to text gives it;
// values it cannot convert give an empty text.
std::string castToString(const Value& v) {
  switch (v.kind()) {
    case value::Kind::String:
      return v.asString();
    case value::Kind::Bool:
      return v.asBool() ? "true" : "false";
    case value::Kind::Int:
      return std::to_string(v.asInt());
    case value::Kind::Uint:
      return std::to_string(v.asUint());
    case value::Kind::Float:
      return value::formatFloat(v.asFloat(), 'g', -1);
    default:
      return "";
  }
}

// An octal text (an optional sign and the digits 0-7) as a number; anything else 0.
int64_t octal(std::string_view s) {
  bool neg = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty()) return 0;
  uint64_t acc = 0;
  for (char c : s) {
    if (c < '0' || c > '7') return 0;
    acc = acc * 8 + static_cast<uint64_t>(c - '0');
    if (acc > (uint64_t(1) << 63)) return 0;
  }
  if (acc == (uint64_t(1) << 63) && !neg) return 0;
  return neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
}

Result jsonText(errors::Result<std::string> r) {
  if (!r) return std::unexpected(r.error());
  return Value::String(std::move(*r));
}

}  // namespace

void registerConversions(gotmpl::FuncMap& m) {
  def(m, "toString", {P::Any}, [](Args a) -> Result { return Value::String(strval(a[0])); });
  def(m, "toStrings", {P::Any}, [](Args a) -> Result {
    // A nil []string is already what is asked for and stays nil.
    if (a[0].isNilList() && a[0].goType() == value::GoType::String) return a[0];
    return stringList(strslice(a[0]));
  });
  def(m, "atoi", {P::String},
      [](Args a) -> Result { return Value::Int(parseDecimal(a[0].asString()).value_or(0)); });
  def(m, "int64", {P::Any}, [](Args a) -> Result { return Value::Int64(toInt64(a[0])); });
  def(m, "int", {P::Any}, [](Args a) -> Result { return Value::Int(toInt64(a[0])); });
  def(m, "float64", {P::Any}, [](Args a) -> Result { return Value::Float(toFloat64(a[0])); });
  // Encoding failures give an empty text, as chart authors are used to.
  def(m, "toJson", {P::Any},
      [](Args a) -> Result { return Value::String(toJson(a[0]).value_or("")); });
  def(m, "toPrettyJson", {P::Any},
      [](Args a) -> Result { return Value::String(toPrettyJson(a[0]).value_or("")); });
  // The forms that report encoding failures.
  def(m, "mustToJson", {P::Any}, [](Args a) { return jsonText(toJson(a[0])); });
  def(m, "mustToPrettyJson", {P::Any}, [](Args a) { return jsonText(toPrettyJson(a[0])); });
  for (const char* name : {"toRawJson", "mustToRawJson"})
    def(m, name, {P::Any}, [](Args a) { return jsonText(toRawJson(a[0])); });
  // A text that is not JSON decodes as nil.
  def(m, "fromJson", {P::String}, [](Args a) -> Result { return fromJson(a[0].asString()).value; });
  def(m, "mustFromJson", {P::String}, [](Args a) -> Result {
    JsonDecoded d = fromJson(a[0].asString());
    if (d.error) return failWith(*d.error);
    return d.value;
  });
  def(m, "toDecimal", {P::Any},
      [](Args a) -> Result { return Value::Int64(octal(castToString(a[0]))); });
}

}  // namespace funcs
