#include "helmexec/executor.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "helmexec/forms.h"
#include "helmexec/helm.h"
#include "helmexec/test_doubles.h"
#include "proc/exit_error.h"

namespace helmexec {
namespace {

using testing::Call;
using testing::FakeRunner;
using testing::helmOn;
using testing::LogCapture;

errors::Status exitStatus(int code) {
  return errors::fail(
      errors::WithKind<proc::ExitError>(fmt::format("exit status {}", code), code, false, 0));
}

// The announcement goes before the run; the extra options and the kube
// context close every argument list.
TEST(ProcessExecutor, RunsTheArgumentsAfterItsAnnouncement) {
  const ReleaseForm f{"web", "stable/nginx", "ns", {"--values", "/tmp/v"}};
  const struct {
    Invocation (*form)(const Dialect&, const ReleaseForm&);
    Flags args;
    std::string info;
  } cases[] = {
      {[](const Dialect& d, const ReleaseForm& r) { return upgradeForm(d, r, {}); },
       {"upgrade", "--install", "--reset-values", "web", "stable/nginx", "--namespace", "ns",
        "--values", "/tmp/v"},
       "Upgrading stable/nginx\n"},
      {[](const Dialect& d, const ReleaseForm& r) { return diffForm(d, r, {}); },
       {"diff", "upgrade", "--allow-unreleased", "web", "stable/nginx", "--namespace", "ns",
        "--values", "/tmp/v"},
       "Comparing web stable/nginx\n"},
      {templateForm,
       {"template", "stable/nginx", "--name", "web", "--namespace", "ns", "--values", "/tmp/v"},
       ""},
      {[](const Dialect& d, const ReleaseForm& r) { return statusForm(d, r.name, r.ns); },
       {"status", "web"},
       "Getting status web\n"},
  };
  for (bool decorated : {false, true}) {
    for (const auto& c : cases) {
      LogCapture log(Level::Info);
      auto runner = std::make_shared<FakeRunner>();
      auto helm = helmOn(runner, log.logger, 2, decorated ? "c1" : "");
      if (decorated) helm->setExtraArgs({"--tiller-namespace", "kube-system"});
      ASSERT_TRUE(helm->run(c.form(helm->dialect(), f)));
      Flags want = c.args;
      if (decorated)
        want.insert(want.end(), {"--tiller-namespace", "kube-system", "--kube-context", "c1"});
      EXPECT_EQ(runner->calls(), (std::vector<Call>{{"helm", want}})) << c.info;
      EXPECT_EQ(log.text(), c.info);
    }
  }
}

TEST(ProcessExecutor, WithoutALoggerRunsStillHappen) {
  auto runner = std::make_shared<FakeRunner>();
  auto helm = helmOn(runner, nullptr);
  ASSERT_TRUE(helm->run(updateRepoForm(helm->dialect())));
  ASSERT_TRUE(helm->run(statusForm(helm->dialect(), "web", "")));
  EXPECT_EQ(runner->calls().size(), 2u);
}

TEST(ProcessExecutor, TraceMasksThePasswordButHelmGetsIt) {
  LogCapture log(Level::Debug);
  auto runner = std::make_shared<FakeRunner>([](const Call&) { return Output{"added\n", {}}; });
  auto helm = helmOn(runner, log.logger, 2, "prod");
  helm->setExtraArgs({"--password=also-secret"});
  ASSERT_TRUE(
      helm->run(addRepoForm(helm->dialect(), "private", "https://charts", "", "", "me", "s3cr3t")));
  // Helm 2 has no other way to take it, nor an operator's --args: each is
  // warned of, once a run.
  const std::string warnings =
      "Helm 2 takes a repository password on its command line only: every user of this machine "
      "can read it in the process table while Helm runs (Helm 3 and 4 read it from standard "
      "input)\n"
      "an argument given with --args holds a secret: every user of this machine can read it in "
      "the process table while Helm runs\n";
  EXPECT_EQ(log.text(),
            warnings +
                "Adding repo private https://charts\n"
                "exec: helm repo add private https://charts --username me --password ******** "
                "--password=******** --kube-context prod\n"
                "added\n\n");
  EXPECT_EQ(runner->calls().at(0).args[7], "s3cr3t");
  // The password is registered: wherever else it shows up, the logs mask it.
  EXPECT_EQ(log.logger->secrets().redact("url?p=s3cr3t"), "url?p=********");
  const size_t logged = log.text().size();
  ASSERT_TRUE(
      helm->run(addRepoForm(helm->dialect(), "other", "https://more", "", "", "me", "s3cr3t")));
  EXPECT_EQ(log.text().find("Helm 2 takes", logged), std::string::npos) << log.text();
}

// What the tool itself puts on a command line is checked against the
// registry before the child starts: a secret there fails the run and starts
// nothing. The operator's own arguments, the values of naming options and
// short texts (ordinary words) pass.
TEST(ProcessExecutor, ASecretOnTheCommandLineStartsNoChild) {
  LogCapture log(Level::Info);
  auto runner = std::make_shared<FakeRunner>();
  auto helm = helmOn(runner, log.logger, 3);
  log.logger->secrets().add("hunter2-long");
  log.logger->secrets().add("prod");
  Invocation leak =
      invocationOf(Purpose::Upgrade, {"upgrade", "web", "./c", "--set", "pw=hunter2-long"}, "web");
  auto st = helm->run(leak);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "a secret would reach Helm's command line, which every user of this machine can read: "
            "argument 5 of \"helm upgrade web ./c --set pw=********\" holds one; Helm was not "
            "started");
  EXPECT_TRUE(runner->calls().empty());

