/*
 * Checks lookPath against a temporary directory holding an executable "tool" and a non-executable
 * "plain". Each test sets $PATH for the whole process, so the fixture saves it first and puts it
 * back afterwards.
 */
#include "proc/look_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fs/file.h"
#include "fs/path.h"
#include "fs/temp.h"

namespace {

class LookPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* p = std::getenv("PATH");
    // Copied, since a later setenv may invalidate the pointer from getenv.
    saved = p ? p : "";
    dir = *fs::makeTempDir("", "lookpath");
    ASSERT_TRUE(fs::writeFile(dir + "/tool", "#!/bin/sh\n", 0755));
    ASSERT_TRUE(fs::writeFile(dir + "/plain", "", 0644));
  }
  void TearDown() override {
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(fs::removeAll(dir));
  }
  std::string saved, dir;
};

TEST_F(LookPathTest, SearchesPathEntriesInOrder) {
  ::setenv("PATH", ("/no/such:" + dir + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(*proc::lookPath("tool"), dir + "/tool");
  EXPECT_EQ(*proc::lookPath("./anything"), "./anything") << "a path is used as written";
  const std::string notFound = "executable file not found in $PATH";
  for (std::string name : {"plain", "missing", ""}) {
    auto r = proc::lookPath(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message(), "exec: \"" + name + "\": " + notFound)
        << "not executable or absent";
  }
  ::unsetenv("PATH");
  // An unset $PATH finds nothing, not even sh: there is no built-in list of directories.
  EXPECT_EQ(proc::lookPath("sh").error().message(), "exec: \"sh\": " + notFound);
}

// The absolute entry at the end holds the tool too, so this also shows that a relative match ends
// the search.
TEST_F(LookPathTest, RefusesMatchesThroughRelativeEntries) {
  ::setenv("PATH", ("::" + dir).c_str(), 1);  // empty entries mean "."
  auto wd = fs::getwd();
  ASSERT_TRUE(wd && fs::chdir(dir));
  auto r = proc::lookPath("tool");
  // Goes back before the checks on r, as a failed ASSERT returns at once and would leave the
  // process in a directory that TearDown removes.
  ASSERT_TRUE(fs::chdir(*wd));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "exec: \"tool\": cannot run executable found relative to current directory");
}

}  // namespace
