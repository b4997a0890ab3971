// Time zones from the system's zone database (TZif files under
// /usr/share/zoneinfo), including the rule that covers times after the last
// recorded transition. Loaded locations are cached and shared read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace funcs {

struct ZoneAt {
  int32_t offset = 0;  // seconds east of UTC
  std::string abbr;    // "CET", "+11" ...
};

class Location {
 public:
  /// "UTC" (also for ""), "Local" (TZ or /etc/localtime), or a zone database
  /// name such as "Europe/Berlin"; null for an unknown name.
  static std::shared_ptr<const Location> load(std::string_view name);
  static std::shared_ptr<const Location> utc();
  static std::shared_ptr<const Location> local();

  const std::string& name() const { return name_; }
  /// The offset and abbreviation in force at `utc` seconds since the epoch.
  ZoneAt lookup(int64_t utc) const;
  /// The offset this zone uses for `abbr` around `utc`, if it uses that abbreviation.
  std::optional<int32_t> offsetForAbbr(std::string_view abbr, int64_t utc) const;

  struct Type {
    int32_t offset;
    bool dst;
    std::string abbr;
  };
  struct Rule;  // the POSIX TZ footer rule

 private:
  friend struct LocationLoader;
  std::string name_;
  std::vector<int64_t> transitions_;
  std::vector<uint8_t> transitionTypes_;
  std::vector<Type> types_;
  std::shared_ptr<const Rule> rule_;
};

}  // namespace funcs
