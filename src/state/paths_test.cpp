/*
 * Pins the exact results of the path helpers, with "/srv/app" as the usual base directory. The
 * first tests are pure text tables: they touch no disk, and each failing row prints its input. The
 * ChartTree tests need real files and links, so each builds its own temporary tree before
 * searching or probing it. Together the tables show where two similar helpers part: JoinBase puts
 * "/etc/values.yaml" below the base, while normalizePath leaves it alone.
 */
#include "state/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/file.h"
#include "fs/temp.h"

namespace state {
namespace {

// Fills basePath alone; the logger stays null and readFile empty, so the helpers tested with this
// state must work without them.
HelmState stateAt(std::string base) {
  HelmState st;
  st.basePath = std::move(base);
  return st;
}

// ".." is resolved in the text and stops at the root: from /srv/app, "../../../x" climbs two
// levels to "/", the third step has no effect, and "/x" remains. An empty path gives the base
// itself, without a trailing slash.
TEST(JoinBase, JoinsBelowBaseAndCleans) {
  const HelmState st = stateAt("/srv/app");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"values.yaml", "/srv/app/values.yaml"},
      {"../common/values.yaml", "/srv/common/values.yaml"},
      {"./a//b/./c", "/srv/app/a/b/c"},
      {"/etc/values.yaml", "/srv/app/etc/values.yaml"},  // no special meaning for "/"
      {"../../../x", "/x"},
      {"", "/srv/app"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(JoinBase(st, in), want) << in;
}

TEST(NormalizePath, UrlsAndAbsolutePathsStay) {
  const HelmState st = stateAt("/srv/app");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"values.yaml", "/srv/app/values.yaml"},
      {"../common/values.yaml", "/srv/common/values.yaml"},
      {"/etc/values.yaml", "/etc/values.yaml"},
      {"https://example.com/values.yaml", "https://example.com/values.yaml"},
      {"git+ssh://h/x", "git+ssh://h/x"},
      {"s3:values%.yaml", "s3:values%.yaml"},    // opaque part is not checked
      {"http://h/x?q=%zz", "http://h/x?q=%zz"},  // nor is the query
      {"http://h%C3%A9/x", "http://h%C3%A9/x"},  // non-ASCII host escapes are fine
      {"http://h:/x", "http://h:/x"},
      {"http://[::1]:80/x", "http://[::1]:80/x"},
      {"http://[fe80::1%25en0]/x", "http://[fe80::1%25en0]/x"},
      {"http://[fe80::1%25en%20x]/x", "http://[fe80::1%25en%20x]/x"},  // a zone may escape a space
      // Not valid URL syntax, so no scheme: joined like any relative path.
      {"values%.yaml", "/srv/app/values%.yaml"},
      {"https:/x/values%.yaml", "/srv/app/https:/x/values%.yaml"},
      {"http://host:abc/x", "/srv/app/http:/host:abc/x"},
      {"http://ho st/x", "/srv/app/http:/ho st/x"},
      {"http://h/x#%zz", "/srv/app/http:/h/x#%zz"},
      {"http://u{@h/x", "/srv/app/http:/u{@h/x"},
      {"http://[::1/x", "/srv/app/http:/[::1/x"},
      {"http://h%41/x", "/srv/app/http:/h%41/x"},
      {"http://[::1]:x/", "/srv/app/http:/[::1]:x"},
      {"http://[::1 x]/y", "/srv/app/http:/[::1 x]/y"},    // bracketed hosts follow host rules
      {"http://[::1%41]/y", "/srv/app/http:/[::1%41]/y"},  // ASCII escaped in a host
      {"http://[fe80::1%25e%2F]/y", "/srv/app/http:/[fe80::1%25e%2F]/y"},  // "/" escaped in a zone
      {"http://[fe80::1%25e%C3]/y", "/srv/app/http:/[fe80::1%25e%C3]/y"},  // non-ASCII in a zone
      {"1http://h/x", "/srv/app/1http:/h/x"},  // a scheme starts with a letter
      {":x", "/srv/app/:x"},
      {"tab\there:x", "/srv/app/tab\there:x"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalizePath(st, in), want) << in;
}

// The pattern is tested at the start of the name only. "../charts/app" matches as dot, any
// character, slash; "a/app" matches without the optional dot; "stable/mysql" fails because its
// second character is not a slash. A newline does not count as "any character".
TEST(IsLocalChart, OptionalDotAnyCharSlash) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"./app", true}, {"../charts/app", true},    {"a/app", true}, {"stable/mysql", false},
      {"app", false},  {"/srv/charts/app", false}, {".", false},    {"\n/app", false},
  };
  for (const auto& [chart, want] : cases) EXPECT_EQ(isLocalChart(chart), want) << chart;
}

