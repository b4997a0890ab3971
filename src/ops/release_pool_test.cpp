#include "ops/release_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>

#include "ops/scripted_helm.h"

namespace state {
namespace {

// A job that runs out of memory fails that job, not the process: the other
// jobs' results are collected, what needs it is skipped, and the pool fails
// with kJobOutOfMemory once every job has ended.
TEST(ReleasePool, AJobOutOfMemoryFailsThePoolNotTheProcess) {
  // Workers are counted by the state's releases.
  const HelmState st =
      testing::stateOf({testing::release("a"), testing::release("b"), testing::release("c")});
  auto work = [](int& i) -> std::string {
    if (i == 2) throw std::bad_alloc();
    return "ran " + std::to_string(i);
  };
  const struct {
    const char* name;
    chan::Dag g;  // over the positions of items 1, 2, 3
    std::vector<std::string> collected;
  } cases[] = {
      {"no needs", {{{}, {}, {}}}, {"ran 1", "ran 3"}},
      {"3 needs 2", {{{}, {}, {1}}}, {"ran 1", "skipped 3 for 2"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> collected;
    int afters = 0;
    auto pool = forEachRelease(
        st, 2, std::vector<int>{1, 2, 3}, c.g, work, [](const std::string&) { return false; },
        [](int& i, int& cause) { return fmt::format("skipped {} for {}", i, cause); },
        [&](int&) { ++afters; }, [&](std::string s) { collected.push_back(std::move(s)); });
    ASSERT_FALSE(pool.has_value()) << c.name;
    EXPECT_EQ(pool.error().message(), kJobOutOfMemory) << c.name;
    std::sort(collected.begin(), collected.end());
    EXPECT_EQ(collected, c.collected) << c.name;
    EXPECT_EQ(afters, c.g.needs[2].empty() ? 3 : 2) << c.name << ": after runs for each job run";
  }
}

}  // namespace
}  // namespace state
