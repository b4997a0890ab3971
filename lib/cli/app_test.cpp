/*
 * Drives cli::App from argument list to result, using a small app that writes to a string stream
 * and records what its Before hook and its one action saw. Each test builds a Fixture, calls its
 * run() and compares the returned status, the captured output or the recorded values. Together the
 * cases pin down which options belong to which scope, and how far a run gets before it stops.
 */
#include "cli/app.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/context.h"

namespace {

// A two-command app that records what its actions saw.
struct Fixture {
  cli::App app;
  std::ostringstream out;
  std::vector<std::string> seen;
  int beforeCalls = 0;

  // The two lambdas set here capture this, so a Fixture must stay where it was built and not be
  // copied or moved.
  Fixture() {
    app.Name = "tool";
    app.Version = "v1.2.3";
    app.Writer = &out;
    app.Flags = {cli::StringFlag("file", "f", "load config from `FILE`"),
                 cli::StringSliceFlag("selector", "l", "labels"),
                 cli::BoolFlag("quiet", "q", "silence")};
    app.Before = [this](cli::Context& c) -> errors::Status {
      ++beforeCalls;
      // Gives the tests a way to make Before fail: pass "bad" as the global file option.
      if (c.GlobalString("file") == "bad") return errors::fail("before failed");
      return {};
    };
    cli::Command run;
    run.Name = "run";
    run.Usage = "run things";
    run.Flags = {cli::StringFlag("args", "", "pass args"), cli::IntFlag("timeout", "", "t", 300),
                 cli::BoolFlag("purge", "", "purge")};
    run.Action = [this](cli::Context& c) -> errors::Status {
      // The order matters, since ContextReadsGlobalAndCommandOptions compares the whole vector.
      // The file option is read by its short name here, and "undeclared" shows that an unknown
      // option reads as "" or 0.
      seen = {c.CommandName(),
              c.GlobalString("f"),
              c.String("args"),
              std::to_string(c.Int("timeout")),
              c.Bool("purge") ? "purge" : "-",
              std::to_string(c.GlobalStringSlice("selector").size()),
              std::to_string(c.Args().size()),
              c.String("undeclared"),
              std::to_string(c.Int("undeclared"))};
      if (c.String("args") == "exit") return errors::fail(cli::NewExitError("bye", 7));
      return {};
    };
    app.Commands = {run};
  }
  // Puts a program path in front because App::Run discards args[0]; without it the first real
  // argument would be lost.
  errors::Status run(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/tool");
    return app.Run(args);
  }
};

int exitCode(const errors::Status& st) {
  if (st) return 0;
  auto* e = errors::errorAs<cli::ExitError>(st.error());
  return e ? e->code : -100;  // -100: a usage error, not an exit error
}

TEST(AppTest, Dispatch) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string error;    // expected error text, when failing
    std::string outHead;  // expected start of the standard output
    int beforeCalls;
  };
  // The last column shows how far each run got: 0 when global parsing, help or version ended it, 1
  // once Before was called. So "-h" alone expects 0, but "run -h" expects 1.
  const std::vector<Case> cases = {
      {{}, 0, "", "NAME:\n   tool - \n", 1},
      {{"--version"}, 0, "", "tool version v1.2.3\n", 0},
      {{"-v", "run"}, 0, "", "tool version v1.2.3\n", 0},
      {{"-h"}, 0, "", "NAME:\n", 0},
      {{"--nope", "run"},
       -100,
       "flag provided but not defined: -nope",
       "Incorrect Usage.\n\nNAME:",
       0},
      {{"-f", "bad", "run"}, -100, "before failed", "before failed\n\nNAME:", 1},
      {{"walk"}, 3, "No help topic for 'walk'", "", 1},
      {{"run", "--file", "x"},
       -100,
       "flag provided but not defined: -file",
       "Incorrect Usage.\n\nNAME:\n   tool run - run things",
       1},
      {{"run", "-h"}, 0, "", "NAME:\n   tool run - run things\n", 1},
      {{"help", "run"}, 0, "", "NAME:\n   tool run - run things\n", 1},
      {{"h"}, 0, "", "NAME:\n   tool - \n", 1},
      {{"help", "walk"}, 3, "No help topic for 'walk'", "", 1},
      {{"run", "--args", "exit"}, 7, "bye", "", 1},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case, so that output and beforeCalls start from nothing.
    Fixture f;
    auto st = f.run(c.args);
    std::string label = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(exitCode(st), c.code) << label;
    EXPECT_EQ(st ? std::string() : st.error().message(), c.error) << label;
    // Compares only as many characters as outHead has, so an empty outHead accepts whatever was
    // printed.
    EXPECT_EQ(f.out.str().substr(0, c.outHead.size()), c.outHead) << label;
    EXPECT_EQ(f.beforeCalls, c.beforeCalls) << label;
  }
}

TEST(AppTest, ContextReadsGlobalAndCommandOptions) {
  // "-args" takes the next word as its value even though "--x" looks like an option. "extra" then
  // ends the options, so "--purge" counts as an argument: purge stays "-" and there are two
  // arguments. The 300 is the default timeout.
  Fixture g;
  ASSERT_TRUE(
      g.run({"-f", "s.yaml", "-l", "a=b", "-l", "c=d", "run", "-args", "--x", "extra", "--purge"}));
  EXPECT_EQ(g.seen,
            (std::vector<std::string>{"run", "s.yaml", "--x", "300", "-", "2", "2", "", "0"}));
}

// "-q" is declared globally, but after the command word only the command's own options are known.
TEST(AppTest, GlobalOptionAfterCommandIsUnknown) {
  Fixture f;
  auto st = f.run({"run", "-q"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "flag provided but not defined: -q");
}

}  // namespace