// Takes the base as plain text, not a state. Names that isLocalChart rejects, such as
// "stable/mysql" and absolute paths, come back unchanged.
TEST(NormalizeChart, JoinsLocalChartsOnly) {
  EXPECT_EQ(normalizeChart("/srv/app", "./charts/web"), "/srv/app/charts/web");
  EXPECT_EQ(normalizeChart("/srv/app", "../shared/web"), "/srv/shared/web");
  EXPECT_EQ(normalizeChart("/srv/app", "stable/mysql"), "stable/mysql");
  EXPECT_EQ(normalizeChart("/srv/app", "/srv/charts/app"), "/srv/charts/app");
}

// GoogleTest makes a new fixture object for each test, so no tree is shared and tests may run in
// any order.
class ChartTree : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = fs::makeTempDir("", "charttree");
    // Leaves SetUp before the empty result is dereferenced; GoogleTest then skips the test body.
    ASSERT_TRUE(d.has_value());
    root = *d;
  }
  void TearDown() override { (void)fs::removeAll(root); }
  // Writes a small file at a path relative to root, making its parent directories first. A failed
  // assertion here ends this helper but not the calling test.
  void file(const std::string& rel) {
    std::string p = root + "/" + rel;
    // Starts behind root's own slash, so "app/Chart.yaml" makes just "app". The ++i steps past the
    // slash just found; without it the same one would be found forever. The result of mkdir is
    // ignored because a parent may exist from an earlier call; a real failure shows in the write
    // below.
    for (size_t i = root.size() + 1; (i = p.find('/', i)) != std::string::npos; ++i)
      ::mkdir(p.substr(0, i).c_str(), 0700);
    ASSERT_TRUE(fs::writeFile(p, "name: x\n").has_value());
  }
  std::string root;
};

// The deeper file is written first, so the expected result cannot come from creation order.
TEST_F(ChartTree, OwnChartYamlWinsOverSubcharts) {
  file("app/charts/dep/Chart.yaml");
  file("app/Chart.yaml");
  // The returned path names the matching file, not its directory, and err holds a value on
  // success.
  auto [path, err] = findChartDirectory(root);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(path, root + "/app/Chart.yaml");
}

TEST_F(ChartTree, UnanchoredNameMatchCountsAndLinksAreNotFollowed) {
  file("real/x/Chart.yaml");
  file("b/Chart.yaml.orig");
  ASSERT_EQ(::symlink((root + "/real").c_str(), (root + "/a").c_str()), 0);
  auto [path, err] = findChartDirectory(root);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(path, root + "/b/Chart.yaml.orig");
}

// On failure the path is still set: it is the directory the search began in.
TEST_F(ChartTree, EmptyTreeReportsNoChart) {
  auto [path, err] = findChartDirectory(root);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().message(), "No Chart.yaml found");
  EXPECT_EQ(path, root);
}

TEST_F(ChartTree, PathExistsFollowsLinks) {
  file("f");
  ASSERT_EQ(::symlink((root + "/f").c_str(), (root + "/good").c_str()), 0);
  // symlink() succeeds although its target is absent, which is how the dangling link is made.
  ASSERT_EQ(::symlink((root + "/none").c_str(), (root + "/dangling").c_str()), 0);
  EXPECT_TRUE(pathExists(root + "/f"));
  EXPECT_TRUE(pathExists(root + "/good"));
  EXPECT_FALSE(pathExists(root + "/dangling"));
  EXPECT_FALSE(pathExists(root + "/missing"));
}

}  // namespace
}  // namespace state
