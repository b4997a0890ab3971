// Parsing times by reference-time layouts, and durations.
#include <cmath>
#include <limits>

#include "funcs/civil_time.h"
#include "funcs/go_layout.h"
#include "funcs/go_time.h"

namespace funcs {

namespace {

// Texts in time and duration messages: double-quoted, other than printable ASCII as \xNN bytes.
std::string quoteDuration(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  // Reading the bytes as unsigned keeps those above 0x7f positive, so both halves index hex within
  // its sixteen digits. A micro sign, two bytes in UTF-8, comes out as \xc2\xb5.
  for (unsigned char c : s) {
    if (c >= 0x80 || c < ' ') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  return out + "\"";
}

// What the tokens have read so far. Tokens may come in any order, so parseToken only stores fields
// here and parseGoTime combines them once the layout is used up. The defaults stand for fields the
// layout leaves out: January 1 of year 0 at midnight, with yday -1 for no day-of-year.
struct Parsed {
  int64_t year = 0;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0, yday = -1;
  int32_t nsec = 0;
  bool pm = false, am = false, utc = false;
  // Optional because an offset of zero is a real reading, distinct from no offset at all.
  std::optional<int32_t> offset;
  std::string zoneName;
  const char* range = nullptr;  // the field a failed token read out of its range
  // Fixed-width fields are cut off the text before they are checked: a bad one
  // is reported with the text after it.
  bool cut = false;
};

// Cuts `n` bytes off the text for a fixed-width field; returns them.
std::string_view cutField(std::string_view& v, size_t n, Parsed& p) {
  // substr stops at the end of the text but remove_prefix must not pass it, so callers check that
  // n bytes remain before calling.
  std::string_view field = v.substr(0, n);
  v.remove_prefix(n);
  p.cut = true;
  return field;
}

// A field read by a token but outside its range.
bool outOfRange(Parsed& p, const char* field) {
  // The false result lets a caller write its range check and this call in one return expression; a
  // set range makes parseGoTime report the field instead of a mismatch.
  p.range = field;
  return false;
}

bool isDigitAt(std::string_view v, size_t i) { return i < v.size() && v[i] >= '0' && v[i] <= '9'; }

// One or two digits (exactly two when `fixed`).
bool getNum(std::string_view& v, bool fixed, int& out) {
  // Takes at most two digits: "123" gives 12 and leaves "3". "7:" gives 7, or fails when fixed. On
  // failure the text and out stay untouched.
  if (!isDigitAt(v, 0)) return false;
  if (!isDigitAt(v, 1)) {
    if (fixed) return false;
    out = v[0] - '0';
    v.remove_prefix(1);
    return true;
  }
  out = (v[0] - '0') * 10 + (v[1] - '0');
  v.remove_prefix(2);
  return true;
}

// One to three digits, exactly three when fixed; nothing is consumed on failure.
bool getNum3(std::string_view& v, bool fixed, int& out) {
  int n = 0, i = 0;
  for (; i < 3 && isDigitAt(v, i); ++i) n = n * 10 + (v[i] - '0');
  if (i == 0 || (fixed && i != 3)) return false;
  out = n;
  v.remove_prefix(i);
  return true;
}

// Matches a month (count 12) or weekday name without regard to case and gives its zero-based
// index. A prefix of 3 compares and consumes only the short form, so "January" would leave "uary"
// for the next part of the layout; 0 means the full name.
bool lookupName(std::string_view& v, int count, int prefix, int& out) {
  for (int k = 0; k < count; ++k) {
    std::string_view name = count == 12 ? kLongMonths[k] : kLongDays[k];
    if (prefix) name = name.substr(0, prefix);
    if (v.size() < name.size()) continue;
    bool eq = true;
    for (size_t j = 0; j < name.size() && eq; ++j)
      eq = std::tolower(static_cast<unsigned char>(v[j])) ==
           std::tolower(static_cast<unsigned char>(name[j]));
    if (eq) {
      out = k;
      v.remove_prefix(name.size());
      return true;
    }
  }
  return false;
}

// Reads a signed numeric zone offset into seconds, in the shape the token asks for.
bool parseOffset(std::string_view& v, Tok tok, int32_t& out, Parsed& parsed) {
  bool colon = tok == Tok::ISO8601ColonTZ || tok == Tok::NumColonTZ ||
               tok == Tok::ISO8601ColonSecondsTZ || tok == Tok::NumColonSecondsTZ;
  bool shortForm = tok == Tok::ISO8601ShortTZ || tok == Tok::NumShortTZ;
  bool secs = tok == Tok::ISO8601SecondsTZ || tok == Tok::NumSecondsTz ||
              tok == Tok::ISO8601ColonSecondsTZ || tok == Tok::NumColonSecondsTZ;
  // Sign and hours take 3 bytes, then minutes and seconds 2 each, plus a colon where used: +hh is
  // 3, +hhmm 5, +hh:mm 6, +hhmmss 7 and +hh:mm:ss 9.
  size_t need = 3 + (shortForm ? 0 : 2 + colon) + (secs ? 2 + colon : 0);
  if (v.size() < need) return false;
  // Length and colons are checked before the cut, so these failures report the text from the sign
  // on; later ones report what follows the field.
  if (colon && (v[3] != ':' || (secs && v[6] != ':'))) return false;
  std::string_view field = cutField(v, need, parsed);
  if (field[0] != '+' && field[0] != '-') return false;
  std::string_view p = field.substr(1);
  int hh = 0, mm = 0, ss = 0;
  if (!getNum(p, true, hh)) return false;
  if (!shortForm) {
    if (colon && (p.empty() || p[0] != ':')) return false;
    if (colon) p.remove_prefix(1);
    if (!getNum(p, true, mm)) return false;
  }
  if (secs) {
    if (colon && (p.empty() || p[0] != ':')) return false;
    if (colon) p.remove_prefix(1);
    if (!getNum(p, true, ss)) return false;
  }
  // The limits themselves are accepted, so +24:00 passes. "-0130" gives -(3600 + 1800) = -5400.
  if (hh > 24 || mm > 60 || ss > 60) return false;
  out = (hh * 3600 + mm * 60 + ss) * (field[0] == '-' ? -1 : 1);
  return true;
}

// A zone abbreviation: three to five capitals ("MST", "CEST", "AEST").
bool parseZoneName(std::string_view& v, std::string& out) {
  size_t n = 0;
  while (n < v.size() && n < 6 && v[n] >= 'A' && v[n] <= 'Z') ++n;
  if (n < 3) return false;
  out = std::string(v.substr(0, n));
  v.remove_prefix(n);
  return true;
}

// Reads a separator and exactly `digits` digits as nanoseconds. Digits past the ninth must still
// be digits but are dropped, not rounded.
bool parseFraction(std::string_view& v, size_t digits, int32_t& out) {
  if (v.size() < digits + 1 || (v[0] != '.' && v[0] != ',')) return false;
  int64_t ns = 0;
  for (size_t i = 1; i <= digits; ++i) {
    if (!isDigitAt(v, i)) return false;
    if (i <= 9) ns = ns * 10 + (v[i] - '0');
  }
  // Scales short fractions up: ".25" gives 25, then seven more factors of ten make 250000000.
  for (size_t i = digits; i < 9; ++i) ns *= 10;
  out = static_cast<int32_t>(ns);
  v.remove_prefix(digits + 1);
  return true;
}

// Consumes one token's text from v and stores it in p. False means a mismatch, or a value out of
// range when p.range is set. `rest` is the layout after the token, which only the seconds need.
bool parseToken(const Chunk& c, std::string_view& v, std::string_view rest, Parsed& p) {
  int n = 0;
  switch (c.tok) {
    case Tok::None:
      return true;
    case Tok::LongYear: {
      // A text that does not start with a digit fails before the cut and is reported whole.
      if (v.size() < 4 || !isDigitAt(v, 0)) return false;
      std::string_view year = cutField(v, 4, p);
      if (!isDigitAt(year, 1) || !isDigitAt(year, 2) || !isDigitAt(year, 3)) return false;
      p.year = std::stoi(std::string(year));
      return true;
    }
    case Tok::Year:
      if (!getNum(v, true, n)) return false;
      // Two-digit years run from 1969 to 2068: 69 gives 1969 and 68 gives 2068.
      p.year = n >= 69 ? 1900 + n : 2000 + n;
      return true;
    case Tok::LongMonth:
    case Tok::Month:
      if (!lookupName(v, 12, c.tok == Tok::Month ? 3 : 0, n)) return false;
      p.month = n + 1;
      return true;
    case Tok::NumMonth:
    case Tok::ZeroMonth:
      if (!getNum(v, c.tok == Tok::ZeroMonth, p.month)) return false;
      return (p.month >= 1 && p.month <= 12) || outOfRange(p, "month");
    case Tok::LongWeekDay:
    case Tok::WeekDay:
      // The name must be a weekday, but the index is discarded: it is not compared with the date.
      return lookupName(v, 7, c.tok == Tok::WeekDay ? 3 : 0, n);
    case Tok::Day:
    case Tok::UnderDay:
    case Tok::ZeroDay:
      if (c.tok == Tok::UnderDay && !v.empty() && v[0] == ' ') v.remove_prefix(1);
      // No range check here, since the month and year that limit the day may come later in the
      // text; parseGoTime checks it at the end.
      return getNum(v, c.tok == Tok::ZeroDay, p.day);
    case Tok::UnderYearDay:
    case Tok::ZeroYearDay:
      for (int k = 0; k < 2 && c.tok == Tok::UnderYearDay && !v.empty() && v[0] == ' '; ++k)
        v.remove_prefix(1);
      if (!getNum3(v, c.tok == Tok::ZeroYearDay, p.yday)) return false;
      // 366 passes for every year at this point; parseGoTime refuses it when the year turns out to
      // have 365 days.
      return (p.yday >= 1 && p.yday <= 366) || outOfRange(p, "day-of-year");
    case Tok::Hour:
      if (!getNum(v, false, p.hour)) return false;
      return p.hour < 24 || outOfRange(p, "hour");
    case Tok::Hour12:
    case Tok::ZeroHour12:
      if (!getNum(v, c.tok == Tok::ZeroHour12, p.hour)) return false;
      return p.hour <= 12 || outOfRange(p, "hour");
    case Tok::Minute:
    case Tok::ZeroMinute:
      if (!getNum(v, c.tok == Tok::ZeroMinute, p.minute)) return false;
      return p.minute < 60 || outOfRange(p, "minute");
    case Tok::Second:
    case Tok::ZeroSecond: {
      if (!getNum(v, c.tok == Tok::ZeroSecond, p.second)) return false;
      // A leap second written as 60 is refused.
      if (p.second >= 60) return outOfRange(p, "second");
      // A fraction the layout does not mention is still accepted after seconds.
      if (v.size() >= 2 && (v[0] == '.' || v[0] == ',') && isDigitAt(v, 1)) {
        // When the layout goes on with its own fraction token, the digits are left for that token
        // to read.
        Chunk next = rest.empty() ? Chunk{} : tokenAt(rest, 0);
        if (next.tok == Tok::FracSecond0 || next.tok == Tok::FracSecond9) return true;
        size_t k = 1;
        while (isDigitAt(v, k)) ++k;
        // k also counts the separator, hence k - 1 digits.
        return parseFraction(v, k - 1, p.nsec);
      }
      return true;
    }
    case Tok::PM:
    case Tok::pm: {
      if (v.size() < 2) return false;
      std::string_view s = cutField(v, 2, p);
      bool upper = c.tok == Tok::PM;
      // The text must use the same case as the layout's marker. The hour is adjusted later, as it
      // may not have been read yet.
      if (s == (upper ? "PM" : "pm"))
        p.pm = true;
      else if (s == (upper ? "AM" : "am"))
        p.am = true;
      else
        return false;
      return true;
    }
    case Tok::ISO8601TZ:
    case Tok::ISO8601SecondsTZ:
    case Tok::ISO8601ShortTZ:
    case Tok::ISO8601ColonTZ:
    case Tok::ISO8601ColonSecondsTZ:
      // These tokens take a bare Z for UTC and otherwise fall through to the numeric form; the Num
      // tokens accept digits only.
      if (!v.empty() && v[0] == 'Z') {
        v.remove_prefix(1);
        p.utc = true;
        return true;
      }
      [[fallthrough]];
    case Tok::NumTZ:
    case Tok::NumSecondsTz:
    case Tok::NumShortTZ:
    case Tok::NumColonTZ:
    case Tok::NumColonSecondsTZ: {
      int32_t off = 0;
      if (!parseOffset(v, c.tok, off, p)) return false;
      p.offset = off;
      return true;
    }
    case Tok::TZ:
      // Tested before the general abbreviations so that UTC sets the flag and never goes through a
      // lookup in the caller's zone.
      if (v.substr(0, 3) == "UTC") {
        v.remove_prefix(3);
        p.utc = true;
        return true;
      }
      return parseZoneName(v, p.zoneName);
    case Tok::FracSecond0: {
      auto digits = static_cast<size_t>(c.digits);
      // This fraction is mandatory and has exactly the layout's number of digits.
      if (v.size() < digits + 1) return false;
      std::string_view field = cutField(v, digits + 1, p);
      return parseFraction(field, digits, p.nsec);
    }
    case Tok::FracSecond9: {
      // This fraction is optional: without one, nothing is consumed and the token still succeeds.
      if (v.size() < 2 || (v[0] != '.' && v[0] != ',') || !isDigitAt(v, 1)) return true;
      size_t k = 1;
      while (isDigitAt(v, k) && k <= 9) ++k;
      // At most nine digits are taken; a tenth stays in the text and has to match the rest of the
      // layout.
      return parseFraction(v, k - 1, p.nsec);
    }
  }
  return false;
}

}  // namespace

// Works in two stages: the loop walks the layout and consumes the text piece by piece, then the
// collected fields are checked and turned into an instant. The zone is settled last, because every
// earlier step works on wall-clock values.
errors::Result<value::Time> parseGoTime(std::string_view layout, std::string_view text,
                                        const Location& loc) {
  // "cannot parse VALUE as LAYOUT" names the rest of the text and the part of
  // the layout that did not match it; other failures carry their own message.
  auto cannotParse = [&](std::string_view valueElem, std::string_view layoutElem) {
    return errors::fail("parsing time " + quoteDuration(text) + " as " + quoteDuration(layout) +
                        ": cannot parse " + quoteDuration(valueElem) + " as " +
                        quoteDuration(layoutElem));
  };
  auto failure = [&](const std::string& msg) {
    return errors::fail("parsing time " + quoteDuration(text) + msg);
  };
  auto bad = [&] { return failure(": day out of range"); };
  Parsed p;
  std::string_view v = text;
  for (size_t i = 0; i < layout.size();) {
    Chunk c = tokenAt(layout, i);
    if (c.tok == Tok::None) {
      // The whole literal run is measured first so that an error can quote all of it, beside the
      // text from the first differing byte.
      size_t start = i, run = i;
      while (run < layout.size() && tokenAt(layout, run).tok == Tok::None) ++run;
      for (; i < run; ++i) {
        if (v.empty() || v[0] != layout[i])
          return cannotParse(v, layout.substr(start, run - start));
        v.remove_prefix(1);
      }
      continue;
    }
    // Kept because a token can consume part of the text before it fails, such as the padding
    // before a day.
    std::string_view hold = v;
    std::string_view elem = layout.substr(i, c.len);
    i += c.len;
    p.cut = false;
    if (!parseToken(c, v, layout.substr(i), p)) {
      if (p.range) return failure(": " + std::string(p.range) + " out of range");
      return cannotParse(p.cut ? v : hold, elem);
    }
  }
  if (!v.empty()) return failure(": extra text: " + quoteDuration(v));
  // 3 PM becomes 15 and 12 PM stays 12, while 12 AM becomes 0. An hour already above 12 is left
  // alone.
  if (p.pm && p.hour < 12) p.hour += 12;
  if (p.am && p.hour == 12) p.hour = 0;
  // A day-of-year replaces any month and day read. Day 60 is February 29 in 2024 but March 1 in
  // 2023; day 366 of 2023 lands in 2024, and the changed year exposes it.
  if (p.yday >= 0) {
    int64_t days = daysFromCivil(p.year, 1, 1) + p.yday - 1;
    CivilDate d = civilFromDays(days);
    if (d.year != p.year) return failure(": day-of-year out of range");
    p.month = d.month;
    p.day = d.day;
  }
  if (p.day < 1 || p.day > daysInMonth(p.year, p.month)) return bad();
  // The wall-clock reading counted as if it were UTC; each zone case below subtracts its own
  // offset. UTC wins over a numeric offset, that over an abbreviation, and `loc` comes last.
  int64_t civil =
      daysFromCivil(p.year, p.month, p.day) * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
  if (p.utc) return timeIn(civil, p.nsec, *Location::utc());
  if (p.offset) {
    int64_t utc = civil - *p.offset;
    // If `loc` has this offset at that instant the time belongs to `loc`; otherwise it keeps the
    // bare offset with no zone name.
    if (loc.lookup(utc).offset == *p.offset) return timeIn(utc, p.nsec, loc);
    return value::Time{utc, p.nsec, *p.offset, "", ""};
  }
  if (!p.zoneName.empty()) {
    // An abbreviation `loc` does not know keeps its name but gets offset zero, so the clock
    // reading is stored as UTC.
    if (auto off = loc.offsetForAbbr(p.zoneName, civil)) return timeIn(civil - *off, p.nsec, loc);
    return value::Time{civil, p.nsec, 0, p.zoneName, ""};
  }
  // A local wall-clock time: guess the offset, then correct it near transitions.
  int32_t guess = loc.lookup(civil).offset;
  // Take a zone going from -5h to -4h at 07:00 UTC and a clock showing 03:30. The guess is -5h,
  // giving 08:30 UTC; there the offset is -4h, so the result becomes 07:30 UTC. A clock time
  // skipped by the change is not refused.
  int64_t utc = civil - guess;
  int32_t actual = loc.lookup(utc).offset;
  if (actual != guess) utc = civil - actual;
  return timeIn(utc, p.nsec, loc);
}

// Adds up number and unit pairs, in any order and with repeats allowed, then applies the one
// leading sign to the sum.
errors::Result<int64_t> parseDuration(std::string_view s) {
  const std::string_view orig = s;
  auto invalid = [&] { return errors::fail("time: invalid duration " + quoteDuration(orig)); };
  if (s.empty()) return invalid();
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number allowed without a unit, with or without a sign.
  if (s == "0") return 0;
  if (s.empty()) return invalid();
  __int128 total = 0;
  constexpr __int128 kMax = std::numeric_limits<int64_t>::max();
  while (!s.empty()) {
    size_t i = 0;
    __int128 whole = 0, frac = 0, scale = 1;
    bool digits = false;
    while (isDigitAt(s, i)) {
      whole = whole * 10 + (s[i++] - '0');
      digits = true;
      // Checked at each digit so that a long number cannot overflow; a value within this limit
      // times the nanoseconds of an hour fits in 128 bits.
      if (whole > kMax) return invalid();
    }
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (isDigitAt(s, i)) {
        // Digits after the eighteenth are skipped, which keeps the product with the unit in range.
        if (scale < static_cast<__int128>(1e18)) frac = frac * 10 + (s[i] - '0'), scale *= 10;
        ++i;
        digits = true;
      }
    }
    // Digits on one side of the point are enough: ".5h" and "1.h" pass, "." and "h" do not.
    if (!digits) return invalid();
    // The unit runs up to the next digit or point, so "1h30m" splits after the h, while "1h 30m"
    // fails on the unit "h ".
    size_t u = i;
    while (u < s.size() && s[u] != '.' && !isDigitAt(s, u)) ++u;
    std::string_view unit = s.substr(i, u - i);
    if (unit.empty()) return errors::fail("time: missing unit in duration " + quoteDuration(orig));
    // Microseconds may be spelled with a plain u, the micro sign or the Greek mu.
    int64_t mult;
    if (unit == "ns")
      mult = 1;
    else if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs")
      mult = 1'000;
    else if (unit == "ms")
      mult = 1'000'000;
    else if (unit == "s")
      mult = 1'000'000'000;
    else if (unit == "m")
      mult = 60'000'000'000;
    else if (unit == "h")
      mult = 3'600'000'000'000;
    else
      return errors::fail("time: unknown unit " + quoteDuration(unit) + " in duration " +
                          quoteDuration(orig));
    // "1.5h" adds 3600000000000 and 5 * 3600000000000 / 10, in all 5400000000000. Anything below a
    // nanosecond is cut off.
    total += whole * mult + frac * mult / scale;
    if (total > kMax) return invalid();
    s.remove_prefix(u);
  }
  int64_t ns = static_cast<int64_t>(total);
  // The sum is at most INT64_MAX, so negating it cannot overflow.
  return neg ? -ns : ns;
}

std::string durationString(int64_t ns) {
  if (ns == 0) return "0s";
  bool neg = ns < 0;
  // Negating as unsigned also gives the right magnitude for INT64_MIN, which has no positive int64
  // counterpart.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  std::string out;
  if (u < 1'000'000'000) {
    // Below a second: the largest unit that fits, with a fraction.
    const char* unit = "ns";
    uint64_t div = 1;
    if (u >= 1'000'000)
      unit = "ms", div = 1'000'000;
    else if (u >= 1'000)
      unit = "\u00b5s", div = 1'000;
    std::string frac = std::to_string(u % div);
    if (div > 1) {
      // Restores the leading zeros to_string loses: 1050000 ns leaves 50000, padded to "050000"
      // and trimmed to "05", giving "1.05ms".
      frac = std::string(std::to_string(div).size() - 1 - frac.size(), '0') + frac;
      while (!frac.empty() && frac.back() == '0') frac.pop_back();
    } else {
      frac.clear();
    }
    out = std::to_string(u / div) + (frac.empty() ? "" : "." + frac) + unit;
  } else {
    uint64_t secs = u / 1'000'000'000;
    std::string frac = std::to_string(u % 1'000'000'000);
    frac = std::string(9 - frac.size(), '0') + frac;
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string s = std::to_string(secs % 60) + (frac.empty() ? "" : "." + frac) + "s";
    uint64_t mins = secs / 60;
    // Larger units appear only when reached, but smaller ones are then kept even at zero: 59
    // seconds is "59s" and one hour "1h0m0s". Hours are the largest unit, so two days read
    // "48h0m0s".
    if (mins > 0) {
      s = std::to_string(mins % 60) + "m" + s;
      if (mins / 60 > 0) s = std::to_string(mins / 60) + "h" + s;
    }
    out = s;
  }
  return neg ? "-" + out : out;
}

}  // namespace funcs
