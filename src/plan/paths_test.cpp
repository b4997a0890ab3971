/*
 * Checks path resolution with tables of input and expected text, and the chart lookup on an
 * in-memory tree. The text tests need no more than a base path. The tree tests give the state a
 * file system and fill it with files and links, since the outcome depends on sort order and on
 * whether links are followed.
 */
#include "plan/paths.h"

#include <gtest/gtest.h>

#include "host/files/memory_file_system.h"

namespace state {
namespace {

// Sets no file system, so it suits only functions that work on the path text.
HelmState stateAt(std::string base) {
  HelmState st;
  st.basePath = std::move(base);
  return st;
}

TEST(JoinBase, JoinsBelowBaseAndCleans) {
  const HelmState st = stateAt("/srv/app");
  // "../../../x" climbs three levels from a base two levels deep and stops at the root, giving
  // "/x".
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

TEST(IsLocalChart, OptionalDotAnyCharSlash) {
  // The slash must be the second or third character, which "stable/mysql" fails. "\n/app" fails
  // because the pattern's dot does not match a newline.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"./app", true}, {"../charts/app", true},    {"a/app", true}, {"stable/mysql", false},
      {"app", false},  {"/srv/charts/app", false}, {".", false},    {"\n/app", false},
  };
  for (const auto& [chart, want] : cases) EXPECT_EQ(isLocalChart(chart), want) << chart;
}

TEST(NormalizeChart, JoinsLocalChartsOnly) {
  EXPECT_EQ(normalizeChart("/srv/app", "./charts/web"), "/srv/app/charts/web");
  EXPECT_EQ(normalizeChart("/srv/app", "../shared/web"), "/srv/shared/web");
  EXPECT_EQ(normalizeChart("/srv/app", "stable/mysql"), "stable/mysql");
  EXPECT_EQ(normalizeChart("/srv/app", "/srv/charts/app"), "/srv/charts/app");
}

class ChartTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root exists even when a test adds nothing, so the empty-tree case walks a real
    // directory.
    files->addDir(root);
    st.files = files;
  }
  void file(const std::string& rel) { files->addFile(root + "/" + rel, "name: x\n"); }
  // Takes the target first, the reverse of addLink. The target is passed on as given, while `rel`
  // is placed below the root.
  void link(const std::string& target, const std::string& rel) {
    files->addLink(root + "/" + rel, target);
  }
  std::shared_ptr<host::MemoryFileSystem> files = std::make_shared<host::MemoryFileSystem>();
  std::string root = "/srv/charts";
  HelmState st;
};

TEST_F(ChartTree, OwnChartYamlWinsOverSubcharts) {
  // The subchart is added first, so returning the first file added would not pass. The right
  // answer comes from byte order, where "C" precedes "c".
  file("app/charts/dep/Chart.yaml");
  file("app/Chart.yaml");
  auto chartFile = findChartDirectory(st, root);
  ASSERT_TRUE(chartFile.has_value());
  EXPECT_EQ(*chartFile, root + "/app/Chart.yaml");
}

TEST_F(ChartTree, UnanchoredNameMatchCountsAndLinksAreNotFollowed) {
  file("real/x/Chart.yaml");
  file("b/Chart.yaml.orig");
  // Were the link followed, a/x/Chart.yaml would sort before the entry in b and win. The real file
  // below real/ sorts after b, so it cannot hide the difference.
  link(root + "/real", "a");
  auto chartFile = findChartDirectory(st, root);
  ASSERT_TRUE(chartFile.has_value());
  EXPECT_EQ(*chartFile, root + "/b/Chart.yaml.orig");
}

TEST_F(ChartTree, EmptyTreeReportsNoChart) {
  auto chartFile = findChartDirectory(st, root);
  ASSERT_FALSE(chartFile.has_value());
  EXPECT_EQ(chartFile.error().message(), "No Chart.yaml found");
}

TEST_F(ChartTree, PathExistsFollowsLinks) {
  file("f");
  link(root + "/f", "good");
  // The link itself exists but its target does not; the lookup goes through to the target and so
  // reports the path as missing.
  link(root + "/none", "dangling");
  EXPECT_TRUE(pathExists(st, root + "/f"));
  EXPECT_TRUE(pathExists(st, root + "/good"));
  EXPECT_FALSE(pathExists(st, root + "/dangling"));
  EXPECT_FALSE(pathExists(st, root + "/missing"));
}

}  // namespace
}  // namespace state
