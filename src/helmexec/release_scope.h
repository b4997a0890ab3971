// Which release the calling thread runs Helm for, so that a Helm run can be
// told apart by release in the run report without threading the name through
// every operation.
#pragma once

#include <string>
#include <string_view>

namespace helmexec {

/// Sets the current thread's release for its lifetime; scopes nest.
class ReleaseScope {
 public:
  explicit ReleaseScope(std::string name) : prev_(std::move(current_)) {
    current_ = std::move(name);
  }
  ~ReleaseScope() { current_ = std::move(prev_); }
  ReleaseScope(const ReleaseScope&) = delete;
  ReleaseScope& operator=(const ReleaseScope&) = delete;

  /// The innermost scope's release on this thread; empty outside every scope.
  static const std::string& current() { return current_; }

 private:
  std::string prev_;
  static inline thread_local std::string current_;
};

}  // namespace helmexec
