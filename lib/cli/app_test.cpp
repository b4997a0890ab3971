/*
 * Runs whole command lines through App::Run on a small app and checks the error, the output, the
 * hook calls and the values its action saw. The fixture sends output to a string stream, and its
 * action stores what it reads from the context as strings in a fixed order, which the tests
 * compare whole or by index. Most cases use a new fixture, so nothing carries over between them.
 */
#include "cli/app.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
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

  // The hook and the action capture this, and the app writes to out by address, so a fixture must
  // stay where it was built.
  Fixture() {
    app.Name = "tool";
    app.Version = "v1.2.3";
    app.Writer = &out;
    app.Flags = {cli::StringFlag("file", "f", "load config from `FILE`"),
                 cli::StringSliceFlag("selector", "l", "labels"),
                 cli::BoolFlag("quiet", "q", "silence")};
    app.Before = [this](cli::Context& c) -> errors::Status {
      ++beforeCalls;
      // Lets a test make the hook fail, and shows whether the hook saw a global option.
      if (c.GlobalString("file") == "bad") return errors::fail("before failed");
      return {};
    };
    cli::Command run;
    run.Name = "run";
    run.Usage = "run things";
    run.Flags = {cli::StringFlag("args", "", "pass args"), cli::IntFlag("timeout", "", "t", 300),
                 cli::BoolFlag("purge", "", "purge")};
    run.Action = [this](cli::Context& c) -> errors::Status {
      // The order matters to the tests: index 1 is the file, 5 the number of selectors, 6 the
      // number of arguments. The file is read by its short name and the selectors by the long one,
      // so both ways of lookup are covered. The last two read an option nobody declared, expected
      // to give "" and 0.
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
  errors::Status run(std::vector<std::string> args) {
    // Run drops the first element as the program path, so one has to be there.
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
  // The last number tells how far Run got: 0 when the global parse fails or a global help or
  // version option answers, 1 once the hook was reached. A bad option after `run` therefore still
  // counts 1, as the command reports it after the hook.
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
      {{"run", "--nope"},
       -100,
       "flag provided but not defined: -nope",
       "Incorrect Usage.\n\nNAME:\n   tool run - run things",
       1},
      {{"run", "-h"}, 0, "", "NAME:\n   tool run - run things\n", 1},
      {{"help", "run"}, 0, "", "NAME:\n   tool run - run things\n", 1},
      {{"h"}, 0, "", "NAME:\n   tool - \n", 1},
      {{"help", "walk"}, 3, "No help topic for 'walk'", "", 1},
      {{"run", "--args", "exit"}, 7, "bye", "", 1},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto st = f.run(c.args);
    std::string label = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(exitCode(st), c.code) << label;
    EXPECT_EQ(st ? std::string() : st.error().message(), c.error) << label;
    // Only the start is compared, so an empty outHead accepts whatever was written.
    EXPECT_EQ(f.out.str().substr(0, c.outHead.size()), c.outHead) << label;
    EXPECT_EQ(f.beforeCalls, c.beforeCalls) << label;
  }
}

TEST(AppTest, ContextReadsGlobalAndCommandOptions) {
  Fixture g;
  // `--x` is taken as the value of `-args`, not as an option. `extra` then ends the options, so
  // `--purge` is a plain argument: purge stays "-" and two arguments are left. The timeout is not
  // given and keeps its default of 300.
  ASSERT_TRUE(
      g.run({"-f", "s.yaml", "-l", "a=b", "-l", "c=d", "run", "-args", "--x", "extra", "--purge"}));
  EXPECT_EQ(g.seen,
            (std::vector<std::string>{"run", "s.yaml", "--x", "300", "-", "2", "2", "", "0"}));
}

TEST(AppTest, GlobalOptionsAfterTheCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: the action ran
    std::string file;   // what the action saw as --file
    std::string selectors;
  };
  // Selectors are counted, not listed: `-l a run -l b` gives "2" because the values after the
  // command add to those before it. Where an error is expected, the file and selectors are not
  // looked at.
  const std::vector<Case> cases = {
      {{"run", "--file", "x"}, "", "x", "0"},
      {{"run", "-f=x", "--args", "a"}, "", "x", "0"},
      {{"-l", "a", "run", "-l", "b"}, "", "", "2"},
      {{"run", "-l", "a", "--purge", "-l", "b"}, "", "", "2"},
      // The before-hook sees them.
      {{"run", "-f", "bad"}, "before failed", "", ""},
      // One option given in both forms, before and after the command.
      {{"-f", "a", "run", "--file", "b"}, "both forms of one option given: -f and -file", "", ""},
      // The parser's own help and version stay where they were.
      {{"run", "--version"}, "flag provided but not defined: -version", "", ""},
      // A line that fails applies none of its global options: the hook
      // passes, the command reports the error.
      {{"run", "-f", "bad", "--nope"}, "flag provided but not defined: -nope", "", ""},
      // Still the first non-option ends the options.
      {{"run", "x", "-q"}, "", "", "0"},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto st = f.run(c.args);
    std::string label = fmt::format("{}", fmt::join(c.args, " "));
    EXPECT_EQ(st ? std::string() : st.error().message(), c.error) << label;
    if (c.error.empty()) {
      // Stops this test before the indexing below if the action did not run and seen is empty.
      ASSERT_EQ(f.seen.size(), 9u) << label;
      EXPECT_EQ(f.seen[1], c.file) << label;
      EXPECT_EQ(f.seen[5], c.selectors) << label;
    }
  }
}

TEST(AppTest, ACommandOptionSharingAGlobalNameKeepsTheGlobalBeforeTheCommand) {
  Fixture f;
  cli::Command own;
  own.Name = "own";
  own.Flags = {cli::BoolFlag("quiet", "", "the command's own")};
  // The action writes these by reference, and they keep their values when a later run fails before
  // reaching it.
  bool ownQuiet = false, globalQuiet = false;
  own.Action = [&](cli::Context& c) -> errors::Status {
    ownQuiet = c.Bool("quiet");
    globalQuiet = c.GlobalBool("quiet");
    return {};
  };
  // Must come before the run, which copies Commands into the list it searches.
  f.app.Commands.push_back(own);
  ASSERT_TRUE(f.run({"own", "--quiet"}));
  EXPECT_TRUE(ownQuiet && !globalQuiet);
  // The global's short form names the same option, so it is not taken after the command.
  auto st = f.run({"own", "-q"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "flag provided but not defined: -q");
  // Before the command, -q can only be the global option, so the command's own quiet stays false.
  // The same fixture serves again because Run builds its flag sets anew.
  ASSERT_TRUE(f.run({"-q", "own"}));
  EXPECT_TRUE(globalQuiet && !ownQuiet);
}

}  // namespace
