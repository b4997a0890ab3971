// Go's default text for a time: "2006-01-02 15:04:05.999999999 -0700 MST".
#include <fmt/format.h>

#include "value/format.h"

namespace value {
namespace {

struct Civil {
  int64_t year;
  unsigned month, day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civilFromDays(int64_t z) {
  // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so month
  // lengths follow one formula. Day 0 becomes 719468: era 4, year 1969, day 306 of that year,
  // month index 10, which is 1970-01-01 after the final shift.
  z += 719468;
  // Eras are 400 years or 146097 days; the adjustment rounds down for negative days, keeping doe
  // within the era.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = unsigned(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = int64_t(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

// Works on the magnitude so that both signs divide alike: 19800 gives +0530 and -12600 gives
// -0330. Odd seconds are dropped.
std::string offsetText(int32_t offset) {
  char sign = offset < 0 ? '-' : '+';
  int32_t mins = (offset < 0 ? -offset : offset) / 60;
  return fmt::format("{}{:02}{:02}", sign, mins / 60, mins % 60);
}

// The wall-clock date of `t` and the seconds into its day.
Civil localDate(const Time& t, int64_t& secs) {
  int64_t local = t.sec + t.offset;
  // Rounds down, so times before 1970 keep secs in 0 to 86399: local second -1 is day -1 at 86399,
  // or 23:59:59 on 1969-12-31.
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  secs = local - days * 86400;
  return civilFromDays(days);
}

}  // namespace

std::string timeString(const Time& t) {
  int64_t secs;
  Civil c = localDate(t, secs);
  std::string out = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", c.year, c.month, c.day,
                                secs / 3600, secs / 60 % 60, secs % 60);
  if (t.nsec != 0) {
    // Nine digits keep the leading zeros before the trailing ones go: 500000000 gives .5 and 1
    // gives .000000001. The loop ends because nsec is not zero.
    std::string frac = fmt::format("{:09}", t.nsec);
    while (frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  out += ' ';
  out += offsetText(t.offset);
  out += ' ';
  // A zone without a name repeats its offset, as in "+0530 +0530".
  out += t.zone.empty() ? offsetText(t.offset) : t.zone;
  return out;
}

std::string timeGoString(const Time& t) {
  static constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
  int64_t secs;
  Civil c = localDate(t, secs);
  std::string loc;
  if (t.location == "UTC")
    loc = "time.UTC";
  else if (t.location == "Local")
    loc = "time.Local";
  else  // a fixed zone is named by its abbreviation
    loc = "time.Location(" + quote(t.location.empty() ? t.zone : t.location) + ")";
  return fmt::format("time.Date({}, time.{}, {}, {}, {}, {}, {}, {})", c.year, kMonths[c.month - 1],
                     c.day, secs / 3600, secs / 60 % 60, secs % 60, t.nsec, loc);
}

}  // namespace value
