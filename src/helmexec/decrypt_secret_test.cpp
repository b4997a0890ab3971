/*
 * Checks decryptSecret against fake runners that play the secrets plug-in, so no real Helm is run.
 * The fixture puts the secret in one directory and points TMPDIR at another, empty one. A test
 * builds a helm on a fake, decrypts, and then looks at the returned path, the recorded calls, the
 * log, the copy beside the secret or the entries in TMPDIR. Answers are remembered for a run, so a
 * test that needs fresh ones builds a new helm, and the test of sharing passes one HelmVersions to
 * two helms.
 */
#include "helmexec/decrypt_secret.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "fs/fs.h"
#include "fs/private_file.h"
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
    // An unset TMPDIR is kept as an empty string, which TearDown takes as the cue to unset it
    // again. The value is copied because the pointer from getenv may not survive the setenv below.
    savedTmp = old ? old : "";
    // Made before tmp, so it cannot lie inside it: the secret and its .dec do not count as
    // leftovers.
    work = *fs::makeTempDir("", "decrypt-work");
    tmp = *fs::makeTempDir("", "decrypt-tmp");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    secret = work + "/secrets.yaml";
    // Nothing decrypts this content: the fakes make up the clear text and use only the file's
    // name. A failure here keeps the test body from running.
    ASSERT_TRUE(fs::writeFile(secret, "encrypted"));
  }
  void TearDown() override {
    if (savedTmp.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", savedTmp.c_str(), 1);
    // TMPDIR is put back before the directory it named is deleted, so nothing later in the process
    // is pointed at a missing directory.
    ASSERT_TRUE(fs::removeAll(work));
    ASSERT_TRUE(fs::removeAll(tmp));
  }
  std::vector<std::string> leftovers() { return *fs::readDirNames(tmp); }

  // A plug-in stand-in: writes NAME.dec with the given content, as the real one does.
  static FakeRunner::Respond writesDec(std::string content) {
    // The content is captured by value because the responder outlives this call. Argument 2 is the
    // file in {"secrets", "dec", FILE}, so for /w/secrets.yaml the copy is /w/secrets.yaml.dec.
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
    // Counting and then handing on to Execute lets the usual responder answer, so a test can check
    // the mode and the arguments of the same run.
    ++ownerOnlyRuns;
    return Execute(command, args);
  }
  int ownerOnlyRuns = 0;
};

// Helm 2 goes straight to `secrets dec` without a `plugin list` before it, which is why the first
// recorded call is the decryption.
TEST_F(DecryptSecretTest, ReturnsAPrivateFileAndRemovesDec) {
  LogCapture log(Level::Info, work);
  auto runner = std::make_shared<OwnerOnlyProbe>(writesDec("password: hunter2\n"));
  auto helm = testing::helmOn(runner, log.logger, 2, "c1");
  helm->setExtraArgs({"--x"});
  auto path = decryptSecret(*helm, *host::machineFiles(), "", secret);
  ASSERT_TRUE(path) << path.error().message();
  // The extra flags follow the command's own arguments and the kube context comes last.
  EXPECT_EQ(runner->calls().at(0).args,
            (Flags{"secrets", "dec", secret, "--x", "--kube-context", "c1"}));
  EXPECT_EQ(runner->ownerOnlyRuns, 1) << "the plug-in writes the clear text with umask 077";
  // The clear text is reached through an open descriptor, not through a name in a directory.
  EXPECT_TRUE(path->starts_with("/dev/fd/")) << *path;
  EXPECT_TRUE(fs::isPrivateFile(*path));
  EXPECT_EQ(*fs::readFile(*path), "password: hunter2\n");
  EXPECT_FALSE(fs::pathExists(secret + ".dec"));
  EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "nothing of it in TMPDIR";
  // The text ends in two newlines: one is part of what the plug-in printed, the other is added
  // when that output is logged.
  EXPECT_EQ(log.text(), "Decrypting secret " + secret + "\nDecrypting " + secret + "\n\n");
}

