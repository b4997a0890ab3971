/*
 * Runs CheckNeeds over a table of small release lists, comparing the whole error message, and then
 * checks that FilterReleases pulls in needed releases only when asked. The helpers build releases
 * with just the fields these checks read.
 */
#include "selection/needs.h"

#include <gtest/gtest.h>

#include "selection/release_filters.h"

namespace state {
namespace {

ReleaseSpec release(std::string name) {
  ReleaseSpec r;
  r.Name = std::move(name);
  r.Chart = "stable/" + r.Name;
  return r;
}

// The namespace comes last and defaults to empty, so a case spells it out only where it matters.
ReleaseSpec needing(std::string name, std::vector<std::string> needs, std::string ns = "") {
  ReleaseSpec r = release(std::move(name));
  r.Needs = std::move(needs);
  r.Namespace = std::move(ns);
  return r;
}

TEST(CheckNeeds, NamesTheFaultOfTheFile) {
  struct Case {
    const char* name;
    std::vector<ReleaseSpec> releases;
    const char* error;  // nullptr: fine
  };
  // In the "cycle" case d leads into the loop but is not on it, so the expected message starts at
  // a. The first case repeats a name without error because no release there has needs.
  const std::vector<Case> cases = {
      {"no needs", {release("a"), release("a")}, nullptr},
      {"by name and by namespace",
       {needing("a", {"b", "x/c"}), needing("b", {}, "y"), needing("c", {}, "x"),
        needing("c", {}, "z")},
       nullptr},
      {"empty namespace", {needing("a", {"/b"}), release("b")}, nullptr},
      {"unknown",
       {needing("a", {"b"})},
       "release \"a\" needs \"b\", which is no release of this state file"},
      {"wrong namespace",
       {needing("a", {"y/b"}), needing("b", {}, "x")},
       "release \"a\" needs \"y/b\", which is no release of this state file"},
      {"ambiguous",
       {needing("a", {"b"}), needing("b", {}, "x"), needing("b", {}, "y")},
       "release \"a\" needs \"b\", which names releases in several namespaces: write "
       "NAMESPACE/NAME, one of \"x/b\", \"y/b\""},
      {"same namespace twice",
       {needing("a", {"x/b"}), needing("b", {}, "x"), needing("b", {}, "x")},
       "release \"a\" needs \"x/b\", which names 2 releases"},
      {"cycle",
       {needing("d", {"a"}), needing("a", {"b"}), needing("b", {"c"}), needing("c", {"a"})},
       "needs form a cycle: a -> b -> c -> a"},
      {"cycle through a shared name",
       {needing("a", {"x/b"}), needing("b", {"a"}, "x"), needing("b", {}, "y")},
       "needs form a cycle: a -> x/b -> a"},
  };
  for (const auto& c : cases) {
    auto st = CheckNeeds(c.releases);
    if (!c.error) {
      EXPECT_TRUE(st.has_value()) << c.name << ": " << st.error().message();
    } else {
      // ASSERT leaves the test here, so the message is read only when there is an error; later
      // cases then do not run.
      ASSERT_FALSE(st.has_value()) << c.name;
      EXPECT_EQ(st.error().message(), c.error) << c.name;
    }
  }
}

TEST(FilterReleases, IncludesNeedsOnlyOnRequest) {
  HelmState st;
  // web needs db only through app, which makes the second filter follow more than one step; cache
  // is needed by nobody and must stay out.
  st.Releases = {needing("web", {"app"}), needing("app", {"db"}), release("db"), release("cache")};
  // Copied before the first call, because FilterReleases replaces the releases of the state it is
  // given.
  HelmState with = st;
  ASSERT_TRUE(FilterReleases(st, {"name=web"}));
  ASSERT_EQ(st.Releases.size(), 1u);
  ASSERT_TRUE(FilterReleases(with, {"name=web"}, true));
  std::vector<std::string> names;
  for (const auto& r : with.Releases) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"web", "app", "db"}));
}

}  // namespace
}  // namespace state
