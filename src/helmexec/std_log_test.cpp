#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "helmexec/logger.h"
#include "host/clock/clock.h"

namespace helmexec {
namespace {

using namespace std::chrono_literals;

// Sets TZ for one test and puts the old value back.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// The message log's date is the clock's time in the local time zone; one line
// per message, URL passwords masked.
TEST(StdLogLine, DateFromTheClockInLocalTime) {
  const auto at = std::chrono::sys_days{std::chrono::year(2026) / 12 / 21} + 16h + 37min + 3s;
  host::FixedClock clock(at);
  struct Case {
    const char* tz;
    std::string msg, want;
  };
  const Case cases[] = {
      {"UTC0", "err: no state file", "2026/12/21 16:37:03 err: no state file\n"},
      {"UTC0", "ends in a line feed\n", "2026/12/21 16:37:03 ends in a line feed\n"},
      {"XST-9", "east of UTC", "2026/12/22 01:37:03 east of UTC\n"},
      {"UTC0", "repo https://bob:s3cr3t@charts.example.com",
       "2026/12/21 16:37:03 repo https://bob:********@charts.example.com\n"},
  };
  for (const auto& c : cases) {
    TimeZone tz(c.tz);
    EXPECT_EQ(stdLogLine(clock, c.msg), c.want) << c.tz << " " << c.msg;
  }
  clock.advance(61s);
  TimeZone utc("UTC0");
  EXPECT_EQ(stdLogLine(clock, "later"), "2026/12/21 16:38:04 later\n");
}

}  // namespace
}  // namespace helmexec