  const std::vector<Flags> pass = {
      {"upgrade", "web", "./c", "--namespace", "hunter2-long", "--set", "env=prod"},
      {"upgrade", "hunter2-long", "./c", "--values", "/tmp/hunter2-long/v.yaml"},
      {"upgrade", "web", "./c", "--set-file", "a=/srv/hunter2-long.txt", "--dry-run"},
  };
  for (const auto& args : pass) {
    Invocation inv = invocationOf(Purpose::Upgrade, args, "hunter2-long");
    EXPECT_TRUE(helm->run(inv)) << args[4];
  }
  Invocation asked = invocationOf(
      Purpose::Upgrade, {"upgrade", "web", "https://u:hunter2-long@host/c.tgz", "--x=hunter2-long"},
      "web");
  asked.exposed = {{"https://u:hunter2-long@host/c.tgz", Exposure::UrlCredentials},
                   {"--x=hunter2-long", Exposure::OperatorArgs}};
  ASSERT_TRUE(helm->run(asked));
  ASSERT_TRUE(helm->run(asked));
  EXPECT_EQ(runner->calls().size(), pass.size() + 2);
  EXPECT_EQ(log.text(),
            "a chart or repository location holds credentials: every user of this machine can "
            "read them in the process table while Helm runs\n"
            "an argument given with --args holds a secret: every user of this machine can read it "
            "in the process table while Helm runs\n")
      << "each kind once a run, and none for the runs that pass without a secret";
}

// A password for --password-stdin reaches Helm's standard input and no line
// of the log; the real runner closes standard input after it.
TEST(ProcessExecutor, InputGoesToStandardInputOnly) {
  LogCapture log(Level::Debug);
  auto runner = std::make_shared<FakeRunner>();
  auto helm = helmOn(runner, log.logger, 3);
  Invocation inv{.purpose = Purpose::AddRepo, .args = {"repo", "add", "--password-stdin"}};
  inv.input = "s3cr3t";
  ASSERT_TRUE(helm->run(inv));
  EXPECT_EQ(runner->calls(), (std::vector<Call>{{"helm", inv.args, "s3cr3t"}}));
  EXPECT_EQ(log.text().find("s3cr3t"), std::string::npos) << log.text();

  auto got = ShellRunner().ExecuteWithInput("sh", {"-c", "cat; echo end"}, "s3cr3t\n");
  ASSERT_TRUE(got.status);
  EXPECT_EQ(got.out, "s3cr3t\nend\n");
}

TEST(ProcessExecutor, MaskedCommand) {
  Secrets secrets;
  secrets.add("hunter2");
  const struct {
    Flags args;
    std::vector<std::string> shown;
  } cases[] = {
      {{"status", "web"}, {"h", "status", "web"}},
      {{"--password"}, {"h", "--password"}},  // nothing follows: nothing to mask
      {{"--password", "--password", "x"}, {"h", "--password", "********", "********"}},
      {{"--set", "a=hunter2"}, {"h", "--set", "a=********"}},
  };
  for (const auto& c : cases) EXPECT_EQ(maskedCommand(secrets, "h", c.args), c.shown);
}

TEST(ProcessExecutor, ShowsOutputVerbatimOnceTheRunEnds) {
  const struct {
    Level threshold;
    std::string out, shown;
  } cases[] = {
      {Level::Info, "", "Getting status web\n"},  // no empty line for no output
      {Level::Info, "100% done %s %d",
       "Getting status web\n100% done %s %d\n"},  // an argument, never a format
      {Level::Info, "deployed\n", "Getting status web\ndeployed\n\n"},
      {Level::Warn, "deployed\n", ""},  // quiet hides Helm's output
  };
  for (const auto& c : cases) {
    LogCapture log(c.threshold);
    auto runner = std::make_shared<FakeRunner>([&](const Call&) { return Output{c.out, {}}; });
    auto helm = helmOn(runner, log.logger);
    ASSERT_TRUE(helm->run(statusForm(helm->dialect(), "web", "")));
    EXPECT_EQ(log.text(), c.shown);
  }
}

TEST(ProcessExecutor, FailuresPassThroughUnchangedAfterTheOutput) {
  LogCapture log(Level::Info);
  auto runner = std::make_shared<FakeRunner>([](const Call& c) {
    if (c.args[0] == "status") return Output{"Error: release: \"web\" not found\n", exitStatus(1)};
    return Output{"", errors::fail("exec: \"helm\": executable file not found in $PATH")};
  });
  auto helm = helmOn(runner, log.logger, 3);
  auto st = helm->run(statusForm(helm->dialect(), "web", ""));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "exit status 1");
  EXPECT_EQ(proc::exitCodeOf(st.error()), 1);
  auto start = helm->run(lintForm(helm->dialect(), {"", "x", "", {}}));
  ASSERT_FALSE(start);
  EXPECT_EQ(start.error().message(), "exec: \"helm\": executable file not found in $PATH");
  EXPECT_EQ(log.text(), "Getting status web\nError: release: \"web\" not found\n\nLinting x\n");
}

