// Channels and wait groups for worker pools.
//
// Channel<T>(0) is a hand-over: send waits until a receiver has taken the item.
// Channel<T>(n) buffers up to n items. close() wakes everyone; receive returns
// std::nullopt once the channel is closed and drained. Sending on a closed
// channel is a programming error and aborts.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

namespace chan {

template <class T>
class Channel {
 public:
  explicit Channel(size_t capacity = 0) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  /// Puts an item; blocks while the buffer is full (or, unbuffered, until taken).
  void send(T item) {
    std::unique_lock lock(mu_);
    if (closed_) std::abort();
    notFull_.wait(lock, [&] { return queue_.size() < std::max<size_t>(capacity_, 1) || closed_; });
    if (closed_) std::abort();
    queue_.push_back(std::move(item));
    uint64_t ticket = ++sent_;
    if (capacity_ > 0) {
      // Woken after the unlock, the receiver finds the lock free.
      lock.unlock();
      notEmpty_.notify_one();
      return;
    }
    notEmpty_.notify_one();
    {
      // Hand-over: wait until a receiver has taken this very item. A close
      // meanwhile ends the wait; the item stays queued for receivers to drain.
      taken_.wait(lock, [&] { return received_ >= ticket || closed_; });
    }
  }

  /// Takes the next item; std::nullopt when closed and drained.
  std::optional<T> receive() {
    std::unique_lock lock(mu_);
    notEmpty_.wait(lock, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) return std::nullopt;
    T item = std::move(queue_.front());
    queue_.pop_front();
    ++received_;
    lock.unlock();
    notFull_.notify_one();
    if (capacity_ == 0) taken_.notify_all();
    return item;
  }

  /// Whether no item waits to be taken (a sender waiting on a hand-over has one).
  bool empty() {
    std::lock_guard lock(mu_);
    return queue_.empty();
  }

  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    notEmpty_.notify_all();
    notFull_.notify_all();
    taken_.notify_all();
  }

 private:
  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable notEmpty_, notFull_, taken_;
  std::deque<T> queue_;
  uint64_t sent_ = 0, received_ = 0;
  bool closed_ = false;
};

/// Counts running tasks; wait() returns when the count is back to zero.
class WaitGroup {
 public:
  void add(int n) {
    std::lock_guard lock(mu_);
    count_ += n;
  }
  void done() {
    std::lock_guard lock(mu_);
    if (--count_ == 0) zero_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    zero_.wait(lock, [&] { return count_ <= 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable zero_;
  int count_ = 0;
};

}  // namespace chan
