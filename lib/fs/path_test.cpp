/*
 * Tables of inputs and wanted texts pin down the lexical functions, while the tests of abs and
 * chdir take the working directory at run time as their yardstick. The chdir test moves the whole
 * process, so it has to put the directory back for the tests that run after it.
 */
#include "fs/path.h"

#include <gtest/gtest.h>

#include "fs/error.h"
#include "fs/file.h"
#include "fs/temp.h"

namespace {

struct Case {
  std::string in, want;
};

TEST(Clean, Lexical) {
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"a/./b", "a/b"},
      {"a//b//", "a/b"},
      {"/../a", "/a"},
      {"../../a", "../../a"},
      {"a/../..", ".."},
      {"a/b/../../c", "c"},
      {"/", "/"},
      {"//", "/"},
      {"/a/b/..", "/a"},
      {"./../x/.", "../x"},
      {"a/b/c/../../../..", ".."},
      {"abc/def/../../..", ".."},
      {"/a/../../b", "/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::clean(c.in), c.want) << c.in;
}

TEST(Join, SkipsEmptyAndCleans) {
  EXPECT_EQ(fs::join({"a", "b", "c"}), "a/b/c");
  EXPECT_EQ(fs::join({"a", "", "c"}), "a/c");
  EXPECT_EQ(fs::join({"", ""}), "");
  EXPECT_EQ(fs::join({"/base", "../x"}), "/x");
  EXPECT_EQ(fs::join({"/base", "/abs/y"}), "/base/abs/y");  // an absolute element is joined too
  EXPECT_EQ(fs::join({"dl", "web", "latest", "stable/mysql"}), "dl/web/latest/stable/mysql");
}

TEST(DirBase, Elements) {
  const struct {
    std::string in, dir, base;
  } cases[] = {
      {"", ".", "."},       {"a", ".", "a"}, {"/a", "/", "a"},     {"a/b", "a", "b"},
      {"a/b/", "a/b", "b"}, {"/", "/", "/"}, {"//x//", "/x", "x"}, {"a/../b/c", "b", "c"},
  };
  // For "//x//" dir keeps everything up to the last slash and cleans it to "/x", while base first
  // strips the trailing slashes and finds "x". With a trailing slash both therefore speak of the
  // same element.
  for (const auto& c : cases) {
    EXPECT_EQ(fs::dir(c.in), c.dir) << c.in;
    EXPECT_EQ(fs::base(c.in), c.base) << c.in;
  }
}

TEST(Abs, AgainstWorkingDirectory) {
  auto wd = fs::getwd();
  ASSERT_TRUE(wd);
  EXPECT_EQ(*fs::abs("x/../y"), fs::join({*wd, "y"}));
  // join drops the empty element, which leaves the working directory alone.
  EXPECT_EQ(*fs::abs(""), *wd);
  EXPECT_EQ(*fs::abs("/p/./q/"), "/p/q");
}

TEST(Chdir, ChangesAndReportsMissing) {
  auto wd = fs::getwd();
  auto tmp = fs::makeTempDir("", "chdir");
  ASSERT_TRUE(wd && tmp);
  ASSERT_TRUE(fs::chdir(*tmp));
  auto now = fs::getwd();
  // Going back comes before the comparisons below, so that one that fails cannot leave the process
  // in the temporary directory.
  ASSERT_TRUE(fs::chdir(*wd));
  // The temporary directory may itself sit below a link; compare resolved paths.
  char* real = ::realpath(tmp->c_str(), nullptr);
  EXPECT_EQ(*now, real);
  // realpath allocates its result when it is given no buffer, and the caller has to free it.
  free(real);

  auto bad = fs::chdir("/no/such/dir");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "chdir /no/such/dir: no such file or directory");
  EXPECT_TRUE(fs::isNotExist(bad.error()));
  ASSERT_TRUE(fs::removeAll(*tmp));
}

}  // namespace
