// Bounds on what one rendering may build, so that a hostile or mistaken
// template fails with a message instead of exhausting the stack or memory.
//
// - kMaxNesting: lists, maps and records nested inside each other. Every walk
//   over a value (printing, JSON and YAML writing, copying, comparing,
//   merging) stops there; a value that contains itself reaches it too.
// - kMaxTextSize: the bytes of one text a function returns or a printing
//   builds, and of the output of one template.
// - kMaxItems: the entries of one list or map a function returns.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace value {

inline constexpr size_t kMaxNesting = 10000;
inline constexpr size_t kMaxTextSize = size_t(256) << 20;
inline constexpr size_t kMaxItems = size_t(16) << 20;

/// Thrown by a walk over a value that passes one of the limits above. The
/// template engine turns it into the failing function's error.
class LimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The containers a recursive walk is inside of, outermost first.
class NestingPath {
 public:
  /// Steps into the container `v`; false (and no step) when that would pass kMaxNesting.
  bool enter(const Value& v) {
    if (path_.size() >= kMaxNesting) return false;
    path_.push_back(v.identity());
    return true;
  }
  void leave() { path_.pop_back(); }
  size_t depth() const { return path_.size(); }
  /// True when some container occurs twice on the path: the value contains itself.
  bool cyclic() const;
  /// Steps into `v` or throws LimitError "cannot VERB a value that contains itself"
  /// or "cannot VERB a value nested deeper than 10000 levels".
  void enterOrThrow(const Value& v, std::string_view verb) {
    if (!enter(v)) throwFault(verb);
  }
  [[noreturn]] void throwFault(std::string_view verb) const;
  /// The message throwFault throws.
  std::string fault(std::string_view verb) const;

 private:
  std::vector<const void*> path_;
};

/// Steps into a container for the lifetime of the scope.
class NestingStep {
 public:
  NestingStep(NestingPath& p, const Value& v, std::string_view verb) : p_(p) {
    p_.enterOrThrow(v, verb);
  }
  ~NestingStep() { p_.leave(); }
  NestingStep(const NestingStep&) = delete;
  NestingStep& operator=(const NestingStep&) = delete;

 private:
  NestingPath& p_;
};

/// "a text of N bytes passes the limit of 268435456 bytes"
std::string textTooLarge(size_t n);
/// "a list of N entries passes the limit of 16777216 entries"
std::string tooManyItems(std::string_view what, size_t n);

}  // namespace value
