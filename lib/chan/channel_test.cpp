/*
 * Drives channels and the wait group from several threads and checks the order of items, draining
 * after a close, the hand-over at capacity 0 and a full fan-out and fan-in. Short sleeps give a
 * thread time to reach its wait; a join or a wait on the group makes a final count settled before
 * it is checked.
 */
#include "chan/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(Channel, BufferedKeepsOrderAndDrainsAfterClose) {
  chan::Channel<int> ch(3);
  for (int i : {1, 2, 3}) ch.send(i);  // fits: no receiver needed
  ch.close();
  std::vector<int> got;
  while (auto v = ch.receive()) got.push_back(*v);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(ch.receive()) << "closed and drained stays empty";
}

TEST(Channel, UnbufferedSendWaitsForTheReceiver) {
  chan::Channel<int> ch(0);
  std::atomic<bool> sent{false};
  std::jthread sender([&] {
    ch.send(7);
    sent = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sent.load()) << "no receiver yet";
  EXPECT_EQ(ch.receive(), 7);
  // receive() can return before the sender has stored `sent`, so the join must come before the
  // check.
  sender.join();
  EXPECT_TRUE(sent.load());
}

TEST(Channel, CloseWakesBlockedReceiversAndAHandOverSender) {
  chan::Channel<int> ch(0);
  std::vector<std::jthread> receivers;
  std::atomic<int> ended{0};
  for (int i = 0; i < 4; ++i) {
    receivers.emplace_back([&] {
      EXPECT_FALSE(ch.receive());
      ++ended;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ch.close();
  // Clearing joins the four threads, so `ended` is final when it is read.
  receivers.clear();
  EXPECT_EQ(ended.load(), 4);

  // A sender waiting for a hand-over when the channel closes must not hang;
  // its item is still there for a late receiver.
  chan::Channel<int> ch2(0);
  std::jthread sender([&] { ch2.send(1); });
  // The item must be queued before the close, as a send that begins afterwards aborts the process.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ch2.close();
  sender.join();
  EXPECT_EQ(ch2.receive(), 1);
  EXPECT_FALSE(ch2.receive());
}

TEST(Channel, SendOnClosedChannelAborts) {
  chan::Channel<int> ch(1);
  ch.close();
  EXPECT_DEATH(ch.send(1), "");
}

// The shape of the release pool: one producer, many workers, one collector.
TEST(Channel, ManyWorkersScatterGather) {
  for (size_t capacity : {size_t{0}, size_t{1}, size_t{16}}) {
    constexpr int kItems = 2000, kWorkers = 12;
    chan::Channel<int> jobs(capacity);
    chan::Channel<long> results(capacity);
    chan::WaitGroup wg;
    // Counted before a worker starts, or the closer could see zero and close `results` while
    // workers still send.
    wg.add(kWorkers);
    std::vector<std::jthread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&] {
        while (auto j = jobs.receive()) results.send(static_cast<long>(*j) * *j);
        wg.done();
      });
    }
    std::jthread producer([&] {
      for (int i = 0; i < kItems; ++i) jobs.send(i);
      jobs.close();
    });
    // Waits in a thread of its own because this one must keep draining `results`; otherwise the
    // workers would block in send.
    std::jthread closer([&] {
      wg.wait();
      results.close();
    });
    // The squares below 2000 add up to 2664667000, more than a 32-bit int holds.
    long sum = 0;
    int count = 0;
    while (auto r = results.receive()) {
      sum += *r;
      ++count;
    }
    EXPECT_EQ(count, kItems) << capacity;
    long want = 0;
    for (long i = 0; i < kItems; ++i) want += i * i;
    EXPECT_EQ(sum, want) << capacity;
  }
}

TEST(WaitGroup, WaitReturnsWhenAllAreDone) {
  chan::WaitGroup wg;
  wg.wait();  // zero: returns at once
  std::atomic<int> done{0};
  wg.add(5);
  std::vector<std::jthread> ts;
  for (int i = 0; i < 5; ++i) {
    ts.emplace_back([&] {
      // Raised before wg.done(), so all five increments are visible once wait() returns.
      ++done;
      wg.done();
    });
  }
  wg.wait();
  EXPECT_EQ(done.load(), 5);
}

}  // namespace
