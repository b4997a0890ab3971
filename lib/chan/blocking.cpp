#include "chan/blocking.h"

namespace chan {

namespace {
thread_local detail::BlockingObserver* observer = nullptr;
thread_local int depth = 0;  // nesting of Blocking scopes on this thread
}  // namespace

Blocking::Blocking() {
  if (depth++ == 0 && observer) observer->blocks();
}

Blocking::~Blocking() {
  if (--depth == 0 && observer) observer->resumes();
}

namespace detail {

ObservedThread::ObservedThread(BlockingObserver* o) : previous_(observer), previousDepth_(depth) {
  observer = o;
  depth = 0;
}

ObservedThread::~ObservedThread() {
  observer = previous_;
  depth = previousDepth_;
}

}  // namespace detail

}  // namespace chan
