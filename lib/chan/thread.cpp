/*
 * Turns a failed thread start into an error result and keeps a process-wide count of shortages,
 * raised on EAGAIN here and by outside calls of shortOfProcesses.
 */
#include "chan/thread.h"

#include <atomic>
#include <cerrno>
#include <system_error>

#include "fs/error.h"

namespace chan {

namespace {
std::atomic<uint64_t> shortages{0};
}  // namespace

errors::Result<std::jthread> startThread(std::function<void()> fn) {
  try {
    return std::jthread(std::move(fn));
  } catch (const std::system_error& e) {
    if (e.code().value() == EAGAIN) shortOfProcesses();
    return errors::fail(errors::New(fs::errnoText(e.code().value())));
  }
}

// Relaxed order is enough: the count publishes no other data.
void shortOfProcesses() { shortages.fetch_add(1, std::memory_order_relaxed); }

uint64_t processShortages() { return shortages.load(std::memory_order_relaxed); }

}  // namespace chan
