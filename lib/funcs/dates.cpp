// Date functions: formatting in zones, parsing, durations.
#include "funcs/go_time.h"
#include "funcs/support.h"

namespace funcs {

namespace {

// Times pass through; Unix seconds of the integer kinds become times; anything
// else means now.
value::Time asTime(const Value& v) {
  if (v.kind() == value::Kind::Time) return v.time();
  if (v.kind() == value::Kind::Int &&
      (v.goType() == value::GoType::Int || v.goType() == value::GoType::Int64 || v.goType() == value::GoType::Int32))
    return timeIn(v.asInt(), 0, *Location::utc());
  return nowLocal();
}

std::string formatInZone(const std::string& layout, const Value& date, const std::string& zone) {
  auto loc = Location::load(zone);
  if (!loc) loc = Location::utc();
  return formatGoTime(inLocation(asTime(date), *loc), layout);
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
  def(m, "htmlDate", {P::Any}, [](Args a) -> Result { return Value::String(formatInZone("2006-01-02", a[0], "Local")); });
  def(m, "htmlDateInZone", {P::Any, P::String},
      [](Args a) -> Result { return Value::String(formatInZone("2006-01-02", a[0], a[1].asString())); });
  for (const char* name : {"dateModify", "date_modify"})
    def(m, name, {P::String, P::Time}, [](Args a) -> Result {
      auto d = parseDuration(a[0].asString());
      if (!d) return a[1];
      return Value::FromTime(addDuration(a[1].time(), *d));
    });
  def(m, "ago", {P::Any}, [](Args a) -> Result {
    value::Time then = asTime(a[0]), now = nowLocal();
    __int128 ns = (static_cast<__int128>(now.sec) - then.sec) * 1'000'000'000 + (now.nsec - then.nsec);
    // Rounded to whole seconds, halves away from zero.
    __int128 s = (ns < 0 ? ns - 500'000'000 : ns + 500'000'000) / 1'000'000'000;
    return Value::String(durationString(static_cast<int64_t>(s * 1'000'000'000)));
  });
  def(m, "toDate", {P::String, P::String}, [](Args a) -> Result {
    auto t = parseGoTime(a[0].asString(), a[1].asString(), *Location::local());
    return Value::FromTime(t ? *t : zeroTime());
  });
}

}  // namespace funcs