// From Helm 3 on the installed plug-in decides the form: before 4.0.0 `dec`
// and FILE.dec, from 4.0.0 `decrypt` with the clear text on standard output.
TEST_F(DecryptSecretTest, ThePluginGenerationDecidesTheForm) {
  const std::string header = "NAME   \tVERSION\tDESCRIPTION\n";
  const std::string missing = "cannot decrypt secrets file \"" + secret +
                              "\": the secrets plug-in is not installed (\"helm plugin list\" "
                              "does not list it)";
  // An empty error marks a case that must succeed. calls is the whole list in order, so a second
  // listing or a decryption after a failed check breaks the case as well.
  const struct {
    std::string label, pluginList;
    std::vector<Flags> calls;
    std::string error;
  } cases[] = {
      {"generation 3",
       header + "secrets\t3.15.0 \tsecrets\ndiff   \t3.9.14\tdiff\n",
       {{"plugin", "list"}, {"secrets", "dec", secret}},
       ""},
      {"generation 4",
       header + "diff   \t3.9.14\tdiff\nsecrets\t4.6.0  \tsecrets\n",
       {{"plugin", "list"}, {"secrets", "decrypt", secret}},
       ""},
      {"a v in front",
       header + "secrets\tv4.0.0\tsecrets\n",
       {{"plugin", "list"}, {"secrets", "decrypt", secret}},
       ""},
      {"no plug-in", header + "diff   \t3.9.14\tdiff\n", {{"plugin", "list"}}, missing},
      {"a plug-in named like it",
       header + "secrets-getter\t4.6.0\tx\n",
       {{"plugin", "list"}},
       missing},
  };
  for (const auto& c : cases) {
    LogCapture log(Level::Info, work);
    auto runner = std::make_shared<FakeRunner>([&](const Call& call) {
      if (call.args.at(0) == "plugin") return Output{c.pluginList, {}};
      if (call.args.at(1) == "dec") return writesDec("token: t3\n")(call);
      // The first field is the clear text on standard output, the third what the plug-in prints
      // besides; the checks below want only the third in the log.
      return Output{"token: t4\n", {}, "[helm-secrets] decrypting\n"};
    });
    // A new helm for each case: the cases share one secret path, and a remembered answer for it
    // would hide the next case's plug-in list.
    auto helm = testing::helmOn(runner, log.logger, 3);
    auto r = decryptSecret(*helm, *host::machineFiles(), "", secret);
    std::vector<Flags> calls;
    for (const auto& call : runner->calls()) calls.push_back(call.args);
    EXPECT_EQ(calls, c.calls) << c.label;
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.label;
      EXPECT_EQ(r.error().message(), c.error) << c.label;
      continue;
    }
    ASSERT_TRUE(r) << c.label << ": " << r.error().message();
    // In a case without an error the last call is the decryption, so its second argument tells
    // which form was used and which token to expect.
    const bool four = c.calls.back().at(1) == "decrypt";
    EXPECT_EQ(*fs::readFile(*r), four ? "token: t4\n" : "token: t3\n") << c.label;
    EXPECT_FALSE(fs::pathExists(secret + ".dec")) << c.label;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.label;
    // What the plug-in printed besides is shown; the clear text never is.
    EXPECT_EQ(log.text().find("t4"), std::string::npos) << c.label;
    if (four) {
      EXPECT_NE(log.text().find("[helm-secrets] decrypting\n"), std::string::npos);
    }
  }
}

// Each file is decrypted once a run and the plug-ins are listed once, across
// all Helms of the run; a failure stands for the rest of the run too.
TEST_F(DecryptSecretTest, EachFileOnceARun) {
  const std::string other = work + "/other.yaml", bad = work + "/bad.yaml";
  ASSERT_TRUE(fs::writeFile(other, "encrypted"));
  auto runner = std::make_shared<FakeRunner>([&](const Call& call) {
    if (call.args.at(0) == "plugin") return Output{"secrets\t4.1.0\tx\n", {}};
    if (call.args.at(2) == bad)
      return Output{"",
                    errors::fail(errors::WithKind<proc::ExitError>("exit status 1", 1, false, 0)),
                    "Error: sops failed\n"};
    // The text carries the file's name, so reading a returned path shows which file it was
    // decrypted from.
    return Output{"from " + call.args.at(2) + "\n", {}};
  });
  LogCapture log(Level::Info, work);
  auto versions = std::make_shared<HelmVersions>(4);
  // Both helms get the same HelmVersions, which makes them one run: what the first has listed or
  // decrypted also answers the second.
  auto first = testing::helmOn(runner, log.logger, 4, "", "helm", nullptr, versions);
  auto second = testing::helmOn(runner, log.logger, 4, "", "helm", nullptr, versions);
  auto& files = *host::machineFiles();
  auto a = decryptSecret(*first, files, "a", secret);
  // Another helm and another release name still get the stored path, because the memory is keyed
  // by the file alone.
  auto b = decryptSecret(*second, files, "b", secret);
  auto c = decryptSecret(*second, files, "b", other);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_EQ(*fs::readFile(*b), "from " + secret + "\n");
  // The second round is answered with the stored failure: the call list below holds the bad file
  // once.
  for (int i = 0; i < 2; ++i) {
    auto failed = decryptSecret(*first, files, "a", bad);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "exit status 1");
  }
  std::vector<Flags> calls;
  for (const auto& call : runner->calls()) calls.push_back(call.args);
  // Five requests make four runs: one listing, then one decryption for each of the three files.
  EXPECT_EQ(calls, (std::vector<Flags>{{"plugin", "list"},
                                       {"secrets", "decrypt", secret},
                                       {"secrets", "decrypt", other},
                                       {"secrets", "decrypt", bad}}));
  EXPECT_EQ(log.text().find("from "), std::string::npos) << "clear text shown";
}

