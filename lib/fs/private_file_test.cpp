/*
 * Checks that a private file can be read repeatedly through its path, has owner-only mode and no
 * directory entry, and is marked close-on-exec, and that descriptorsNamedIn picks such files out
 * of an argument list.
 */
#include "fs/private_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/file.h"

namespace {

TEST(PrivateFile, HoldsItsContentOwnerOnlyAndOutsideAnyDirectory) {
  auto path = fs::makePrivateFile("secret", "password: hunter2\n");
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_TRUE(path->starts_with("/dev/fd/"));
  EXPECT_TRUE(fs::isPrivateFile(*path));
  // Read by path, from the start, as often as a reader opens it.
  EXPECT_EQ(*fs::readFile(*path), "password: hunter2\n");
  // A second read must not start where the first one ended, as it would if both shared one file
  // offset.
  EXPECT_EQ(*fs::readFile(*path), "password: hunter2\n");
  struct stat st {};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u) << "no name in any directory";
  // "/dev/fd/" is 8 characters long, so what follows is the descriptor number.
  const int fd = std::stoi(path->substr(8));
  EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "no child inherits it unasked";
}

TEST(PrivateFile, DescriptorsNamedInArguments) {
  auto a = fs::makePrivateFile("a", "a");
  auto b = fs::makePrivateFile("b", "b");
  ASSERT_TRUE(a && b);
  const int fa = std::stoi(a->substr(8)), fb = std::stoi(b->substr(8));
  const struct {
    std::vector<std::string> args;
    std::vector<int> fds;
  } cases[] = {
      {{"--values", *a, "--values", *b}, {fa, fb}},
      {{"--values=" + *a, "key=" + *b}, {fa, fb}},
      {{"/dev/fd/0", "/dev/fd/1", "/dev/fd/2"}, {}},  // not ours
      {{*a + "x", "x" + *a, "/dev/fd/", "/dev/fd/-1"}, {}},
      {{"upgrade", "web", "stable/web"}, {}},
  };
  // The first argument labels a failing row, so each row needs at least one: at(0) throws on an
  // empty list.
  for (const auto& c : cases) EXPECT_EQ(fs::descriptorsNamedIn(c.args), c.fds) << c.args.at(0);
  EXPECT_FALSE(fs::isPrivateFile("/dev/fd/0"));
  EXPECT_FALSE(fs::isPrivateFile("/tmp/secret123"));
}

}  // namespace
