/*
 * Exercises selector parsing, matching and filtering against one shared set of releases. Table
 * cases compare the names left after filtering, and malformed groups are checked by their exact
 * message. The logging tests attach a logger that writes to a temporary file and read the file
 * back, which also shows when nothing was logged.
 */
#include "selection/release_filters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "helmexec/logger.h"

namespace state {
namespace {

ReleaseSpec release(std::string name, std::string chart, std::map<std::string, std::string> labels,
                    std::string ns = "") {
  ReleaseSpec r;
  r.Name = std::move(name);
  r.Chart = std::move(chart);
  r.Labels = std::move(labels);
  r.Namespace = std::move(ns);
  return r;
}

// Some entries are there for one rule: db alone has a namespace and a chart path ending in "/",
// myrelease declares no labels, and fake declares a chart label that the implicit one must
// replace.
std::vector<ReleaseSpec> fixture() {
  return {
      release("web", "stable/nginx", {{"tier", "frontend"}, {"app", "web"}}),
      release("edge", "stable/haproxy", {{"tier", "frontend"}, {"role", "proxy"}}),
      release("lb", "stable/envoy", {{"tier", "proxy"}}),
      release("db", "./charts/postgres/", {{"tier", "backend"}}, "data"),
      release("myrelease", "charts/app", {}),
      release("fake", "stable/redis", {{"chart", "mine"}}),
  };
}

// Each call filters a new fixture, so cases cannot affect one another. The check inside is an
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<std::string> namesAfter(const std::vector<std::string>& groups) {
  HelmState st;
  st.FilePath = "quaydeck.yaml";
  st.Releases = fixture();
  auto s = FilterReleases(st, groups);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().message());
  std::vector<std::string> names;
  for (const auto& r : st.Releases) names.push_back(r.Name);
  return names;
}

TEST(FilterReleases, SelectsReleasesMatchingAnyGroupInFileOrder) {
  struct Case {
    std::vector<std::string> groups;
    std::vector<std::string> want;
  };
  // Commas inside one string join conditions that must all hold; separate strings are
  // alternatives. In the first case web and edge pass the first group and db the second, while lb,
  // with tier=proxy, passes neither.
  const Case cases[] = {
      {{"tier=frontend,tier!=proxy", "tier=backend"}, {"web", "edge", "db"}},
      {{"tier=frontend,role!=proxy"}, {"web"}},
      {{"name=myrelease"}, {"myrelease"}},
      {{"chart=nginx"}, {"web"}},
      {{"namespace=data"}, {"db"}},
      // A directory chart ending in "/" has an empty chart label.
      {{"chart=postgres"}, {}},
      // Implicit labels replace declared ones of the same key.
      {{"chart=mine"}, {}},
      {{"chart=redis"}, {"fake"}},
      // A missing key satisfies a negative condition.
      {{"tier!=proxy,app!=web"}, {"edge", "db", "myrelease", "fake"}},
      // Two matching groups select a release once.
      {{"tier=frontend", "app=web"}, {"web", "edge"}},
      {{"tier=nothing"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(namesAfter(c.groups), c.want) << fmt::format("{}", fmt::join(c.groups, " | "));
  }
}

TEST(ParseLabels, RejectsMalformedPieces) {
  struct Case {
    std::string group, piece;
  };
  // The second field is the piece the message must quote, not the whole group: "a=b, c=d" fails at
  // " c=d", with its leading blank kept.
  const Case cases[] = {
      {"tier = frontend", "tier = frontend"},
      {"tier=", "tier="},
      {"app.kubernetes.io/name=x", "app.kubernetes.io/name=x"},
      {"chart=stable/nginx", "chart=stable/nginx"},
      {"", ""},
      {"a=b,", ""},
      {"a=b=c", "a=b=c"},
      {"a=b, c=d", " c=d"},
      {"!=x", "!=x"},
  };
  for (const auto& c : cases) {
    auto f = ParseLabels(c.group);
    ASSERT_FALSE(f.has_value()) << c.group;
    EXPECT_EQ(f.error().message(),
              fmt::format("Malformed label: {}. Expected label in form k=v or k!=v", c.piece));
  }
}

TEST(ParseLabels, KeepsConditionsInOrder) {
  auto f = ParseLabels("a=1,b!=2,c_-Z=x-y_9");
  ASSERT_TRUE(f.has_value());
  using P = std::pair<std::string, std::string>;
  // Order is kept within each list, but the two lists do not record how positive and negative
  // conditions were interleaved.
  EXPECT_EQ(f->positiveLabels, (std::vector<P>{{"a", "1"}, {"c_-Z", "x-y_9"}}));
  EXPECT_EQ(f->negativeLabels, (std::vector<P>{{"b", "2"}}));
}

// With no conditions neither loop in Match runs. ParseLabels cannot produce such a filter, since
// an empty group is an error.
TEST(LabelFilter, EmptyFilterMatchesEverything) {
  LabelFilter f;
  for (const auto& r : fixture()) EXPECT_TRUE(f.Match(r)) << r.Name;
}

// Reads what a logger wrote to a temporary file.
struct LogCapture {
  // Must stay declared before the logger, whose initialiser takes the descriptor from it.
  FILE* f = std::tmpfile();
  helmexec::LoggerPtr logger =
      std::make_shared<helmexec::Logger>(fileno(f), helmexec::Level::Debug);
  // The logger writes to this descriptor, so nothing may log once the capture is gone. The tests
  // declare it before the state, which is therefore destroyed first.
  ~LogCapture() { std::fclose(f); }
  std::string text() {
    std::fflush(f);
    std::string out;
    char buf[4096];
    ssize_t n;
    // pread takes its own offset and leaves the file position alone, so reading does not disturb
    // where the logger writes next. The loop ends at end of file or on an error.
    off_t off = 0;
    while ((n = pread(fileno(f), buf, sizeof buf, off)) > 0) out.append(buf, n), off += n;
    return out;
  }
};

// A state over the fixture whose logger writes to `log`.
HelmState loggedState(LogCapture& log) {
  HelmState st;
  st.FilePath = "dir/quaydeck.yaml";
  st.logger = log.logger;
  st.Releases = fixture();
  return st;
}

TEST(FilterReleases, LogsTheCountAndGroups) {
  LogCapture log;
  HelmState st = loggedState(log);
  ASSERT_TRUE(FilterReleases(st, {"tier=frontend", "tier=backend"}).has_value());
  // The three are web, edge and db. One of the two newlines comes from the format string in
  // FilterReleases.
  EXPECT_EQ(log.text(),
            "3 release(s) matching tier=frontend,tier=backend found in dir/quaydeck.yaml\n\n");
}

TEST(FilterReleases, NoGroupsKeepsEveryReleaseSilently) {
  LogCapture log;
  HelmState st = loggedState(log);
  // An empty list returns before the debug line, so the log stays empty as well.
  ASSERT_TRUE(FilterReleases(st, {}).has_value());
  EXPECT_EQ(st.Releases.size(), fixture().size());
  EXPECT_EQ(log.text(), "");
}

TEST(FilterReleases, MalformedGroupLeavesStateUnchanged) {
  LogCapture log;
  HelmState st = loggedState(log);
  // The valid group comes first, to show that it is not applied before the bad one is found.
  auto s = FilterReleases(st, {"tier=frontend", "bad"});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message(), "Malformed label: bad. Expected label in form k=v or k!=v");
  EXPECT_EQ(st.Releases.size(), fixture().size());
  EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace state
