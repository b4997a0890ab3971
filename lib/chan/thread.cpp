/*
 * Turns the std::system_error that std::jthread throws on failure into a returned error, so
 * callers can carry on.
 */
#include "chan/thread.h"

#include <system_error>

#include "fs/error.h"

namespace chan {

errors::Result<std::jthread> startThread(std::function<void()> fn) {
  try {
    return std::jthread(std::move(fn));
  } catch (const std::system_error& e) {
    return errors::fail(errors::New(fs::errnoText(e.code().value())));
  }
}

}  // namespace chan
