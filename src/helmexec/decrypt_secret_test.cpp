#include "helmexec/decrypt_secret.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "fs/fs.h"
#include "helmexec/test_doubles.h"
#include "host/files/file_system.h"
#include "proc/exit_error.h"

namespace helmexec {
namespace {

using testing::Call;
using testing::FakeRunner;
using testing::helmOn;
using testing::LogCapture;

// Each test gets its own TMPDIR so leftovers can be counted, and a work dir for the secrets.
class DecryptSecretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    savedTmp = old ? old : "";
    work = *fs::makeTempDir("", "decrypt-work");
    tmp = *fs::makeTempDir("", "decrypt-tmp");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    secret = work + "/secrets.yaml";
    ASSERT_TRUE(fs::writeFile(secret, "encrypted"));
  }
  void TearDown() override {
    if (savedTmp.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", savedTmp.c_str(), 1);
    ASSERT_TRUE(fs::removeAll(work));
    ASSERT_TRUE(fs::removeAll(tmp));
  }
  std::vector<std::string> leftovers() { return *fs::readDirNames(tmp); }

  // A plug-in stand-in: writes NAME.dec with the given content, as the real one does.
  static FakeRunner::Respond writesDec(std::string content) {
    return [content](const Call& c) {
      EXPECT_TRUE(fs::writeFile(c.args.at(2) + ".dec", content));
      return Output{"Decrypting " + c.args.at(2) + "\n", {}};
    };
  }

  std::string savedTmp, work, tmp, secret;
};

// Tells which runs were to keep what the child writes to its owner.
struct OwnerOnlyProbe : FakeRunner {
  using FakeRunner::FakeRunner;
  Output ExecuteOwnerOnly(const std::string& command,
                          const std::vector<std::string>& args) override {
    ++ownerOnlyRuns;
    return Execute(command, args);
  }
  int ownerOnlyRuns = 0;
};

TEST_F(DecryptSecretTest, ReturnsOwnerOnlyCopyAndRemovesDec) {
  LogCapture log(Level::Info, work);
  auto runner = std::make_shared<OwnerOnlyProbe>(writesDec("password: hunter2\n"));
  auto helm = testing::helmOn(runner, log.logger, 2, "c1");
  helm->setExtraArgs({"--x"});
  auto path = decryptSecret(*helm, *host::machineFiles(), "", secret);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(runner->calls().at(0).args,
            (Flags{"secrets", "dec", secret, "--x", "--kube-context", "c1"}));
  EXPECT_EQ(runner->ownerOnlyRuns, 1) << "the plug-in writes the clear text with umask 077";
  EXPECT_EQ(fs::dir(*path), fs::clean(tmp));
  EXPECT_TRUE(fs::base(*path).starts_with("secret"));
  EXPECT_EQ(fs::stat(*path)->mode & 07777, 0600u);
  EXPECT_EQ(*fs::readFile(*path), "password: hunter2\n");
  EXPECT_FALSE(fs::pathExists(secret + ".dec"));
  EXPECT_EQ(log.text(), "Decrypting secret " + secret + "\nDecrypting " + secret + "\n\n");
}

TEST_F(DecryptSecretTest, FailuresLeaveNoTemporaryFile) {
  const struct {
    std::string label;
    FakeRunner::Respond respond;
    std::string msg;
    bool decKept;
  } cases[] = {
      {"plug-in fails",
       [](const Call&) {
         return Output{"Error: sops failed\n", errors::fail(errors::WithKind<proc::ExitError>(
                                                   "exit status 1", 1, false, 0))};
       },
       "exit status 1", false},
      // The clear text is out before the run fails: it goes all the same.
      {"plug-in writes the copy, then fails",
       [](const Call& c) {
         EXPECT_TRUE(fs::writeFile(c.args.at(2) + ".dec", "password: hunter2\n"));
         return Output{
             "", errors::fail(errors::WithKind<proc::ExitError>("exit status 3", 3, false, 0))};
       },
       "exit status 3", false},
      {"plug-in writes the copy and is killed",
       [](const Call& c) {
         EXPECT_TRUE(fs::writeFile(c.args.at(2) + ".dec", "password: hunter2\n"));
         return Output{
             "", errors::fail(errors::WithKind<proc::ExitError>("signal: killed", -1, true, 9))};
       },
       "signal: killed", false},
      {"helm cannot start",
       [](const Call&) {
         return Output{"", errors::fail("exec: \"helm\": executable file not found in $PATH")};
       },
       "exec: \"helm\": executable file not found in $PATH", false},
      {"no .dec written", [](const Call&) { return Output{}; },
       "open " + secret + ".dec: no such file or directory", false},
      {".dec is a directory",
       [](const Call& c) {
         ::mkdir((c.args.at(2) + ".dec").c_str(), 0755);
         return Output{};
       },
       "read " + secret + ".dec: is a directory", true},
  };
  for (const auto& c : cases) {
    LogCapture log(Level::Info, work);
    auto helm = testing::helmOn(std::make_shared<FakeRunner>(c.respond), log.logger);
    auto r = decryptSecret(*helm, *host::machineFiles(), "", secret);
    ASSERT_FALSE(r) << c.label;
    EXPECT_EQ(r.error().message(), c.msg) << c.label;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.label;
    EXPECT_EQ(fs::pathExists(secret + ".dec"), c.decKept) << c.label;
    ASSERT_TRUE(fs::removeAll(secret + ".dec"));
  }
}

// The plug-in has written the clear text; when no copy can be made, that
// clear text must go as well.
TEST_F(DecryptSecretTest, NoDecLeftWhenTheCopyCannotBeMade) {
  ::setenv("TMPDIR", secret.c_str(), 1);  // a regular file: no temporary file can be made in it
  LogCapture log(Level::Info, work);
  auto helm = testing::helmOn(std::make_shared<FakeRunner>(writesDec("k: v\n")), log.logger);
  auto r = decryptSecret(*helm, *host::machineFiles(), "", secret);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "open " + secret + "/secret*: not a directory");
  EXPECT_FALSE(fs::pathExists(secret + ".dec"));
}

TEST_F(DecryptSecretTest, ConcurrentCallsRunOneAfterAnother) {
  std::atomic<int> inside{0}, maxInside{0};
  auto dec = writesDec("k: v\n");
  auto runner = std::make_shared<FakeRunner>([&](const Call& c) {
    int now = ++inside;
    maxInside = std::max(maxInside.load(), now);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // widen any overlap
    auto out = dec(c);
    --inside;
    return out;
  });
  LogCapture log(Level::Warn, work);
  auto helm = testing::helmOn(runner, log.logger);
  constexpr int kWorkers = 8;
  std::vector<std::string> paths(kWorkers);
  {
    std::vector<std::jthread> workers;
    for (int i = 0; i < kWorkers; ++i) {
      workers.emplace_back([&, i] {
        auto p = decryptSecret(*helm, *host::machineFiles(), "", secret);
        EXPECT_TRUE(p);
        if (p) paths[i] = *p;
      });
    }
  }
  EXPECT_EQ(maxInside.load(), 1);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end()) << "each call has its own file";
  for (const auto& p : paths) EXPECT_EQ(*fs::readFile(p), "k: v\n");
}

}  // namespace
}  // namespace helmexec
