// Times as templates use them: formatting and parsing with reference-time
// layouts ("2006-01-02 15:04:05"), durations ("1h30m"), zones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "funcs/tz.h"
#include "value/value.h"

namespace funcs {

/// The instant `sec`/`nsec` (Unix time) seen in `loc`.
value::Time timeIn(int64_t sec, int32_t nsec, const Location& loc);
/// The same instant in `loc`.
value::Time inLocation(const value::Time& t, const Location& loc);
/// The current time in the local zone.
value::Time nowLocal();
/// The zero time, 0001-01-01 00:00:00 UTC.
value::Time zeroTime();
/// `t` moved by `ns` nanoseconds, keeping its zone.
value::Time addDuration(const value::Time& t, int64_t ns);

/// `t` formatted by a reference-time layout.
std::string formatGoTime(const value::Time& t, std::string_view layout);
/// `text` parsed by `layout`; times without a zone are taken in `loc`.
errors::Result<value::Time> parseGoTime(std::string_view layout, std::string_view text,
                                        const Location& loc);

/// "1h30m", "-1.5h", "300ms" in nanoseconds; malformed or out of range:
/// "time: invalid duration \"x\"", "time: unknown unit \"d\" in duration \"1d\"" ...
errors::Result<int64_t> parseDuration(std::string_view s);
/// Nanoseconds as "1h2m3s", "1.5s", "0s".
std::string durationString(int64_t ns);

}  // namespace funcs
