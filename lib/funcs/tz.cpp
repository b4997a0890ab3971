/*
 * Reads compiled zone files into shared, immutable locations and answers which UTC offset and
 * abbreviation hold at a given second. Location::load handles the special names first, then looks
 * in a mutex-guarded cache, and on a miss reads the file and hands its bytes to
 * LocationLoader::fromTzif. That function fills the transition table and passes the footer text to
 * parseRule. Location::lookup then searches the table for recorded times and asks the parsed rule
 * for times from the last transition on.
 */
#include "funcs/tz.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "funcs/civil_time.h"

namespace funcs {

// A POSIX TZ rule: "CET-1CEST,M3.5.0,M10.5.0/3".
struct Location::Rule {
  struct When {
    char kind = 'M';  // 'J' (1..365, no leap day), 'D' (0..365), 'M' (month.week.day)
    int day = 0, week = 0, month = 0;
    // 02:00 applies when the rule text gives no "/time".
    int64_t time = 7200;  // local seconds after midnight
  };
  Type std;
  // Empty when the zone has no daylight time; `start` and `end` are then not used.
  std::optional<Type> dst;
  When start, end;

  ZoneAt at(int64_t utc) const;
};

namespace {

struct Cursor {
  std::string_view s;
  size_t i = 0;
  bool done() const { return i >= s.size(); }
  char peek() const { return done() ? '\0' : s[i]; }
};

// Accepts a quoted name such as "<+11>", stored without the brackets, or a plain run of at least
// three letters.
bool parseName(Cursor& c, std::string& out) {
  if (c.peek() == '<') {
    size_t e = c.s.find('>', c.i);
    if (e == std::string_view::npos) return false;
    out = std::string(c.s.substr(c.i + 1, e - c.i - 1));
    c.i = e + 1;
    return !out.empty();
  }
  size_t b = c.i;
  while (!c.done() && std::isalpha(static_cast<unsigned char>(c.peek()))) ++c.i;
  out = std::string(c.s.substr(b, c.i - b));
  return out.size() >= 3;
}

// [+-]hh[:mm[:ss]] in seconds.
bool parseClock(Cursor& c, int64_t& out) {
  int sign = 1;
  if (c.peek() == '+' || c.peek() == '-') sign = c.s[c.i++] == '-' ? -1 : 1;
  int64_t parts[3] = {0, 0, 0};
  for (int p = 0; p < 3; ++p) {
    if (p > 0) {
      // Missing minutes or seconds stay zero, so "-3:30" gives -(3 * 3600 + 30 * 60) = -12600.
      if (c.peek() != ':') break;
      ++c.i;
    }
    size_t b = c.i;
    while (!c.done() && std::isdigit(static_cast<unsigned char>(c.peek()))) ++c.i;
    if (b == c.i) return false;
    parts[p] = std::atoll(std::string(c.s.substr(b, c.i - b)).c_str());
  }
  out = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
  return true;
}

bool parseNumber(Cursor& c, int& out) {
  size_t b = c.i;
  while (!c.done() && std::isdigit(static_cast<unsigned char>(c.peek()))) ++c.i;
  if (b == c.i) return false;
  out = std::atoi(std::string(c.s.substr(b, c.i - b)).c_str());
  return true;
}

// "M3.5.0/3" gives month 3, week 5, day 0 and a time of 10800 seconds.
bool parseWhen(Cursor& c, Location::Rule::When& w) {
  if (c.peek() == 'J') {
    ++c.i;
    w.kind = 'J';
    if (!parseNumber(c, w.day)) return false;
  } else if (c.peek() == 'M') {
    ++c.i;
    w.kind = 'M';
    if (!parseNumber(c, w.month) || c.peek() != '.') return false;
    ++c.i;
    if (!parseNumber(c, w.week) || c.peek() != '.') return false;
    ++c.i;
    if (!parseNumber(c, w.day)) return false;
  } else {
    w.kind = 'D';
    if (!parseNumber(c, w.day)) return false;
  }
  if (c.peek() == '/') {
    ++c.i;
    if (!parseClock(c, w.time)) return false;
  }
  return true;
}

std::shared_ptr<const Location::Rule> parseRule(std::string_view text) {
  Cursor c{text};
  auto rule = std::make_shared<Location::Rule>();
  int64_t off = 0;
  if (!parseName(c, rule->std.abbr) || !parseClock(c, off)) return nullptr;
  // POSIX counts offsets positive to the west, while Type counts them positive to the east, hence
  // the negation: "CET-1" parses as -3600 and is stored as 3600.
  rule->std.offset = static_cast<int32_t>(-off);
  rule->std.dst = false;
  if (c.done()) return rule;
  // Daylight time is one hour ahead of standard time unless the text gives its own offset after
  // the name.
  Location::Type dst{rule->std.offset + 3600, true, {}};
  if (!parseName(c, dst.abbr)) return nullptr;
  if (!c.done() && c.peek() != ',') {
    if (!parseClock(c, off)) return nullptr;
    dst.offset = static_cast<int32_t>(-off);
  }
  if (c.peek() != ',') return nullptr;
  ++c.i;
  if (!parseWhen(c, rule->start) || c.peek() != ',') return nullptr;
  ++c.i;
  if (!parseWhen(c, rule->end)) return nullptr;
  // Set only after both dates have parsed, since at() reads `start` and `end` as soon as `dst` has
  // a value.
  rule->dst = dst;
  return rule;
}

// Seconds from the start of `year` (local) to the rule's day.
int64_t ruleDay(int64_t year, const Location::Rule::When& w) {
  bool leap = isLeapYear(year);
  switch (w.kind) {
    case 'J': {
      int d = w.day;  // 1..365, Feb 29 never counted
      // Day 60 must mean March 1 in every year. In a leap year it becomes 61, which skips February
      // 29.
      if (leap && d >= 60) ++d;
      return int64_t(d - 1) * 86400;
    }
    case 'D':
      // This form counts from zero and includes February 29, so it needs no leap-year shift.
      return int64_t(w.day) * 86400;
    default: {
      int64_t first = daysFromCivil(year, w.month, 1);
      int wdayFirst = weekday(first);
      // Finds the first wanted weekday of the month, then adds whole weeks. Week 5 means the last
      // one, so the loop below steps back when the month is too short: with `wdayFirst` 2, M10.5.0
      // gives 6 + 28 = 34, then 27.
      int d = (w.day - wdayFirst + 7) % 7 + 1 + (w.week - 1) * 7;
      int dim = daysInMonth(year, w.month);
      while (d > dim) d -= 7;
      return (daysFromCivil(year, w.month, d) - daysFromCivil(year, 1, 1)) * 86400;
    }
  }
}

}  // namespace

ZoneAt Location::Rule::at(int64_t utc) const {
  if (!dst) return {std.offset, std.abbr};
  // The rule's year is taken from local standard time, not from UTC, as the two differ around New
  // Year.
  int64_t year = civilFromDays(floorDiv(utc + std.offset, 86400)).year;
  int64_t base = daysFromCivil(year, 1, 1) * 86400;
  // The start is given in standard time and the end in daylight time, so each subtracts a
  // different offset. For "CET-1CEST,M3.5.0,M10.5.0/3" both changes fall at 01:00 UTC.
  int64_t startUtc = base + ruleDay(year, start) + start.time - std.offset;
  int64_t endUtc = base + ruleDay(year, end) + end.time - dst->offset;
  // When the start comes later in the year than the end, as in the southern hemisphere, daylight
  // time is everything outside the span from end to start.
  bool inDst =
      startUtc < endUtc ? (utc >= startUtc && utc < endUtc) : !(utc >= endUtc && utc < startUtc);
  return inDst ? ZoneAt{dst->offset, dst->abbr} : ZoneAt{std.offset, std.abbr};
}

struct LocationLoader {
  static std::shared_ptr<Location> fromTzif(std::string name, const std::string& data);
  static std::shared_ptr<Location> fixedUtc(std::string name) {
    auto l = std::make_shared<Location>();
    l->name_ = std::move(name);
    l->types_.push_back({0, false, "UTC"});
    return l;
  }
};

namespace {

// Reads a big-endian number. Four-byte values are sign-extended, so FF FF FF FF gives -1. The
// caller must have checked that the bytes exist.
int64_t be(const std::string& d, size_t at, int bytes) {
  uint64_t v = 0;
  for (int k = 0; k < bytes; ++k) v = v << 8 | static_cast<unsigned char>(d[at + k]);
  if (bytes == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
  return static_cast<int64_t>(v);
}

}  // namespace

std::shared_ptr<Location> LocationLoader::fromTzif(std::string name, const std::string& d) {
  if (d.size() < 44 || d.compare(0, 4, "TZif") != 0) return nullptr;
  auto counts = [&](size_t at, int64_t c[6]) {
    for (int k = 0; k < 6; ++k) c[k] = be(d, at + 20 + 4 * k, 4);
  };
  int64_t c[6];  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
  counts(0, c);
  size_t at = 44;
  int timeBytes = 4;
  // From version 2 on, a second header and block with 64-bit times follow the 32-bit ones.
  if (d[4] >= '2') {
    // Skip the 32-bit block and read the 64-bit one.
    at += c[3] * 5 + c[4] * 6 + c[5] + c[2] * 8 + c[1] + c[0];
    if (d.size() < at + 44) return nullptr;
    counts(at, c);
    at += 44;
    timeBytes = 8;
  }
  // End of the data block, which is also where the footer's opening newline is expected.
  size_t need =
      at + c[3] * (timeBytes + 1) + c[4] * 6 + c[5] + c[2] * (timeBytes + 4) + c[1] + c[0];
  // At least one type is required because lookup() falls back to types_[0].
  if (d.size() < need || c[4] == 0) return nullptr;
  auto l = std::make_shared<Location>();
  l->name_ = std::move(name);
  for (int64_t k = 0; k < c[3]; ++k)
    l->transitions_.push_back(be(d, at + k * timeBytes, timeBytes));
  at += c[3] * timeBytes;
  for (int64_t k = 0; k < c[3]; ++k) l->transitionTypes_.push_back(static_cast<uint8_t>(d[at + k]));
  at += c[3];
  size_t typesAt = at, charsAt = at + c[4] * 6;
  for (int64_t k = 0; k < c[4]; ++k) {
    size_t t = typesAt + k * 6;
    // The last byte of a type record is an index into the shared abbreviation text, where each
    // entry ends at a NUL.
    size_t idx = static_cast<unsigned char>(d[t + 5]);
    std::string abbr =
        idx < static_cast<size_t>(c[5]) ? std::string(d.c_str() + charsAt + idx) : "";
    l->types_.push_back({static_cast<int32_t>(be(d, t, 4)), d[t + 4] != 0, abbr});
  }
  // Out-of-range type numbers become 0, so lookup() can index `types_` without a check.
  for (uint8_t& t : l->transitionTypes_)
    if (t >= l->types_.size()) t = 0;
  if (timeBytes == 8) {
    // The rule stands between two newlines. If it is empty or does not parse, `rule_` stays null
    // and the last transition's type holds from then on.
    size_t nl = d.find('\n', need);
    size_t e = nl == std::string::npos ? std::string::npos : d.find('\n', nl + 1);
    if (nl != std::string::npos && e != std::string::npos)
      l->rule_ = parseRule(std::string_view(d).substr(nl + 1, e - nl - 1));
  }
  return l;
}

ZoneAt Location::lookup(int64_t utc) const {
  if (transitions_.empty() || utc < transitions_.front()) {
    if (transitions_.empty() && rule_) return rule_->at(utc);
    // Before the first transition: the first standard-time type.
    for (const Type& t : types_)
      if (!t.dst) return {t.offset, t.abbr};
    return {types_[0].offset, types_[0].abbr};
  }
  if (utc >= transitions_.back() && rule_) return rule_->at(utc);
  size_t lo = 0, hi = transitions_.size();
  // Keeps transitions_[lo] <= utc, with `hi` at a later transition or the end. For transitions 10,
  // 20, 30 and utc 25 it ends with `lo` at 1.
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    (transitions_[mid] <= utc ? lo : hi) = mid;
  }
  const Type& t = types_[transitionTypes_[lo]];
  return {t.offset, t.abbr};
}

// The abbreviation in force at `utc` wins, since a zone may have used the same letters with
// different offsets. Otherwise the first matching type in file order decides.
std::optional<int32_t> Location::offsetForAbbr(std::string_view abbr, int64_t utc) const {
  ZoneAt z = lookup(utc);
  if (z.abbr == abbr) return z.offset;
  for (const Type& t : types_)
    if (t.abbr == abbr) return t.offset;
  return std::nullopt;
}

namespace {

std::shared_ptr<Location> readZone(const std::string& name, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::stringstream ss;
  ss << in.rdbuf();
  return LocationLoader::fromTzif(name, ss.str());
}

std::string zoneDir() {
  const char* dir = std::getenv("ZONEINFO");
  return dir && *dir ? dir : "/usr/share/zoneinfo";
}

bool safeName(std::string_view n) {
  return !n.empty() && n[0] != '/' && n.find("..") == std::string_view::npos &&
         n.find('\\') == std::string_view::npos;
}

// An unset TZ means the system's local file, while an empty TZ, a rejected name or an unreadable
// file gives UTC under the name "Local".
std::shared_ptr<const Location> loadLocal() {
  const char* tz = std::getenv("TZ");
  std::shared_ptr<Location> l;
  if (!tz) {
    l = readZone("Local", "/etc/localtime");
  } else if (*tz) {
    std::string n = tz[0] == ':' ? tz + 1 : tz;
    if (!n.empty() && n[0] == '/')
      l = readZone("Local", n);
    else if (safeName(n))
      l = readZone("Local", zoneDir() + "/" + n);
  }
  return l ? std::shared_ptr<const Location>(l) : LocationLoader::fixedUtc("Local");
}

}  // namespace

std::shared_ptr<const Location> Location::utc() {
  static const std::shared_ptr<const Location> u = LocationLoader::fixedUtc("UTC");
  return u;
}

std::shared_ptr<const Location> Location::local() {
  // The environment is read on the first call only; later changes to TZ have no effect.
  static const std::shared_ptr<const Location> l = loadLocal();
  return l;
}

std::shared_ptr<const Location> Location::load(std::string_view name) {
  if (name.empty() || name == "UTC") return utc();
  if (name == "Local") return local();
  if (!safeName(name)) return nullptr;
  static std::mutex mu;
  static std::map<std::string, std::shared_ptr<const Location>, std::less<>> cache;
  // Held during the file read as well, so two threads asking for the same new zone do not both
  // parse it.
  std::lock_guard lock(mu);
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  std::shared_ptr<const Location> l =
      readZone(std::string(name), zoneDir() + "/" + std::string(name));
  // Null results are stored too, so an unknown name is not looked up on disk again.
  cache.emplace(std::string(name), l);
  return l;
}

}  // namespace funcs