// The plug-ins are listed once a run, whoever asks first; a listing that
// failed says so wherever a decryption needed it.
TEST_F(DecryptSecretTest, AFailedPluginListIsAskedOnceAndNamed) {
  auto runner = std::make_shared<FakeRunner>([](const Call&) {
    return Output{"", errors::fail("exec: \"helm\": executable file not found in $PATH")};
  });
  auto helm = testing::helmOn(runner, nullptr, 3);
  ASSERT_FALSE(helm->pluginList());  // the diff engine's check, say
  // The first round meets the remembered listing failure and puts the prefix before it; the second
  // gets the decryption's own stored failure. Neither runs Helm, so the count stays at the one
  // call made above.
  for (int i = 0; i < 2; ++i) {
    auto r = decryptSecret(*helm, *host::machineFiles(), "", secret);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "cannot list Helm's plug-ins: exec: \"helm\": executable file not found in $PATH");
  }
  EXPECT_EQ(runner->calls().size(), 1u);
}

TEST_F(DecryptSecretTest, FailuresLeaveNoTemporaryFile) {
  // decKept tells whether something named FILE.dec is still there after the call; msg is the exact
  // error the caller gets.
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
         // The plug-in reports success here, so the error comes from reading the copy. The guard
         // unlinks and does not remove a directory, which makes this the one case with decKept
         // true.
         return Output{};
       },
       "read " + secret + ".dec: is a directory", true},
  };
  for (const auto& c : cases) {
    LogCapture log(Level::Info, work);
    // No version is given and the run takes Helm 2's form: with a plug-in listing first, the
    // failing cases would carry the prefix "cannot list Helm's plug-ins".
    auto helm = testing::helmOn(std::make_shared<FakeRunner>(c.respond), log.logger);
    auto r = decryptSecret(*helm, *host::machineFiles(), "", secret);
    ASSERT_FALSE(r) << c.label;
    EXPECT_EQ(r.error().message(), c.msg) << c.label;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.label;
    EXPECT_EQ(fs::pathExists(secret + ".dec"), c.decKept) << c.label;
    // Clears the directory that a case may leave, so that the next one starts without a copy; it
    // must also succeed when there is nothing to remove.
    ASSERT_TRUE(fs::removeAll(secret + ".dec"));
  }
}

// The clear text never goes through the temporary directory: one that is
// unusable does not matter.
TEST_F(DecryptSecretTest, TheTemporaryDirectoryIsNotUsed) {
  ::setenv("TMPDIR", secret.c_str(), 1);  // a regular file: no temporary file can be made in it
  LogCapture log(Level::Info, work);
  // The plug-in's copy still goes beside the secret in work, so only the step from that copy to
  // the private file could have needed TMPDIR.
  auto helm = testing::helmOn(std::make_shared<FakeRunner>(writesDec("k: v\n")), log.logger);
  auto r = decryptSecret(*helm, *host::machineFiles(), "", secret);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*fs::readFile(*r), "k: v\n");
  EXPECT_FALSE(fs::pathExists(secret + ".dec"));
}

// Two rules of decryptSecret meet here: its mutex lets one caller in at a time, and the memory
// gives the seven that come later the first one's path.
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
  // Sized before the threads start, so each worker writes its own element without a lock.
  std::vector<std::string> paths(kWorkers);
  {
    // The threads join when this scope ends, so the checks after it see finished results.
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
  EXPECT_EQ(runner->calls().size(), 1u) << "decrypted once, then shared";
  for (const auto& p : paths) EXPECT_EQ(p, paths[0]);
  EXPECT_EQ(*fs::readFile(paths[0]), "k: v\n");
}

}  // namespace
}  // namespace helmexec
