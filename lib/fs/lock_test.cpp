#include "fs/lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

// Whether another process gets the lock on `path` within a short while.
bool otherProcessGets(const std::string& path, bool shared) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(1);  // still waiting then: the lock is held
    fs::FileLock lock(path, shared);
    ::_exit(lock.held() ? 0 : 2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileLock, ExclusiveKeepsOthersOutSharedLetsSharersIn) {
  auto dir = std::filesystem::temp_directory_path() / ("lock-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = dir.string();  // a directory takes a lock as a file does
  {
    fs::FileLock lock(path);
    ASSERT_TRUE(lock.held());
    EXPECT_FALSE(otherProcessGets(path, true));
  }
  EXPECT_TRUE(otherProcessGets(path, false));  // released with the object
  {
    fs::FileLock lock(path, true);
    ASSERT_TRUE(lock.held());
    EXPECT_TRUE(otherProcessGets(path, true));
    EXPECT_FALSE(otherProcessGets(path, false));
  }
  EXPECT_FALSE(fs::FileLock((dir / "missing").string()).held());
  std::filesystem::remove_all(dir);
}

}  // namespace
