/*
 * Exercises the file functions against real files in a temporary directory that each test gets for
 * itself. SetUp creates it, p() turns a short name into a path inside it, and TearDown deletes it
 * with removeAll, which is itself under test here. The cases cover whole-file round trips, error
 * wording and kinds, link handling in the existence tests, and tree removal.
 */
#include "fs/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/error.h"
#include "fs/path.h"
#include "fs/temp.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = fs::makeTempDir("", "filetest");
    ASSERT_TRUE(d);
    dir = *d;
  }
  void TearDown() override { ASSERT_TRUE(fs::removeAll(dir)); }
  std::string p(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

TEST_F(FileTest, WriteThenReadWholeFile) {
  // Larger than readFile's 65536-byte buffer, so at least four reads are needed: three full ones
  // give 196608 bytes and 3392 remain.
  std::string data(200000, 'x');
  data[100] = '\0';  // binary content survives
  ASSERT_TRUE(fs::writeFile(p("f"), data));
  auto got = fs::readFile(p("f"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, data);
  ASSERT_TRUE(fs::writeFile(p("f"), "short"));
  EXPECT_EQ(*fs::readFile(p("f")), "short");  // truncated, not overlaid
}

TEST_F(FileTest, ErrorsInOsWording) {
  ASSERT_TRUE(fs::writeFile(p("file"), "x"));
  // The reading cases differ in where they fail: a directory can be opened read-only, so its error
  // comes from read, while "file/x" fails in open with ENOTDIR, which does not count as not found.
  const struct {
    std::string msg;
    bool notFound;
    errors::Error err;
  } cases[] = {
      {"open " + p("missing") + ": no such file or directory", true,
       fs::readFile(p("missing")).error()},
      {"open " + p("file/x") + ": not a directory", false, fs::readFile(p("file/x")).error()},
      {"read " + dir + ": is a directory", false, fs::readFile(dir).error()},
      {"stat " + p("missing") + ": no such file or directory", true,
       fs::stat(p("missing")).error()},
      {"open " + p("nodir/f") + ": no such file or directory", true,
       fs::writeFile(p("nodir/f"), "").error()},
      {"remove " + p("missing") + ": no such file or directory", true,
       fs::remove(p("missing")).error()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.err.message(), c.msg);
    EXPECT_EQ(fs::isNotExist(c.err), c.notFound) << c.msg;
    // Holds for the not-found cases too, since NotFound derives from PathError and errorAs uses
    // dynamic_cast.
    EXPECT_NE(errors::errorAs<fs::PathError>(c.err), nullptr) << c.msg;
  }
  EXPECT_EQ(errors::errorAs<fs::NotFound>(cases[0].err)->path, p("missing"));
}

TEST_F(FileTest, ExistenceFollowsLinks) {
  ASSERT_TRUE(fs::writeFile(p("file"), "x"));
  ASSERT_EQ(::mkdir(p("sub").c_str(), 0755), 0);
  // A relative link target is resolved from the link's own directory, so "file" means p("file")
  // whatever the working directory is.
  ASSERT_EQ(::symlink("file", p("lfile").c_str()), 0);
  ASSERT_EQ(::symlink("sub", p("ldir").c_str()), 0);
  ASSERT_EQ(::symlink("gone", p("dangling").c_str()), 0);
  const struct {
    std::string name;
    bool file, dir, exists;
  } cases[] = {
      {"file", true, false, true},       {"sub", false, true, true},
      {"lfile", true, false, true},      {"ldir", false, true, true},
      {"dangling", false, false, false}, {"missing", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fs::fileExists(p(c.name)), c.file) << c.name;
    EXPECT_EQ(fs::dirExists(p(c.name)), c.dir) << c.name;
    EXPECT_EQ(fs::pathExists(p(c.name)), c.exists) << c.name;
  }
  // The link exists although its target does not: stat fails on it, lstat describes it.
  EXPECT_TRUE(fs::lstat(p("dangling"))->isSymlink);
}

TEST_F(FileTest, RemoveAllTreeWithoutFollowingLinks) {
  auto outside = fs::makeTempDir("", "keep");
  ASSERT_TRUE(outside);
  ASSERT_TRUE(fs::writeFile(*outside + "/precious", "x"));
  ASSERT_EQ(::mkdir(p("t").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(p("t/a").c_str(), 0755), 0);
  ASSERT_TRUE(fs::writeFile(p("t/a/f"), "x"));
  // The trap of this test: a removal that followed the link would delete "precious" outside the
  // tree.
  ASSERT_EQ(::symlink(outside->c_str(), p("t/link").c_str()), 0);
  ASSERT_TRUE(fs::removeAll(p("t")));
  EXPECT_FALSE(fs::pathExists(p("t")));
  EXPECT_TRUE(fs::fileExists(*outside + "/precious"));
  EXPECT_TRUE(fs::removeAll(p("never-there")));  // missing is fine
  // This directory lies outside dir, so TearDown would not remove it.
  ASSERT_TRUE(fs::removeAll(*outside));
}

}  // namespace
