/*
 * Tells when the calling thread nears the end of its stack and runs work on a new thread with a
 * larger one. low() compares a local's address with a limit computed once per thread.
 * runOnFreshStack() passes the function through a Job in its own frame, blocks until the thread
 * ends, then rethrows what the Job caught.
 */
#include "gotmpl/stack.h"

#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace gotmpl::stack {

namespace {

constexpr size_t kReserve = size_t(1) << 20;  // keep 1 MiB for callees (functions, printing)
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer cannot clean up after exceptions on stacks above 64 MiB.
constexpr size_t kFreshStack = size_t(60) << 20;
#else
constexpr size_t kFreshStack = size_t(512) << 20;  // reserved address space, committed on use
#endif

uintptr_t computeLimit() {
  pthread_attr_t attr;
  void* addr = nullptr;
  size_t size = 0;
  // A limit of 0 makes low() false, so work stays on the current stack.
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  return reinterpret_cast<uintptr_t>(addr) + kReserve;
}

struct Job {
  const std::function<void()>* fn;
  std::exception_ptr error;
};

void* trampoline(void* p) {
  auto* job = static_cast<Job*>(p);
  try {
    (*job->fn)();
  } catch (...) {
    // An exception leaving a thread's start function would end the process, so it travels in the
    // job.
    job->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

std::string Exhausted::message() const {
  std::string text = std::generic_category().message(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return "cannot start a thread with a larger stack: " + text;
}

bool low() {
  thread_local uintptr_t limit = computeLimit();
  char probe;
  return reinterpret_cast<uintptr_t>(&probe) < limit;
}

void runOnFreshStack(const std::function<void()>& fn) {
  Job job{&fn, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kFreshStack);
  pthread_t t;
  if (int rc = pthread_create(&t, &attr, trampoline, &job); rc != 0) {
    pthread_attr_destroy(&attr);
    throw Exhausted{rc};
  }
  pthread_attr_destroy(&attr);
  // The join must come before this frame ends, since the new thread uses `job` and `fn`.
  pthread_join(t, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace gotmpl::stack
