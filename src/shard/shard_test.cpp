#include "shard/shard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

TEST(ParseSlice, ReadsKOverNAndRefusesTheRest) {
  struct Case {
    const char* text;
    int k, n;  // 0: refused
  } cases[] = {
      {"1/1", 1, 1},  {"3/8", 3, 8},  {"8/8", 8, 8},  {"0/8", 0, 0},  {"9/8", 0, 0},
      {"8", 0, 0},    {"/8", 0, 0},   {"3/", 0, 0},   {"-1/8", 0, 0}, {"3/8/9", 0, 0},
      {" 3/8", 0, 0}, {"3/8 ", 0, 0}, {"+3/8", 0, 0}, {"", 0, 0},     {"3/99999999999", 0, 0},
  };
  for (const auto& c : cases) {
    auto s = shard::parseSlice(c.text);
    if (c.k == 0) {
      ASSERT_FALSE(s) << c.text;
      EXPECT_EQ(s.error().message(), std::string("--shard: \"") + c.text +
                                         "\" is not a slice: write K/N with 1 <= K <= N, for "
                                         "example 2/8");
    } else {
      ASSERT_TRUE(s) << c.text;
      EXPECT_EQ(*s, (shard::Slice{c.k, c.n})) << c.text;
    }
  }
  EXPECT_EQ(shard::parseSlice("x", "QUAYDECK_SHARD").error().message().substr(0, 16),
            "QUAYDECK_SHARD: ");
  EXPECT_EQ(*shard::parseCount("12"), 12);
  EXPECT_FALSE(shard::parseCount("0"));
  EXPECT_FALSE(shard::parseCount("2x"));
}

TEST(StableHash, IsFixedAcrossBuildsAndIdentitiesDoNotCollide) {
  // Recorded values: a change here reshuffles every user's slices.
  EXPECT_EQ(shard::stableHash(""), 17280346270528514342ULL);
  EXPECT_EQ(shard::stableHash("a"), shard::stableHash("a"));
  EXPECT_NE(shard::stableHash("a"), shard::stableHash("b"));
  EXPECT_NE(shard::releaseIdentity("a:b", "", "c"), shard::releaseIdentity("a", "b", "c"));
  EXPECT_NE(shard::releaseIdentity("f", "ns", "x"), shard::releaseIdentity("f", "n", "sx"));
}

TEST(Components, JoinNodesLinkedInEitherDirection) {
  EXPECT_EQ(shard::components(6, {{1, 0}, {2, 4}, {4, 5}}), (std::vector<int>{0, 0, 1, 2, 1, 1}));
  EXPECT_EQ(shard::components(3, {}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(shard::components(3, {{0, 7}}), (std::vector<int>{0, 1, 2}));  // out of range: no edge
  EXPECT_TRUE(shard::components(0, {}).empty());
}

// A generated run: several state files, each a random forest of needs
// (a release needs at most one earlier release of its file, sometimes two).
struct GeneratedRun {
  std::vector<std::string> ids;
  std::vector<std::pair<int, int>> needs;
};

GeneratedRun generate(std::mt19937_64& rng, int files, int maxPerFile) {
  GeneratedRun run;
  std::uniform_int_distribution<int> count(0, maxPerFile);
  std::uniform_real_distribution<double> p(0, 1);
  for (int f = 0; f < files; ++f) {
    const int first = static_cast<int>(run.ids.size());
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
      run.ids.push_back(shard::releaseIdentity(fmt::format("env{}/quaydeck.yaml", f),
                                               i % 3 ? "apps" : "", fmt::format("r{}", i)));
      const int self = first + i;
      for (int e = 0; e < 2 && i > 0; ++e)
        if (p(rng) < (e == 0 ? 0.35 : 0.05))
          run.needs.emplace_back(self, first + static_cast<int>(rng() % static_cast<unsigned>(i)));
    }
  }
  return run;
}

std::vector<std::vector<std::string>> groupsOf(const GeneratedRun& run) {
  auto comp = shard::components(run.ids.size(), run.needs);
  std::vector<std::vector<std::string>> groups;
  for (size_t i = 0; i < comp.size(); ++i) {
    if (static_cast<size_t>(comp[i]) >= groups.size()) groups.resize(comp[i] + 1);
    groups[comp[i]].push_back(run.ids[i]);
  }
  return groups;
}

// Each release identity's slice.
std::map<std::string, int> slicesOf(const std::vector<std::vector<std::string>>& groups, int n) {
  auto s = shard::assign(groups, n);
  std::map<std::string, int> out;
  for (size_t g = 0; g < groups.size(); ++g)
    for (const auto& id : groups[g]) out[id] = s[g];
  return out;
}

TEST(Assign, SlicesAreCompleteWholeAndIndependentOfInputOrder) {
  std::mt19937_64 rng(20270105);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 12);
    GeneratedRun run = generate(rng, 1 + static_cast<int>(rng() % 6), 40);
    auto groups = groupsOf(run);
    auto slice = shard::assign(groups, n);
    ASSERT_EQ(slice.size(), groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
      ASSERT_GE(slice[g], 0);
      ASSERT_LT(slice[g], n);
    }
    // Every release is in exactly one slice (it is in one group), and every
    // need joins two releases of the same slice.
    auto byId = slicesOf(groups, n);
    ASSERT_EQ(byId.size(), run.ids.size());
    for (auto [a, b] : run.needs) EXPECT_EQ(byId[run.ids[a]], byId[run.ids[b]]);
    // The same identities in another order: the same slices.
    auto shuffled = groups;
    for (auto& g : shuffled) std::shuffle(g.begin(), g.end(), rng);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    EXPECT_EQ(slicesOf(shuffled, n), byId);
  }
}

