// The executor with its real runner against the Helm stand-in: exit statuses
// the callers rely on and the files a decryption leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fs/fs.h"
#include "helmexec/decrypt_secret.h"
#include "helmexec/forms.h"
#include "helmexec/helm.h"
#include "helmexec/test_doubles.h"
#include "host/files/file_system.h"
#include "proc/exit_error.h"
#include "proc/run.h"

namespace helmexec {
namespace {

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = *fs::makeTempDir("", "standin-exec");
    ::setenv("HELM_STAND_IN_HOME", (root + "/home").c_str(), 1);
    ::setenv("HELM_STAND_IN_LOG", (root + "/calls.jsonl").c_str(), 1);
    log = std::make_unique<testing::LogCapture>(Level::Info, root);
    helm = testing::helmOn(std::make_shared<ShellRunner>(), log->logger, 2, "c1", QD_HELM_STAND_IN);
  }
  void TearDown() override {
    ::unsetenv("HELM_STAND_IN_HOME");
    ::unsetenv("HELM_STAND_IN_LOG");
    ASSERT_TRUE(fs::removeAll(root));
  }
  std::string root;
  std::unique_ptr<testing::LogCapture> log;
  HelmPtr helm;
  const ReleaseForm web{"web", "stable/nginx", "", {}};
  const DiffSettings detailed{"", false, true, false};
};

TEST_F(StandInTest, ExitStatusesCallersRelyOn) {
  auto st = helm->run(statusForm(helm->dialect(), "web", ""));
  ASSERT_FALSE(st);
  EXPECT_EQ(proc::exitCodeOf(st.error()), 1) << "not installed";
  auto diff = helm->run(diffForm(helm->dialect(), web, detailed));
  ASSERT_FALSE(diff);
  EXPECT_EQ(proc::exitCodeOf(diff.error()), 2) << "changes found";
  ASSERT_TRUE(helm->run(upgradeForm(helm->dialect(), web, {})));
  EXPECT_TRUE(helm->run(statusForm(helm->dialect(), "web", "")));
  EXPECT_TRUE(helm->run(diffForm(helm->dialect(), web, detailed)));
  EXPECT_NE(log->text().find("Getting status web\nError: release: \"web\" not found\n\n"),
            std::string::npos);
}

TEST_F(StandInTest, DecryptSecretLeavesOnlyItsOwnCopy) {
  const std::string secret = root + "/secrets.yaml";
  ASSERT_TRUE(fs::writeFile(secret, "db:\n  password: hunter2\n"));
  ASSERT_TRUE(proc::run(QD_HELM_STAND_IN, {"secrets", "enc", secret}).status);
  auto path = decryptSecret(*helm, *host::machineFiles(), "", secret);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*fs::readFile(*path), "db:\n  password: hunter2\n");
  EXPECT_FALSE(fs::pathExists(secret + ".dec"));

  auto missing = decryptSecret(*helm, *host::machineFiles(), "", root + "/nope.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "exit status 1");
}

}  // namespace
}  // namespace helmexec
