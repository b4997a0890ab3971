// Date functions: formatting in zones, parsing, durations (exact and rough).
#include <algorithm>

#include "funcs/go_time.h"
#include "funcs/support.h"

namespace funcs {

namespace {

// Times pass through; Unix seconds of the integer kinds become times; anything
// else means now.
value::Time asTime(const Value& v) {
  if (v.kind() == value::Kind::Time) return v.time();
  // Only int, int64 and int32 count as Unix seconds; a value of another integer type falls through
  // to the current time.
  if (v.kind() == value::Kind::Int &&
      (v.goType() == value::GoType::Int || v.goType() == value::GoType::Int64 ||
       v.goType() == value::GoType::Int32))
    return timeIn(v.asInt(), 0, *Location::utc());
  return nowLocal();
}

std::string formatInZone(const std::string& layout, const Value& date, const std::string& zone) {
  // A zone name that fails to load is formatted as UTC, so the caller gets no error.
  auto loc = Location::load(zone);
  if (!loc) loc = Location::utc();
  return formatGoTime(inLocation(asTime(date), *loc), layout);
}

// Seconds given as a decimal text or an int64, as nanoseconds (wrapping as
// the multiplication does); anything else is none.
int64_t secondsOf(const Value& v) {
  int64_t n = 0;
  if (v.isString()) {
    std::string_view t = v.asString();
    bool neg = !t.empty() && t[0] == '-';
    // Just one sign is skipped, so "--5" and a lone "-" fail the digit check and give 0.
    std::string_view digits = t.substr(!t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0);
    bool ok = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    // Leading zeros are cut but the last digit is kept: "-007" is parsed as "-7" and "000" as "0".
    if (ok) {
      // Out of range reads as the nearest limit.
      auto parsed = parseGoInt(
          std::string(t.substr(0, t.size() - digits.size())) +
          std::string(digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1))));
      // The text holds nothing but an optional sign and digits here, so a failed parse is taken as
      // out of range and the sign picks the limit.
      n = parsed ? *parsed : (neg ? INT64_MIN : INT64_MAX);
    }
  } else if (v.kind() == value::Kind::Int && v.goType() == value::GoType::Int64) {
    n = v.asInt();
  }
  return static_cast<int64_t>(static_cast<uint64_t>(n) * 1'000'000'000u);
}

// Nanoseconds from `then` to now, held to the range of a duration (as Go's
// time.Since is).
int64_t since(const value::Time& then) {
  value::Time now = nowLocal();
  __int128 ns =
      (static_cast<__int128>(now.sec) - then.sec) * 1'000'000'000 + (now.nsec - then.nsec);
  return static_cast<int64_t>(std::clamp<__int128>(ns, INT64_MIN, INT64_MAX));
}

// A duration as its largest whole unit: "2y", "3mo", "16d", "5h", "3m", "1s", "0s".
std::string roughDuration(const Value& v) {
  int64_t d = 0;
  if (v.isString()) {
    d = parseDuration(v.asString()).value_or(0);
  } else if (v.kind() == value::Kind::Int && v.goType() == value::GoType::Int64) {
    d = v.asInt();
  } else if (v.kind() == value::Kind::Time) {
    d = since(v.time());
  }
  uint64_t u = static_cast<uint64_t>(d);
  if (d < 0) u = 0 - u;
  constexpr uint64_t second = 1'000'000'000, minute = 60 * second, hour = 60 * minute,
                     day = 24 * hour;
  constexpr struct {
    uint64_t size;
    const char* unit;
  } units[] = {{365 * day, "y"}, {30 * day, "mo"}, {day, "d"},
               {hour, "h"},      {minute, "m"},    {second, "s"}};
  for (const auto& [size, unit] : units)
    if (u > size) return std::to_string(u / size) + unit;
  return "0s";
}

}  // namespace

void registerDates(gotmpl::FuncMap& m) {
  def(m, "now", {}, [](Args) -> Result { return Value::FromTime(nowLocal()); });
  def(m, "date", {P::String, P::Any},
      [](Args a) -> Result { return Value::String(formatInZone(a[0].asString(), a[1], "Local")); });
  for (const char* name : {"dateInZone", "date_in_zone"})
    def(m, name, {P::String, P::Any, P::String}, [](Args a) -> Result {
      return Value::String(formatInZone(a[0].asString(), a[1], a[2].asString()));
    });
  def(m, "htmlDate", {P::Any},
      [](Args a) -> Result { return Value::String(formatInZone("2006-01-02", a[0], "Local")); });
  def(m, "htmlDateInZone", {P::Any, P::String}, [](Args a) -> Result {
    return Value::String(formatInZone("2006-01-02", a[0], a[1].asString()));
  });
  // A malformed duration leaves the time as it is; the must forms report it.
  for (const char* name : {"dateModify", "date_modify", "mustDateModify", "must_date_modify"}) {
    bool must = std::string_view(name).starts_with("must");
    def(m, name, {P::String, P::Time}, [must](Args a) -> Result {
      auto d = parseDuration(a[0].asString());
      if (!d) return must ? Result(std::unexpected(d.error())) : a[1];
      return Value::FromTime(addDuration(a[1].time(), *d));
    });
  }
  def(m, "ago", {P::Any}, [](Args a) -> Result {
    // Rounded to whole seconds, halves away from zero, held to a duration's range.
    __int128 ns = since(asTime(a[0]));
    __int128 s = (ns < 0 ? ns - 500'000'000 : ns + 500'000'000) / 1'000'000'000;
    return Value::String(durationString(
        static_cast<int64_t>(std::clamp<__int128>(s * 1'000'000'000, INT64_MIN, INT64_MAX))));
  });
  def(m, "toDate", {P::String, P::String}, [](Args a) -> Result {
    auto t = parseGoTime(a[0].asString(), a[1].asString(), *Location::local());
    return Value::FromTime(t ? *t : zeroTime());
  });
  def(m, "mustToDate", {P::String, P::String}, [](Args a) -> Result {
    auto t = parseGoTime(a[0].asString(), a[1].asString(), *Location::local());
    if (!t) return std::unexpected(t.error());
    return Value::FromTime(*t);
  });
  def(m, "unixEpoch", {P::Time},
      [](Args a) -> Result { return Value::String(std::to_string(a[0].time().sec)); });
  def(m, "duration", {P::Any},
      [](Args a) -> Result { return Value::String(durationString(secondsOf(a[0]))); });
  def(m, "durationRound", {P::Any},
      [](Args a) -> Result { return Value::String(roughDuration(a[0])); });
}

}  // namespace funcs
