// The time as a run sees it: the wall clock behind the dates it shows (the
// message log, the run report's start) and a steady reading for the durations
// it measures. The Host carries one; tests give a FixedClock.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace host {

class Clock {
 public:
  virtual ~Clock() = default;
  /// The wall-clock time.
  virtual std::chrono::system_clock::time_point now() const = 0;
  /// A reading that never goes back, for durations.
  virtual std::chrono::steady_clock::time_point steady() const = 0;
};

/// The machine's clocks.
class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override;
  std::chrono::steady_clock::time_point steady() const override;
};

/// A clock that stands still at a given time until a test moves it on; both
/// readings move together. Safe to read and advance from several threads.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point at) : at_(at) {}
  void advance(std::chrono::nanoseconds by) { passed_ += by.count(); }
  std::chrono::system_clock::time_point now() const override;
  std::chrono::steady_clock::time_point steady() const override;

 private:
  std::chrono::system_clock::time_point at_;
  std::atomic<int64_t> passed_{0};  // nanoseconds
};

/// One SystemClock for the whole process (it holds no state of its own).
const std::shared_ptr<const Clock>& systemClock();

}  // namespace host
