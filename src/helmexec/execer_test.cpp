/*
 * Checks the Helm commands an executor issues by replacing the child process with a recording
 * runner, then comparing the recorded calls and the captured log with literal expectations. Tables
 * pair an operation, held as a callable on Interface, with the argument list it must produce, so
 * one loop can replay them under several settings or Helm versions. Where no HelmVersions is
 * passed, the expected lists are the Helm 2 forms. The log threshold decides what a comparison
 * sees: Info leaves out the exec trace, Debug includes it, and Warn leaves just the warnings. One
 * test starts a real process lookup instead of using the recorder.
 */
#include "helmexec/execer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "helmexec/test_doubles.h"
#include "proc/exit_error.h"

namespace helmexec {
namespace {

using testing::Call;
using testing::FakeRunner;
using testing::LogCapture;

// One operation with what it must produce. args leaves out the program name, the extra arguments
// and the kube context, so a test can add those itself and use the same row with and without them.
struct OpCase {
  std::string label;
  std::function<errors::Status(Interface&)> op;
  Flags args;
  std::string info;  // the line logged before the run; empty for none
};

// Built anew on each call. The lambdas capture f by copy because f is gone once the function
// returns, while the callables live on in the returned rows.
std::vector<OpCase> operationTable() {
  const Flags f{"--namespace", "ns", "--values", "/tmp/v"};
  return {
      {"AddRepo",
       [](Interface& h) { return h.AddRepo("stable", "https://x", "", "", "", ""); },
       {"repo", "add", "stable", "https://x"},
       "Adding repo stable https://x"},
      {"UpdateRepo",
       [](Interface& h) { return h.UpdateRepo(); },
       {"repo", "update"},
       "Updating repo"},
      {"UpdateDeps",
       [](Interface& h) { return h.UpdateDeps("./app"); },
       {"dependency", "update", "./app"},
       "Updating dependency ./app"},
      {"BuildDeps",
       [](Interface& h) { return h.BuildDeps("./app"); },
       {"dependency", "build", "./app"},
       "Building dependency ./app"},
      {"SyncRelease",
       [f](Interface& h) { return h.SyncRelease("web", "stable/nginx", f); },
       {"upgrade", "--install", "--reset-values", "web", "stable/nginx", "--namespace", "ns",
        "--values", "/tmp/v"},
       "Upgrading stable/nginx"},
      {"SyncRelease without flags",
       [](Interface& h) { return h.SyncRelease("web", "stable/nginx", {}); },
       {"upgrade", "--install", "--reset-values", "web", "stable/nginx"},
       "Upgrading stable/nginx"},
      {"ReleaseStatus",
       [](Interface& h) { return h.ReleaseStatus("web", "ns"); },
       {"status", "web"},
       "Getting status web"},
      {"TemplateRelease",
       [f](Interface& h) { return h.TemplateRelease("web", "/c/app", f); },
       {"template", "/c/app", "--namespace", "ns", "--values", "/tmp/v"},
       ""},
      {"DiffRelease",
       [f](Interface& h) { return h.DiffRelease("web", "stable/nginx", f); },
       {"diff", "upgrade", "--allow-unreleased", "web", "stable/nginx", "--namespace", "ns",
        "--values", "/tmp/v"},
       "Comparing web stable/nginx"},
      {"Lint",
       [f](Interface& h) { return h.Lint("/c/app", f); },
       {"lint", "/c/app", "--namespace", "ns", "--values", "/tmp/v"},
       "Linting /c/app"},
      {"Fetch",
       [](Interface& h) {
         // The flags must come out behind the chart in the order given here; the executor neither
         // sorts nor interprets them.
         return h.Fetch("stable/nginx", {"--version", "1.2.3", "--untar", "--untardir", "/d"});
       },
       {"fetch", "stable/nginx", "--version", "1.2.3", "--untar", "--untardir", "/d"},
       "Fetching stable/nginx"},
      {"DeleteRelease",
       [](Interface& h) { return h.DeleteRelease("web", "ns", {"--purge"}); },
       {"delete", "web", "--purge"},
       "Deleting web"},
      {"TestRelease",
       [](Interface& h) {
         // The namespace "ns" is absent from the expected list below: the Helm 2 form of test has
         // no place for it, and it becomes a --namespace flag just from Helm 3 on.
         return h.TestRelease("web", "ns", {"--cleanup", "--timeout", "300"});
       },
       {"test", "web", "--cleanup", "--timeout", "300"},
       "Testing web"},
  };
}

// Each row runs twice, bare and decorated. Decoration must leave the announcement as it was and
// change nothing but the tail of the argument list.
TEST(Execer, ArgumentListsAndInfoMessages) {
  for (bool decorated : {false, true}) {
    for (const auto& c : operationTable()) {
      LogCapture log(Level::Info);
      auto runner = std::make_shared<FakeRunner>();
      // An empty kube context means that no --kube-context option is added, which the undecorated
      // pass relies on.
      auto helm = NewWithRunner(log.logger, decorated ? "c1" : "", runner);
      if (decorated) helm->SetExtraArgs({"--tiller-namespace", "kube-system"});
      ASSERT_TRUE(c.op(*helm)) << c.label;
      Flags want = c.args;
      // The order is part of the check: the operation's own arguments, then the extra ones, then
      // the context. ReleaseStatus therefore gives status web --tiller-namespace kube-system
      // --kube-context c1.
      if (decorated)
        want.insert(want.end(), {"--tiller-namespace", "kube-system", "--kube-context", "c1"});
      EXPECT_EQ(runner->calls(), (std::vector<Call>{{"helm", want}})) << c.label;
      // The comparison covers the whole log, so an unexpected extra line fails too. The runner
      // hands back no output here, which leaves the announcement alone, or nothing for
      // TemplateRelease.
      EXPECT_EQ(log.text(), c.info.empty() ? "" : c.info + "\n") << c.label;
    }
  }
}

// A null logger must silence messages without stopping the run; the call count shows that each
// operation still reached the runner.
TEST(Execer, WithoutALoggerOperationsStillRun) {
  auto runner = std::make_shared<FakeRunner>();
  auto helm = NewWithRunner(nullptr, "", runner);
  for (const auto& c : operationTable()) ASSERT_TRUE(c.op(*helm)) << c.label;
  EXPECT_EQ(runner->calls().size(), operationTable().size());
}

// A certificate needs its key and a user name needs its password: half a pair is dropped silently
// rather than passed on or rejected. With cert "c.pem" and no key the list ends at the URL.
TEST(Execer, AddRepoKeepsOnlyWholePairs) {
  const struct {
    std::string cert, key, user, pass;
    Flags tail;
  } cases[] = {
      {"c.pem", "", "", "", {}},
      {"", "k.pem", "", "", {}},
      {"", "", "me", "", {}},
      {"", "", "", "pw", {}},
      {"c.pem", "k.pem", "", "", {"--cert-file", "c.pem", "--key-file", "k.pem"}},
      {"", "", "me", "pw", {"--username", "me", "--password", "pw"}},
      {"c.pem",
       "k.pem",
       "me",
       "pw",
       {"--cert-file", "c.pem", "--key-file", "k.pem", "--username", "me", "--password", "pw"}},
  };
  for (const auto& c : cases) {
    LogCapture log(Level::Info);
    auto runner = std::make_shared<FakeRunner>();
    ASSERT_TRUE(
        NewWithRunner(log.logger, "", runner)->AddRepo("r", "u", c.cert, c.key, c.user, c.pass));
    Flags want{"repo", "add", "r", "u"};
    // When both pairs are whole, the certificate pair goes before the credentials, as the last row
    // of the table has it.
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(runner->calls().at(0).args, want);
  }
}

// Masking applies to the log text alone. Both spellings are covered: the value in a word of its
// own, from AddRepo, and the glued --password=VALUE, from the extra arguments.
TEST(Execer, TraceMasksThePasswordButHelmGetsIt) {
  LogCapture log(Level::Debug);
  auto runner = std::make_shared<FakeRunner>([](const Call&) { return Output{"added\n", {}}; });
  auto helm = NewWithRunner(log.logger, "prod", runner);
  helm->SetExtraArgs({"--password=also-secret"});
  ASSERT_TRUE(helm->AddRepo("private", "https://charts", "", "", "me", "s3cr3t"));
  // The sequence matters as well: announcement, trace, then output. "added\n" ends in two newlines
  // because the logger closes a message with its own newline even when the output already has one.
  EXPECT_EQ(log.text(),
            "Adding repo private https://charts\n"
            "exec: helm repo add private https://charts --username me --password ******** "
            "--password=******** --kube-context prod\n"
            "added\n\n");
  // Index 7 is the word after --password: repo, add, the name and the URL take 0 to 3, --username
  // and its value 4 and 5, --password 6.
  EXPECT_EQ(runner->calls().at(0).args[7], "s3cr3t");
}

TEST(Execer, MaskedCommandLine) {
  EXPECT_EQ(maskedCommandLine("helm", {"status", "web"}), "helm status web");
  EXPECT_EQ(maskedCommandLine("helm", {"--password"}), "helm --password")
      << "nothing follows: nothing to mask";
  // The second --password is masked as the value of the first, yet it still counts as an option,
  // so x is masked too. Masking too much is the accepted outcome; showing x would not be.
  EXPECT_EQ(maskedCommandLine("h", {"--password", "--password", "x"}),
            "h --password ******** ********");
}

// The announcement and Helm's output share the info level, so a Warn threshold leaves the log
// empty although the run itself succeeds.
TEST(Execer, WriteShowsOutputVerbatimOnceTheRunEnds) {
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
    ASSERT_TRUE(NewWithRunner(log.logger, "", runner)->ReleaseStatus("web", ""));
    EXPECT_EQ(log.text(), c.shown);
  }
}

// Two kinds of failure: Helm ran and exited with 1 after printing a message, and the program could
// not be started at all. The second has no output, so the log shows just its announcement.
TEST(Execer, FailuresPassThroughUnchangedAfterTheOutput) {
  LogCapture log(Level::Info);
  auto runner = std::make_shared<FakeRunner>([](const Call& c) {
    if (c.args[0] == "status")
      return Output{"Error: release: \"web\" not found\n",
                    errors::fail(errors::WithKind<proc::ExitError>("exit status 1", 1, false, 0))};
    return Output{"", errors::fail("exec: \"helm\": executable file not found in $PATH")};
  });
  auto helm = NewWithRunner(log.logger, "", runner);
  auto st = helm->ReleaseStatus("web", "");
  // Ends the test here if the run succeeded, before error() is read from a status that holds none.
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "exit status 1");
  // The exit status travels in the error's kind, not in its text, so it has to survive the way
  // back through the executor.
  EXPECT_EQ(proc::exitCodeOf(st.error()), 1);
  auto start = helm->Lint("x", {});
  ASSERT_FALSE(start);
  EXPECT_EQ(start.error().message(), "exec: \"helm\": executable file not found in $PATH");
  EXPECT_EQ(log.text(), "Getting status web\nError: release: \"web\" not found\n\nLinting x\n");
}

