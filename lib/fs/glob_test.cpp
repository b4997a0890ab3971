/*
 * Checks pattern matching alone through a table of pattern, name and outcome, then glob against a
 * small real directory tree. The table needs no files; the GlobTest fixture builds its tree before
 * each test and removes it afterwards. Malformed patterns are tested at both levels, since glob
 * must report them even where nothing on disk could match.
 */
#include "fs/glob.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs/file.h"
#include "fs/temp.h"

namespace {

// Three outcomes, because a malformed pattern is an error and not merely a failed match.
enum Want { No, Yes, Bad };

TEST(Match, Table) {
  const struct {
    std::string pattern, name;
    Want want;
  } cases[] = {
      {"abc", "abc", Yes},
      {"*", "abc", Yes},
      {"*", "", Yes},
      {"*c", "abc", Yes},
      {"a*", "ab/c", No},
      {"a*/b", "abc/b", Yes},
      {"a*/b", "a/c/b", No},
      {"*x", "xxx", Yes},
      {"a*b?c*x", "abxbbxdbxebxczzx", Yes},
      {"a*b?c*x", "abxbbxdbxebxczzy", No},
      {"ab[c]", "abc", Yes},
      {"ab[b-d]", "abc", Yes},
      {"ab[e-g]", "abc", No},
      {"ab[^c]", "abc", No},
      {"ab[^e-g]", "abc", Yes},
      {"ab[!c]", "ab!", Yes},
      {"ab[!c]", "abd", No},
      {"a\\*b", "a*b", Yes},
      {"a\\*b", "axb", No},
      {"a?b", "a☺b", Yes},
      {"a???b", "a☺b", No},
      {"a[^a]b", "a☺b", Yes},
      {"[a-ζ]*", "α", Yes},
      {"a?b", "a/b", No},
      {"a*b", "a/b", No},
      {"[\\]a]", "]", Yes},
      {"[x\\-]", "-", Yes},
      {"[x\\-]", "z", No},
      {"*.yaml", ".hidden.yaml", Yes},
      {"[]a]", "]", Bad},
      {"[-]", "-", Bad},
      {"[x-]", "x", Bad},
      {"[a-b-c]", "a", Bad},
      {"[", "a", Bad},
      {"[^bc", "a", Bad},
      {"a[", "x", Bad},
      {"a\\", "a", Bad},
      {"*x[", "zzz", Bad},
      {"[]", "]", Bad},
  };
  for (const auto& c : cases) {
    auto got = fs::match(c.pattern, c.name);
    if (c.want == Bad) {
      ASSERT_FALSE(got) << c.pattern;
      EXPECT_EQ(got.error().message(), "syntax error in pattern");
      EXPECT_NE(errors::errorAs<fs::BadPattern>(got.error()), nullptr);
      // got holds no value here, so the checks below must not dereference it.
      continue;
    }
    // The streamed got.error() is evaluated only if the assertion fails, when an error is present.
    ASSERT_TRUE(got) << c.pattern << ": " << got.error().message();
    EXPECT_EQ(*got, c.want == Yes) << c.pattern << " vs " << c.name;
  }
}

class GlobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = *fs::makeTempDir("", "globtest");
    for (auto d : {"sub", "sub2", "other"}) ::mkdir((dir + "/" + d).c_str(), 0755);
    // Listed out of order, so that sorted results must come from glob. The directories have to
    // exist before the files inside them.
    for (auto f : {"b.yaml", "a.yaml", ".hidden.yaml", "c.txt", "sub/x.yaml", "sub2/y.yaml",
                   "sub2/a.yaml", "other/z.yaml"}) {
      ASSERT_TRUE(fs::writeFile(dir + "/" + f, ""));
    }
  }
  void TearDown() override { ASSERT_TRUE(fs::removeAll(dir)); }
  std::vector<std::string> g(const std::string& pattern) {
    auto r = fs::glob(pattern);
    // EXPECT rather than ASSERT, which cannot be used in a function returning a value; a failure
    // yields an empty list.
    EXPECT_TRUE(r) << pattern;
    return r ? *r : std::vector<std::string>{};
  }
  std::string dir;
};

TEST_F(GlobTest, ExpandsPerElementInByteOrder) {
  using V = std::vector<std::string>;
  const std::string d = dir + "/";
  EXPECT_EQ(g(d + "*.yaml"), (V{d + ".hidden.yaml", d + "a.yaml", d + "b.yaml"}));
  EXPECT_EQ(g(d + "[ab].yaml"), (V{d + "a.yaml", d + "b.yaml"}));
  // The directory part is expanded first, to sub and sub2, and each is then searched in turn:
  // results are sorted within a directory.
  EXPECT_EQ(g(d + "sub*/*.yaml"), (V{d + "sub/x.yaml", d + "sub2/a.yaml", d + "sub2/y.yaml"}));
  // The star also matches plain files such as c.txt; they are skipped because they are not
  // directories.
  EXPECT_EQ(g(d + "*/a.yaml"), (V{d + "sub2/a.yaml"}));
  EXPECT_EQ(g(d + "sub?"), (V{d + "sub2"}));
  EXPECT_EQ(g(d + "c.txt"), (V{d + "c.txt"}));  // no wildcard: the path itself when it exists
  EXPECT_EQ(g(d + "missing.txt"), V{});
  EXPECT_EQ(g(d + "nodir/*.yaml"), V{});
  EXPECT_EQ(g(d + "c.txt/*"), V{});  // a file is no directory to search
}

TEST_F(GlobTest, MalformedPatternIsAnError) {
  // The bad bracket sits in the last element, in a directory element and alone. Each is caught by
  // glob's initial match against an empty name, before any directory is read.
  for (std::string p : {dir + "/[", dir + "/x[/*.yaml", std::string("[")}) {
    auto r = fs::glob(p);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().message(), "syntax error in pattern");
  }
}

}  // namespace
