// Deep recursion without stack overflow: when the calling thread's stack runs
// low, the rest of the work continues on a fresh thread with a large stack.
// Templates may nest tens of thousands of levels (parentheses, blocks, recursive
// template calls); the common shallow case costs one comparison.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace gotmpl::stack {

/// True when the calling thread is near the end of its stack.
bool low();
/// Thrown when no thread with a fresh stack can be had.
struct Exhausted {
  int err;  ///< why the thread could not be created (an errno value)
  /// "cannot start a thread with a larger stack: resource temporarily unavailable"
  std::string message() const;
};

/// Runs `fn` on a new thread with a large stack and waits for it. An exception
/// thrown by `fn` is rethrown in the caller; Exhausted when no thread starts.
void runOnFreshStack(const std::function<void()>& fn);

/// Calls `f`, on a fresh stack when the current one runs low.
template <class F>
decltype(auto) guarded(F&& f) {
  if (!low()) return f();
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    runOnFreshStack([&] { f(); });
  } else {
    R result{};
    runOnFreshStack([&] { result = f(); });
    return result;
  }
}

}  // namespace gotmpl::stack
