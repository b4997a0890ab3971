/*
 * Turns an instant with a zone offset into text under a reference-time layout, and builds or moves
 * such instants. formatGoTime splits the time into calendar fields once, then walks the layout:
 * tokenAt recognises a token at the current byte, appendToken writes it, and bytes that start no
 * token are copied as they stand. tokenAt sits outside the anonymous namespace because the parser
 * walks layouts with it too, so a change to its matching alters both directions. Times made
 * through timeIn take their offset, abbreviation and location name from one zone lookup at that
 * instant.
 */
#include "funcs/go_time.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "funcs/civil_time.h"
#include "funcs/go_layout.h"

namespace funcs {

namespace {
// substr clamps the length at the end of the text, so a prefix running past it compares unequal.
// `i` must not exceed s.size(), or substr throws.
bool startsAt(std::string_view s, size_t i, std::string_view p) {
  return s.substr(i, p.size()) == p;
}

}  // namespace

// Longer spellings are tested before their own prefixes, since the first match wins: with "Jan"
// tried first, "January" would become a short month followed by a literal "uary". `i` must be
// below l.size(), as l[i] is read unchecked.
Chunk tokenAt(std::string_view l, size_t i) {
  auto is = [&](std::string_view p) { return startsAt(l, i, p); };
  switch (l[i]) {
    case 'J':
      if (is("January")) return {Tok::LongMonth, 7};
      if (is("Jan")) return {Tok::Month, 3};
      break;
    case 'M':
      if (is("Monday")) return {Tok::LongWeekDay, 6};
      if (is("Mon")) return {Tok::WeekDay, 3};
      if (is("MST")) return {Tok::TZ, 3};
      break;
    case '0':
      if (is("002")) return {Tok::ZeroYearDay, 3};
      if (i + 1 < l.size() && l[i + 1] >= '1' && l[i + 1] <= '6') {
        static constexpr Tok zeros[] = {Tok::ZeroMonth,  Tok::ZeroDay,    Tok::ZeroHour12,
                                        Tok::ZeroMinute, Tok::ZeroSecond, Tok::Year};
        // The digit after the zero indexes the table: "03" gives zeros[2], the zero-padded 12-hour
        // clock, and "06" gives the two-digit year.
        return {zeros[l[i + 1] - '1'], 2};
      }
      break;
    case '1':
      if (is("15")) return {Tok::Hour, 2};
      return {Tok::NumMonth, 1};
    case '2':
      if (is("2006")) return {Tok::LongYear, 4};
      return {Tok::Day, 1};
    case '_':
      if (is("_2")) {
        if (is("_2006")) return {};  // a literal '_' before a year
        return {Tok::UnderDay, 2};
      }
      if (is("__2")) return {Tok::UnderYearDay, 3};
      break;
    case '3':
      return {Tok::Hour12, 1};
    case '4':
      return {Tok::Minute, 1};
    case '5':
      return {Tok::Second, 1};
    case 'P':
      if (is("PM")) return {Tok::PM, 2};
      break;
    case 'p':
      if (is("pm")) return {Tok::pm, 2};
      break;
    case '-':
      // A hyphen not followed by 07 stays literal, which is how the ones in "2006-01-02" reach the
      // output.
      if (is("-07:00:00")) return {Tok::NumColonSecondsTZ, 9};
      if (is("-070000")) return {Tok::NumSecondsTz, 7};
      if (is("-07:00")) return {Tok::NumColonTZ, 6};
      if (is("-0700")) return {Tok::NumTZ, 5};
      if (is("-07")) return {Tok::NumShortTZ, 3};
      break;
    case 'Z':
      if (is("Z07:00:00")) return {Tok::ISO8601ColonSecondsTZ, 9};
      if (is("Z070000")) return {Tok::ISO8601SecondsTZ, 7};
      if (is("Z07:00")) return {Tok::ISO8601ColonTZ, 6};
      if (is("Z0700")) return {Tok::ISO8601TZ, 5};
      if (is("Z07")) return {Tok::ISO8601ShortTZ, 3};
      break;
    case '.':
    case ',':
      if (i + 1 < l.size() && (l[i + 1] == '0' || l[i + 1] == '9')) {
        char ch = l[i + 1];
        size_t j = i + 1;
        while (j < l.size() && l[j] == ch) ++j;
        // A run that ends at another digit is no fraction. In "02.01.2006" the first dot is
        // followed by "0" and then "1", so the dot stays literal and "01" is read as the month.
        if (j >= l.size() || !std::isdigit(static_cast<unsigned char>(l[j])))
          return {ch == '0' ? Tok::FracSecond0 : Tok::FracSecond9, j - i,
                  static_cast<int>(j - i - 1), l[i]};
      }
      break;
    default:
      break;
  }
  return {};
}

namespace {

// Wall-clock fields: month, day and yday count from 1, while wday indexes kLongDays, so 0 is
// Sunday.
struct Fields {
  int64_t year;
  int month, day, hour, minute, second, yday, wday;
};

Fields fieldsOf(const value::Time& t) {
  int64_t local = t.sec + t.offset;
  // Floor division keeps the seconds of the day non-negative before 1970: local -1 gives day -1
  // and second 86399, which is 23:59:59 on 31 December 1969.
  int64_t days = floorDiv(local, 86400);
  int64_t secs = local - days * 86400;
  CivilDate c = civilFromDays(days);
  int yday = static_cast<int>(days - daysFromCivil(c.year, 1, 1)) + 1;
  return {c.year,         c.month, c.day,        int(secs / 3600), int(secs / 60 % 60),
          int(secs % 60), yday,    weekday(days)};
}

// The sign does not count towards `width`: -5 with width 4 gives "-0005". A width of 0 adds no
// padding.
void pad(std::string& out, int64_t v, int width, char fill = '0') {
  std::string d = std::to_string(v < 0 ? -v : v);
  if (v < 0) out += '-';
  if (static_cast<int>(d.size()) < width) out.append(width - d.size(), fill);
  out += d;
}

void appendOffset(std::string& out, int32_t offset, Tok tok) {
  int32_t z = offset / 60;
  int32_t absOff = offset < 0 ? -offset : offset;
  out += z < 0 ? '-' : '+';
  // The sign is written and then dropped, so hours and minutes both divide as positive numbers:
  // -12600 seconds is -210 minutes, written "-0330" or "-03:30".
  if (z < 0) z = -z;
  pad(out, z / 60, 2);
  bool colon = tok == Tok::ISO8601ColonTZ || tok == Tok::NumColonTZ ||
               tok == Tok::ISO8601ColonSecondsTZ || tok == Tok::NumColonSecondsTZ;
  if (tok != Tok::ISO8601ShortTZ && tok != Tok::NumShortTZ) {
    if (colon) out += ':';
    pad(out, z % 60, 2);
  }
  if (tok == Tok::ISO8601SecondsTZ || tok == Tok::NumSecondsTz || tok == Tok::NumColonSecondsTZ ||
      tok == Tok::ISO8601ColonSecondsTZ) {
    if (tok == Tok::NumColonSecondsTZ || tok == Tok::ISO8601ColonSecondsTZ) out += ':';
    pad(out, absOff % 60, 2);
  }
}

void appendToken(std::string& out, const Chunk& c, const value::Time& t, const Fields& f) {
  switch (c.tok) {
    case Tok::None:
      break;
    case Tok::LongYear:
      pad(out, f.year, 4);
      break;
    case Tok::Year:
      // The remainder of a negative year is negative in C++; adding 100 and reducing again brings
      // it into 0 to 99, so year -1 gives "99".
      pad(out, ((f.year % 100) + 100) % 100, 2);
      break;
    case Tok::LongMonth:
      out += kLongMonths[f.month - 1];
      break;
    case Tok::Month:
      out += std::string_view(kLongMonths[f.month - 1]).substr(0, 3);
      break;
    case Tok::NumMonth:
      pad(out, f.month, 0);
      break;
    case Tok::ZeroMonth:
      pad(out, f.month, 2);
      break;
    case Tok::LongWeekDay:
      out += kLongDays[f.wday];
      break;
    case Tok::WeekDay:
      out += std::string_view(kLongDays[f.wday]).substr(0, 3);
      break;
    case Tok::Day:
      pad(out, f.day, 0);
      break;
    case Tok::UnderDay:
      pad(out, f.day, 2, ' ');
      break;
    case Tok::ZeroDay:
      pad(out, f.day, 2);
      break;
    case Tok::UnderYearDay:
      pad(out, f.yday, 3, ' ');
      break;
    case Tok::ZeroYearDay:
      pad(out, f.yday, 3);
      break;
    case Tok::Hour:
      pad(out, f.hour, 2);
      break;
    case Tok::Hour12:
      // Hours 0 and 12 both read 12 on a 12-hour clock, and 13 reads 1.
      pad(out, f.hour % 12 == 0 ? 12 : f.hour % 12, 0);
      break;
    case Tok::ZeroHour12:
      pad(out, f.hour % 12 == 0 ? 12 : f.hour % 12, 2);
      break;
    case Tok::Minute:
      pad(out, f.minute, 0);
      break;
    case Tok::ZeroMinute:
      pad(out, f.minute, 2);
      break;
    case Tok::Second:
      pad(out, f.second, 0);
      break;
    case Tok::ZeroSecond:
      pad(out, f.second, 2);
      break;
    case Tok::PM:
      out += f.hour >= 12 ? "PM" : "AM";
      break;
    case Tok::pm:
      out += f.hour >= 12 ? "pm" : "am";
      break;
    case Tok::TZ:
      // A time without a zone abbreviation shows its numeric offset instead, such as "+0530".
      if (!t.zone.empty())
        out += t.zone;
      else
        appendOffset(out, t.offset, Tok::NumTZ);
      break;
    case Tok::ISO8601TZ:
    case Tok::ISO8601SecondsTZ:
    case Tok::ISO8601ShortTZ:
    case Tok::ISO8601ColonTZ:
    case Tok::ISO8601ColonSecondsTZ:
      // These tokens shorten a zero offset to "Z"; the Num tokens below write it out in digits.
      if (t.offset == 0)
        out += 'Z';
      else
        appendOffset(out, t.offset, c.tok);
      break;
    case Tok::NumTZ:
    case Tok::NumSecondsTz:
    case Tok::NumShortTZ:
    case Tok::NumColonTZ:
    case Tok::NumColonSecondsTZ:
      appendOffset(out, t.offset, c.tok);
      break;
    case Tok::FracSecond0:
    case Tok::FracSecond9: {
      // Padding to nine digits before cutting keeps the leading zeros and truncates instead of
      // rounding: 1999999 ns is "001999999", so three places give ".001".
      std::string digits = fmt::format("{:09d}", t.nsec).substr(0, c.digits);
      // The nines form drops trailing zeros, and the separator too when no digit is left:
      // 500000000 ns under ".999" gives ".5", and 0 gives nothing.
      if (c.tok == Tok::FracSecond9) {
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        if (digits.empty()) break;
      }
      out += c.sep;
      out += digits;
      break;
    }
  }
}

}  // namespace

value::Time timeIn(int64_t sec, int32_t nsec, const Location& loc) {
  ZoneAt z = loc.lookup(sec);
  return value::Time{sec, nsec, z.offset, z.abbr, loc.name()};
}

value::Time inLocation(const value::Time& t, const Location& loc) {
  return timeIn(t.sec, t.nsec, loc);
}

value::Time nowLocal() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // The same floor division splits seconds from nanoseconds, so the remainder lies in 0 to
  // 999999999 even if the clock is set before 1970.
  return timeIn(floorDiv(ns, 1'000'000'000),
                static_cast<int32_t>(ns - floorDiv(ns, 1'000'000'000) * 1'000'000'000),
                *Location::local());
}

value::Time zeroTime() { return value::Time{-62135596800, 0, 0, "UTC", "UTC"}; }

value::Time addDuration(const value::Time& t, int64_t ns) {
  // The remainder of a negative `ns` is negative, so the sum can fall below zero and the floor
  // borrows a second: 200000000 plus -500000000 is -300000000, which becomes one second less and
  // 700000000 ns.
  int64_t total = t.nsec + ns % 1'000'000'000;
  int64_t sec = t.sec + ns / 1'000'000'000 + floorDiv(total, 1'000'000'000);
  int32_t nsec = static_cast<int32_t>(total - floorDiv(total, 1'000'000'000) * 1'000'000'000);
  // Named zones recompute the offset; a fixed zone keeps its own.
  if (auto loc = t.location.empty() ? nullptr : Location::load(t.location))
    return timeIn(sec, nsec, *loc);
  value::Time r = t;
  r.sec = sec;
  r.nsec = nsec;
  return r;
}

std::string formatGoTime(const value::Time& t, std::string_view layout) {
  Fields f = fieldsOf(t);
  std::string out;
  for (size_t i = 0; i < layout.size();) {
    Chunk c = tokenAt(layout, i);
    if (c.tok == Tok::None) {
      out += layout[i++];
      continue;
    }
    appendToken(out, c, t, f);
    // Progress depends on tokenAt giving a non-zero length with every token; a length of 0 would
    // loop here for ever.
    i += c.len;
  }
  return out;
}

}  // namespace funcs
