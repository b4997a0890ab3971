#include "host/clock/clock.h"

namespace host {

std::chrono::system_clock::time_point SystemClock::now() const {
  return std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point SystemClock::steady() const {
  return std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point FixedClock::now() const {
  return at_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                   std::chrono::nanoseconds(passed_.load()));
}

std::chrono::steady_clock::time_point FixedClock::steady() const {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(passed_.load()));
}

const std::shared_ptr<const Clock>& systemClock() {
  static const std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace host
