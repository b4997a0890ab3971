/*
 * Files and directories are created for real, and their location, name, mode and content are then
 * checked on disk. The first test points TMPDIR at a directory of its own, which shows that an
 * empty dir argument follows the variable, and sets it back before removing that directory.
 */
#include "fs/temp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "fs/error.h"
#include "fs/file.h"
#include "fs/path.h"

namespace {

bool digitsOnly(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

mode_t perms(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that stat reports in the same field.
  return st.st_mode & 07777;
}

TEST(TempFile, OwnerOnlyUniqueNamesInTmpdir) {
  auto dir = fs::makeTempDir("", "tmpdirtest");
  ASSERT_TRUE(dir);
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the text getenv returned; afterwards old only tells
  // whether the variable was set.
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir->c_str(), 1);
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    auto f = fs::createTemp("", "secret");
    ASSERT_TRUE(f);
    EXPECT_EQ(fs::dir(f->path()), fs::clean(*dir));
    std::string b = fs::base(f->path());
    ASSERT_EQ(b.rfind("secret", 0), 0u);
    // The first 6 characters are "secret", so the digits start at index 6.
    EXPECT_TRUE(digitsOnly(b.substr(6))) << b;
    EXPECT_EQ(perms(f->path()), 0600u);
    names.insert(f->path());
  }
  EXPECT_EQ(names.size(), 20u);
  auto d = fs::makeTempDir("", "chart");
  ASSERT_TRUE(d);
  EXPECT_EQ(fs::dir(*d), fs::clean(*dir));
  EXPECT_EQ(perms(*d), 0700u);
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_TRUE(fs::removeAll(*dir));
}

TEST(TempFile, WriteCloseAndFailures) {
  auto f = fs::createTemp("", "values");
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->write("a: 1\n"));
  ASSERT_TRUE(f->write("b: 2\n"));
  ASSERT_TRUE(f->close());
  ASSERT_TRUE(f->close());  // closing twice is harmless
  // close left the descriptor at -1, so write fails with EBADF before any system call.
  EXPECT_FALSE(f->write("late"));
  EXPECT_EQ(*fs::readFile(f->path()), "a: 1\nb: 2\n");
  ASSERT_TRUE(fs::remove(f->path()));

  auto bad = fs::createTemp("/no/such/dir", "values");
  ASSERT_FALSE(bad);
  // The message shows the pattern with "*" in place of the digits, which makes it the same on
  // every run.
  EXPECT_EQ(bad.error().message(), "open /no/such/dir/values*: no such file or directory");
  EXPECT_TRUE(fs::isNotExist(bad.error()));
  auto badDir = fs::makeTempDir("/no/such/dir", "x");
  ASSERT_FALSE(badDir);
  EXPECT_EQ(badDir.error().message(), "mkdir /no/such/dir/x*: no such file or directory");
}

}  // namespace
