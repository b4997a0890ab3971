/*
 * Each test walks a small tree built afresh, with callbacks that note what they are handed, and
 * compares the notes with the expected visits. Together they cover the order of visits, the two
 * ways a callback can cut a walk short, and errors that are handed to the callback without ending
 * the walk.
 */
#include "fs/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/error.h"
#include "fs/file.h"
#include "fs/temp.h"

namespace {

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = *fs::makeTempDir("", "walktest");
    // Parents stand before their children in this list, since mkdir creates one level at a time.
    for (auto d : {"b", "b/charts", "b/charts/sub", "a"}) ::mkdir((dir + "/" + d).c_str(), 0755);
    for (auto f : {"b/Chart.yaml", "b/charts/sub/Chart.yaml", "a/x", "z"}) {
      ASSERT_TRUE(fs::writeFile(dir + "/" + f, ""));
    }
    ::symlink("a", (dir + "/link").c_str());
  }
  void TearDown() override { ASSERT_TRUE(fs::removeAll(dir)); }
  std::string dir;
};

TEST_F(WalkTest, LexicalOrderLinksNotFollowed) {
  std::vector<std::string> seen;
  auto st = fs::walk(
      dir, [&](const std::string& p, bool isDir, const errors::Error* err) -> errors::Status {
        EXPECT_EQ(err, nullptr) << p;
        // Cutting off the prefix turns the root into "", so it is noted as "/". The link points to
        // a directory, yet it appears as "/link" with no slash and nothing below it.
        seen.push_back(p.substr(dir.size()) + (isDir ? "/" : ""));
        return {};
      });
  ASSERT_TRUE(st);
  EXPECT_EQ(seen, (std::vector<std::string>{"/", "/a/", "/a/x", "/b/", "/b/Chart.yaml",
                                            "/b/charts/", "/b/charts/sub/",
                                            "/b/charts/sub/Chart.yaml", "/link", "/z"}));
}

TEST_F(WalkTest, SkipDirAndStop) {
  std::vector<std::string> seen;
  auto st =
      fs::walk(dir, [&](const std::string& p, bool isDir, const errors::Error*) -> errors::Status {
        std::string rel = p.substr(dir.size());
        seen.push_back(rel);
        // The skip prunes "/b/charts/sub", but the walk goes on to "/link". The ordinary error
        // there ends it, so "/z" is never seen.
        if (isDir && rel == "/b/charts") return errors::fail(fs::skipDir());
        if (rel == "/link") return errors::fail(errors::New("stop here"));
        return {};
      });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "stop here");
  EXPECT_EQ(seen, (std::vector<std::string>{"", "/a", "/a/x", "/b", "/b/Chart.yaml", "/b/charts",
                                            "/link"}));
}

TEST_F(WalkTest, MissingRootReportedToCallback) {
  std::vector<std::string> errs;
  auto st =
      fs::walk(dir + "/gone",
               [&](const std::string& p, bool isDir, const errors::Error* err) -> errors::Status {
                 EXPECT_FALSE(isDir);
                 if (err) errs.push_back(p + " | " + err->message());
                 return {};
               });
  EXPECT_TRUE(st);
  // lstat fails on the root, so the callback runs once, with isDir false and the error. Its
  // success becomes the result of the walk.
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0], dir + "/gone | lstat " + dir + "/gone: no such file or directory");
}

TEST_F(WalkTest, UnreadableDirectoryReportedAndWalkGoesOn) {
  // Root can list a directory of mode 0, so the error this test waits for would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  ::chmod((dir + "/a").c_str(), 0);
  std::vector<std::string> seen;
  auto st =
      fs::walk(dir, [&](const std::string& p, bool, const errors::Error* err) -> errors::Status {
        seen.push_back(p.substr(dir.size()) + (err ? "!" : ""));
        return {};
      });
  ::chmod((dir + "/a").c_str(), 0755);
  EXPECT_TRUE(st);
  // The root is seen[0]. The directory is reported once, with its listing error, and "/a/x" below
  // it is not visited.
  EXPECT_EQ(seen[1], "/a!");
  EXPECT_EQ(seen.back(), "/z");
}

}  // namespace