TEST(ProcessExecutor, RunsItsOwnProgramOwnerOnlyWhenTheChildWritesSecrets) {
  struct Probe : FakeRunner {
    Output ExecuteOwnerOnly(const std::string& command,
                            const std::vector<std::string>& args) override {
      ++ownerOnly;
      return Execute(command, args);
    }
    int ownerOnly = 0;
  };
  auto runner = std::make_shared<Probe>();
  auto helm = helmOn(runner, nullptr, 3, "", "/opt/helm3");
  ASSERT_TRUE(helm->run(updateRepoForm(helm->dialect())));
  ASSERT_TRUE(helm->run(decryptForm(helm->dialect(), "", "/s.yaml")));
  EXPECT_EQ(runner->calls(), (std::vector<Call>{{"/opt/helm3", {"repo", "update"}},
                                                {"/opt/helm3", {"secrets", "dec", "/s.yaml"}}}));
  EXPECT_EQ(runner->ownerOnly, 1);
}

// A decryption's clear text comes on standard output: read apart, never
// shown; what the plug-in says on standard error is shown.
TEST(ProcessExecutor, StandardOutputApartIsReadNotShown) {
  LogCapture log(Level::Info);
  auto helm = helmOn(std::make_shared<ShellRunner>(), log.logger, 3, "", "sh");
  Invocation inv{Purpose::Decrypt, {"-c", "echo token: s3cret; echo decrypting >&2"}};
  inv.stdoutApart = true;
  auto outcome = helm->executor().run(inv);
  ASSERT_TRUE(outcome.status) << outcome.status.error().message();
  EXPECT_EQ(outcome.out, "token: s3cret\n");
  EXPECT_EQ(outcome.err, "decrypting\n");
  EXPECT_EQ(log.text(), "decrypting\n\n");
}

// A release's cluster reaches Helm's environment (and so its plug-ins')
// however the run is made, in the runner's own directory; other runs
// inherit the tool's environment alone.
TEST(ProcessExecutor, InvocationEnvironmentReachesTheChildOnly) {
  auto dir = std::make_shared<ShellRunner>("/");
  auto helm = helmOn(dir, nullptr, 3, "", "sh");
  const std::string script = "pwd; echo \"${HELM_KUBECONTEXT-unset} ${KUBECONFIG-unset}\"";
  for (auto how : {0, 1, 2, 3}) {
    Invocation inv{Purpose::Status, {"-c", script}};
    inv.env = {"HELM_KUBECONTEXT=east", "KUBECONFIG=/k/east"};
    inv.readsOutput = how == 1;
    inv.writesSecrets = how == 2;
    if (how == 3) inv.bounds = Bounds{std::chrono::seconds(30), 1 << 16};
    auto outcome = helm->executor().run(inv);
    ASSERT_TRUE(outcome.status) << outcome.status.error().message();
    EXPECT_EQ(outcome.out, "/\neast /k/east\n") << how;
  }
  ::unsetenv("HELM_KUBECONTEXT");
  ::unsetenv("KUBECONFIG");
  auto plain = helm->executor().run(Invocation{Purpose::Status, {"-c", script}});
  EXPECT_EQ(plain.out, "/\nunset unset\n");
  EXPECT_TRUE(dir->Env.empty()) << "the state's runner keeps no release's cluster";
}