// 5,000 releases in 50 slices: each slice within three standard deviations
// of its share (100 ± 30), the fixed hash giving the same loads everywhere.
TEST(Assign, SingleReleasesSpreadAsABinomialLaw) {
  std::vector<std::vector<std::string>> groups;
  for (int i = 0; i < 5000; ++i)
    groups.push_back({shard::releaseIdentity(fmt::format("team-{}/quaydeck.yaml", i % 50), "ns",
                                             fmt::format("svc-{}", i))});
  auto slice = shard::assign(groups, 50);
  std::vector<int> load(50);
  for (int s : slice) ++load[static_cast<size_t>(s)];
  for (size_t k = 0; k < load.size(); ++k) {
    EXPECT_GE(load[k], 70) << "slice " << k + 1;
    EXPECT_LE(load[k], 130) << "slice " << k + 1;
  }
  EXPECT_TRUE(shard::assign({}, 4).empty());
  EXPECT_EQ(shard::assign({{"a"}, {"b"}}, 1), (std::vector<int>{0, 0}));
}

// Adding a group of s releases moves no other group; removing it undoes
// exactly that.
TEST(Assign, AddingOrRemovingAGroupMovesNoOther) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + static_cast<int>(rng() % 10);
    GeneratedRun run = generate(rng, 1 + static_cast<int>(rng() % 5), 60);
    auto groups = groupsOf(run);
    const size_t s = 1 + rng() % 3;
    std::vector<std::string> added;
    for (size_t i = 0; i < s; ++i) added.push_back(fmt::format("new{}-{}", trial, i));
    auto grown = groups;
    grown.push_back(added);
    auto before = shard::assign(groups, n), after = shard::assign(grown, n);
    after.pop_back();
    EXPECT_EQ(after, before) << "trial " << trial;
    EXPECT_EQ(shard::assign(groups, n), before);  // removing it again
  }
}

// Releases added one by one to a growing file: none already there ever moves.
TEST(Assign, ANewReleaseMovesNoOther) {
  std::vector<std::vector<std::string>> groups;
  for (int i = 0; i < 500; ++i) groups.push_back({fmt::format("team-{}/svc-{}", i % 7, i)});
  for (int extra = 0; extra < 20; ++extra) {
    auto before = slicesOf(groups, 8);
    groups.push_back({fmt::format("added-{}", extra)});
    auto after = slicesOf(groups, 8);
    for (const auto& [id, sl] : before) EXPECT_EQ(after[id], sl) << id;
  }
}

}  // namespace