// The second SetExtraArgs call discards "--a" instead of adding to it, and an empty list clears
// the arguments. The binary is independent of both and stays set.
TEST(Execer, SettersReplace) {
  LogCapture log(Level::Info);
  auto runner = std::make_shared<FakeRunner>();
  auto helm = NewWithRunner(log.logger, "", runner);
  helm->SetExtraArgs({"--a"});
  helm->SetExtraArgs({"--b", "1"});
  helm->SetHelmBinary("/opt/helm3");
  ASSERT_TRUE(helm->UpdateRepo());
  helm->SetExtraArgs({});
  ASSERT_TRUE(helm->UpdateRepo());
  EXPECT_EQ(runner->calls(), (std::vector<Call>{{"/opt/helm3", {"repo", "update", "--b", "1"}},
                                                {"/opt/helm3", {"repo", "update"}}}));
}

// Uses the real runner, so the name must not exist in PATH on the machine running the test. The
// announcement is logged before the start is tried, hence its presence in the log.
TEST(Execer, RealRunnerStartErrorIsReturnedNotACrash) {
  LogCapture log(Level::Info);
  auto helm = New(log.logger, "");
  helm->SetHelmBinary("quaydeck-no-such-helm");
  auto st = helm->ReleaseStatus("web", "");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "exec: \"quaydeck-no-such-helm\": executable file not found in $PATH");
  EXPECT_EQ(log.text(), "Getting status web\n");
}