TEST(ProcessExecutor, RealRunnerStartErrorIsReturnedNotACrash) {
  LogCapture log(Level::Info);
  auto helm = helmOn(std::make_shared<ShellRunner>(), log.logger, 2, "", "quaydeck-no-such-helm");
  auto st = helm->run(statusForm(helm->dialect(), "web", ""));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "exec: \"quaydeck-no-such-helm\": executable file not found in $PATH");
  EXPECT_EQ(log.text(), "Getting status web\n");
}

TEST(ProcessExecutor, Helm2FormsRejectedGetAHintAndKeepTheExitStatus) {
  for (int version : {2, 3}) {
    auto runner = std::make_shared<FakeRunner>([&](const Call&) {
      return Output{"Error: unknown flag: --purge\n", exitStatus(1)};
    });
    auto helm = helmOn(runner, nullptr, version);
    auto st = helm->run(deleteForm(helm->dialect(), "web", "", true));
    ASSERT_FALSE(st);
    EXPECT_EQ(
        st.error().message(),
        version == 2
            ? "exit status 1\nthis Helm rejects Helm 2 command forms; run with --helm-version auto"
            : "exit status 1");
    EXPECT_EQ(proc::exitCodeOf(st.error()), 1);
  }
}

// The one place the report watches: every run, before and after, with the
// command line as the logs show it.
TEST(ProcessExecutor, TheObserverSeesEveryRun) {
  struct Seen : Observer {
    std::vector<std::string> events;
    std::chrono::steady_clock::time_point started(const Invocation& inv) override {
      events.push_back("start " + inv.release);
      return {};
    }
    void finished(const Invocation& inv, const std::vector<std::string>& shown, const Outcome& o,
                  std::chrono::steady_clock::time_point) override {
      events.push_back(fmt::format("end {} [{}] {} {}", inv.release, fmt::join(shown, " "),
                                   exitStatusOf(o.status), o.out));
    }
  };
  auto seen = std::make_shared<Seen>();
  auto runner = std::make_shared<FakeRunner>([](const Call& c) {
    return c.args[0] == "status" ? Output{"gone", exitStatus(1)} : Output{"ok", {}};
  });
  auto helm = helmOn(runner, nullptr, 3, "", "helm", seen);
  (void)helm->run(statusForm(helm->dialect(), "web", "prod", true));
  (void)helm->run(addRepoForm(helm->dialect(), "r", "u", "", "", "me", "pw"));
  EXPECT_EQ(seen->events, (std::vector<std::string>{
                              "start web",
                              "end web [helm status web --namespace prod] 1 gone",
                              "start ",
                              "end  [helm repo add r u --username me --password-stdin] 0 ok",
                          }));
}

TEST(Helm, DroppedOptionsAreWarnedOfOncePerRun) {
  LogCapture log(Level::Warn);
  auto versions = std::make_shared<HelmVersions>(4);
  auto exec = std::make_shared<ProcessExecutor>("helm", log.logger, std::make_shared<FakeRunner>());
  UpgradeSettings s;
  s.recreatePods = true;
  for (int file = 0; file < 2; ++file) {
    Helm helm(exec, Dialect{4, {}, ""}, versions, log.logger);
    ASSERT_TRUE(helm.run(upgradeForm(helm.dialect(), {"a", "c", "", {}}, s)));
    ASSERT_TRUE(helm.run(upgradeForm(helm.dialect(), {"b", "c", "", {}}, s)));
  }
  EXPECT_EQ(log.text(), "--recreate-pods is dropped: Helm 4 has no such option of helm upgrade\n");
}

TEST(Helm, AutoAsksEachProgramOnceForAllStateFilesOfARun) {
  auto runner = std::make_shared<FakeRunner>([](const Call& c) {
    if (c.args.at(0) == "version")
      return Output{c.command == "/opt/helm4" ? "v4.1.4+g05fa379\n" : "v3.17.3\n", {}};
    return Output{};
  });
  auto versions = std::make_shared<HelmVersions>(kAskHelm);
  for (int i = 0; i < 2; ++i) {
    for (std::string bin : {"helm", "/opt/helm4"}) {
      auto exec = std::make_shared<ProcessExecutor>(bin, nullptr, runner);
      auto helm = openHelm(exec, bin, versions, "", nullptr);
      ASSERT_TRUE(helm) << helm.error().message();
      ASSERT_TRUE((*helm)->run(fetchForm((*helm)->dialect(), "", "r/c", "", "/d")));
    }
  }
  const Flags pull{"pull", "r/c", "--untar", "--untardir", "/d"},
      probe{"version", "--short", "--client"};
  EXPECT_EQ(runner->calls(), (std::vector<Call>{{"helm", probe},
                                                {"helm", pull},
                                                {"/opt/helm4", probe},
                                                {"/opt/helm4", pull},
                                                {"helm", pull},
                                                {"/opt/helm4", pull}}));
}

// A runner that keeps standard error apart, as the real one does for readers.
class SeparateRunner : public FakeRunner {
 public:
  using FakeRunner::FakeRunner;
  Output ExecuteStdoutApart(const std::string& command,
                            const std::vector<std::string>& args) override {
    Output o = Execute(command, args);
    o.err = o.status ? "WARNING: group-readable kubeconfig\n" : o.out;
    o.out = o.status ? o.out : "";
    return o;
  }
};

// What the built-in diff reads: standard output apart and unshown, warnings
// shown, a failure carrying Helm's message with its exit status.
TEST(ProcessExecutor, ReadersKeepStandardErrorApart) {
  const struct {
    std::string label;
    std::function<Invocation(const Dialect&)> form;
    Flags args;
  } cases[] = {
      {"get manifest",
       [](const Dialect& d) { return manifestForm(d, "web", "prod"); },
       {"get", "manifest", "web", "--namespace", "prod", "--wait", "--kube-context", "kc"}},
      {"dry-run",
       [](const Dialect& d) {
         return dryRunUpgradeForm(d, {"web", "/c/web", "", {}}, {});
       },
       {"upgrade", "--install", "--reset-values", "web", "/c/web", "--dry-run=server", "--output",
        "json", "--wait", "--kube-context", "kc"}},
  };
  for (const auto& c : cases) {
    for (bool fails : {false, true}) {
      LogCapture log(Level::Info);
      auto runner = std::make_shared<SeparateRunner>([&](const Call&) {
        return fails ? Output{"Error: UPGRADE FAILED: boom\n", exitStatus(1)}
                     : Output{"the output\n", {}};
      });
      auto helm = helmOn(runner, log.logger, 3, "kc");
      helm->setExtraArgs({"--wait"});
      auto got = helm->read(c.form(helm->dialect()));
      ASSERT_EQ(runner->calls().size(), 1u) << c.label;
      EXPECT_EQ(runner->calls()[0].args, c.args) << c.label;
      if (!fails) {
        ASSERT_TRUE(got) << c.label;
        EXPECT_EQ(*got, "the output\n") << c.label;
        EXPECT_EQ(log.text().find("the output"), std::string::npos) << c.label;
        EXPECT_NE(log.text().find("WARNING: group-readable"), std::string::npos) << c.label;
      } else {
        ASSERT_FALSE(got) << c.label;
        EXPECT_EQ(got.error().message(), "Error: UPGRADE FAILED: boom") << c.label;
        EXPECT_EQ(proc::exitCodeOf(got.error()), 1) << c.label;
      }
    }
  }
}

TEST(ProcessExecutor, DiffWithoutThePluginSaysSoAndKeepsTheExitStatus) {
  for (const char* out : {"Error: unknown command \"diff\" for \"helm\"\n", "Error: boom\n"}) {
    auto runner = std::make_shared<FakeRunner>([&](const Call&) {
      return Output{out, exitStatus(1)};
    });
    auto helm = helmOn(runner, nullptr, 3);
    auto st = helm->run(diffForm(helm->dialect(), {"web", "/c/web", "", {}}, {}));
    ASSERT_FALSE(st);
    const bool missing = std::string_view(out).find("unknown command") != std::string_view::npos;
    EXPECT_EQ(st.error().message(),
              missing ? "exit status 1\nthe diff plug-in is not installed: install it, or use "
                        "--diff-engine builtin, which compares without it (Helm 3.13 or later)"
                      : "exit status 1");
    EXPECT_EQ(proc::exitCodeOf(st.error()), 1);
  }
}

}  // namespace
}  // namespace helmexec