// The forms of every operation for each version, one row per operation.
TEST(Execer, CommandFormsPerHelmVersion) {
  const Flags v{"--values", "/tmp/v"};
  const struct {
    std::string label;
    std::function<errors::Status(Interface&)> op;
    Flags helm2, helm3, helm4;
  } cases[] = {
      {"status",
       [](Interface& h) { return h.ReleaseStatus("web", "prod"); },
       {"status", "web"},
       {"status", "web", "--namespace", "prod"},
       {"status", "web", "--namespace", "prod"}},
      {"status in Helm's current namespace",
       [](Interface& h) { return h.ReleaseStatus("web", ""); },
       {"status", "web"},
       {"status", "web"},
       {"status", "web"}},
      {"delete",
       [](Interface& h) { return h.DeleteRelease("web", "prod", {"--keep-history"}); },
       {"delete", "web", "--keep-history"},
       {"uninstall", "web", "--keep-history", "--namespace", "prod"},
       {"uninstall", "web", "--keep-history", "--namespace", "prod"}},
      {"test",
       [](Interface& h) {
         // From Helm 3 on, the namespace is appended behind the caller's flags, not placed next to
         // the release name.
         return h.TestRelease("web", "prod", {"--timeout", "300s"});
       },
       {"test", "web", "--timeout", "300s"},
       {"test", "web", "--timeout", "300s", "--namespace", "prod"},
       {"test", "web", "--timeout", "300s", "--namespace", "prod"}},
      {"template",
       [v](Interface& h) { return h.TemplateRelease("web", "/c/app", v); },
       {"template", "/c/app", "--values", "/tmp/v"},
       {"template", "web", "/c/app", "--values", "/tmp/v"},
       {"template", "web", "/c/app", "--values", "/tmp/v"}},
      {"template without a name",
       [v](Interface& h) { return h.TemplateRelease("", "/c/app", v); },
       {"template", "/c/app", "--values", "/tmp/v"},
       {"template", "/c/app", "--values", "/tmp/v"},
       {"template", "/c/app", "--values", "/tmp/v"}},
      {"fetch",
       [](Interface& h) {
         // Just the verb differs between versions, fetch for Helm 2 and pull afterwards; the flags
         // stay as they are.
         return h.Fetch("stable/app", {"--untar", "--untardir", "/d"});
       },
       {"fetch", "stable/app", "--untar", "--untardir", "/d"},
       {"pull", "stable/app", "--untar", "--untardir", "/d"},
       {"pull", "stable/app", "--untar", "--untardir", "/d"}},
      {"upgrade",
       [v](Interface& h) { return h.SyncRelease("web", "/c/app", v); },
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--values", "/tmp/v"},
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--values", "/tmp/v"},
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--values", "/tmp/v"}},
      {"diff",
       [v](Interface& h) { return h.DiffRelease("web", "/c/app", v); },
       {"diff", "upgrade", "--allow-unreleased", "web", "/c/app", "--values", "/tmp/v"},
       {"diff", "upgrade", "--allow-unreleased", "web", "/c/app", "--values", "/tmp/v"},
       {"diff", "upgrade", "--allow-unreleased", "web", "/c/app", "--values", "/tmp/v"}},
  };
  for (int version : {2, 3, 4}) {
    for (const auto& c : cases) {
      // Warn hides the announcements, so an empty log at the end means that choosing a form raised
      // no warning.
      LogCapture log(Level::Warn);
      auto runner = std::make_shared<FakeRunner>();
      // Given a number, the executor must not ask the program for its version: the expected call
      // list below has room for one call and no probe.
      auto helm = NewWithRunner(log.logger, "", runner, std::make_shared<HelmVersions>(version));
      ASSERT_TRUE(c.op(*helm)) << c.label;
      const Flags& want = version == 2 ? c.helm2 : version == 3 ? c.helm3 : c.helm4;
      EXPECT_EQ(runner->calls(), (std::vector<Call>{{"helm", want}})) << c.label << " " << version;
      EXPECT_EQ(log.text(), "") << c.label;
    }
  }
}

// From Helm 3 on the option disappears in both spellings, while the other extra arguments and the
// kube context stay. Two occurrences over two runs still give a single warning.
TEST(Execer, TillerOptionDroppedFromHelm3OnWithOneWarning) {
  for (int version : {2, 3, 4}) {
    LogCapture log(Level::Warn);
    auto runner = std::make_shared<FakeRunner>();
    auto helm = NewWithRunner(log.logger, "c1", runner, std::make_shared<HelmVersions>(version));
    // In the two-word spelling the value has to go along with the option; otherwise "tn" would
    // reach Helm as a stray argument. "--debug" sits between the two to show that neighbours are
    // kept.
    helm->SetExtraArgs({"--tiller-namespace=kube-system", "--debug", "--tiller-namespace", "tn"});
    ASSERT_TRUE(helm->UpdateRepo());
    ASSERT_TRUE(helm->Lint("/c", {}));
    Flags extra = version == 2 ? Flags{"--tiller-namespace=kube-system", "--debug",
                                       "--tiller-namespace", "tn"}
                               : Flags{"--debug"};
    Flags update{"repo", "update"}, lint{"lint", "/c"};
    // Completes both expected lists in place through pointers, with the context last as in the
    // other tests.
    for (Flags* f : {&update, &lint}) {
      f->insert(f->end(), extra.begin(), extra.end());
      f->insert(f->end(), {"--kube-context", "c1"});
    }
    EXPECT_EQ(runner->calls(), (std::vector<Call>{{"helm", update}, {"helm", lint}})) << version;
    EXPECT_EQ(log.text(),
              version == 2
                  ? ""
                  : fmt::format("--tiller-namespace is dropped: Helm {} has no Tiller\n", version));
  }
}

// The same rejection is answered for both versions. Helm 2 forms get the hint as a second line of
// the error message; for Helm 3 the message stays untouched, since its forms are not the cause.
TEST(Execer, Helm2FormsRejectedGetAHintAndKeepTheExitStatus) {
  const std::string rejected = "Error: unknown flag: --purge\n";
  for (int version : {2, 3}) {
    LogCapture log(Level::Info);
    auto runner = std::make_shared<FakeRunner>([&](const Call&) {
      return Output{rejected,
                    errors::fail(errors::WithKind<proc::ExitError>("exit status 1", 1, false, 0))};
    });
    auto helm = NewWithRunner(log.logger, "", runner, std::make_shared<HelmVersions>(version));
    auto st = helm->DeleteRelease("web", "", {"--purge"});
    ASSERT_FALSE(st);
    EXPECT_EQ(
        st.error().message(),
        version == 2
            ? "exit status 1\nthis Helm rejects Helm 2 command forms; run with --helm-version auto"
            : "exit status 1");
    // Adding the hint must keep the error's kind, or the exit status 1 would be lost to callers
    // that read it.
    EXPECT_EQ(proc::exitCodeOf(st.error()), 1);
  }
}

// The version is remembered per program, not per executor: switching the binary causes a new
// probe, while the second executor, sharing the same HelmVersions, causes none.
TEST(Execer, AutoAsksTheProgramOnceForAllExecutorsOfARun) {
  auto runner = std::make_shared<FakeRunner>([](const Call& c) {
    // Answers differ by program and in shape, one with a build suffix and one without; they must
    // be read as major versions 4 and 3.
    if (c.args.at(0) == "version")
      return Output{c.command == "/opt/helm4" ? "v4.1.4+g05fa379\n" : "v3.17.3\n", {}};
    return Output{};
  });
  auto versions = std::make_shared<HelmVersions>(kAskHelm);
  for (int i = 0; i < 2; ++i) {
    auto helm = NewWithRunner(nullptr, "", runner, versions);
    ASSERT_TRUE(helm->ReleaseStatus("web", "prod"));
    helm->SetHelmBinary("/opt/helm4");
    ASSERT_TRUE(helm->Fetch("r/c", {}));
  }
  const std::vector<std::string> probe{"version", "--short", "--client"};
  // Six calls in all: a probe ahead of the first use of each program, then the second round with
  // its two operations alone. The forms confirm the parsed versions, as --namespace and pull do
  // not occur for Helm 2.
  EXPECT_EQ(runner->calls(), (std::vector<Call>{{"helm", probe},
                                                {"helm", {"status", "web", "--namespace", "prod"}},
                                                {"/opt/helm4", probe},
                                                {"/opt/helm4", {"pull", "r/c"}},
                                                {"helm", {"status", "web", "--namespace", "prod"}},
                                                {"/opt/helm4", {"pull", "r/c"}}}));
}

}  // namespace
}  // namespace helmexec
