/*
 * Compares whole help screens with literal text, so a change in spacing, order or wording fails.
 * All tests start from one small sample application; the last also runs commands, with the output
 * captured, to show that hiding a command affects the listing alone.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/app.h"

namespace {

// Name and HelpName differ on purpose of the checks: the expected texts show which of them each
// section prints.
cli::App sample() {
  cli::App app;
  app.Name = "tool";
  app.HelpName = "tl";
  app.Version = "v9";
  // Two quoted words, of which only the first names the value; the boolean below keeps its quotes.
  app.Flags = {cli::StringFlag("file", "f", "load from `DIR` or the `default`"),
               cli::BoolFlag("dry", "", "skip `helm repo update`"),
               cli::StringSliceFlag("label", "l", "labels to match")};
  cli::Command a;
  a.Name = "apply";
  a.Usage = "apply changes";
  a.Flags = {cli::IntFlag("timeout", "", "seconds to wait", 300), cli::IntFlag("jobs", "", "jobs")};
  app.Commands = {a};
  return app;
}

TEST(HelpTest, AppHelpHasSectionsAndPlaceholders) {
  const std::string want =
      "NAME:\n"
      "   tool - \n"
      "\n"
      "USAGE:\n"
      "   tl [global options] command [command options] [arguments...]\n"
      "\n"
      "VERSION:\n"
      "   v9\n"
      "\n"
      "COMMANDS:\n"
      "     apply    apply changes\n"
      "     help, h  Shows a list of commands or help for one command\n"
      "\n"
      "GLOBAL OPTIONS:\n"
      "   --file DIR, -f DIR       load from DIR or the `default`\n"
      "   --dry                    skip `helm repo update`\n"
      "   --label value, -l value  labels to match\n"
      "   --help, -h               show help\n"
      "   --version, -v            print the version\n";
  EXPECT_EQ(cli::AppHelpText(sample()), want);
}

// Only timeout declares a default, so jobs must show none. The help option is expected although
// the command does not list it.
TEST(HelpTest, CommandHelpShowsDefaults) {
  auto app = sample();
  const std::string want =
      "NAME:\n"
      "   tl apply - apply changes\n"
      "\n"
      "USAGE:\n"
      "   tl apply [command options] [arguments...]\n"
      "\n"
      "OPTIONS:\n"
      "   --timeout value  seconds to wait (default: 300)\n"
      "   --jobs value     jobs\n"
      "   --help, -h       show help\n";
  EXPECT_EQ(cli::CommandHelpText(app, app.Commands[0]), want);
}

TEST(HelpTest, HiddenCommandRunsButIsNotListed) {
  auto app = sample();
  // Taken before the hidden command is added, to compare with the listing afterwards.
  const std::string listed = cli::AppHelpText(app);
  cli::Command hidden;
  hidden.Name = "secret";
  hidden.Usage = "kept off the list";
  hidden.Hidden = true;
  int runs = 0;
  // Counts through a reference, so runs must live as long as the action can be called.
  hidden.Action = [&runs](cli::Context&) {
    ++runs;
    return errors::Status{};
  };
  app.Commands.push_back(hidden);
  EXPECT_EQ(cli::AppHelpText(app), listed);
  EXPECT_NE(cli::CommandHelpText(app, app.Commands.back()).find("tl secret - kept off the list"),
            std::string::npos);
  std::ostringstream out;
  // Redirects the help output so the last check can search it.
  app.Writer = &out;
  ASSERT_TRUE(app.Run({"tl", "secret"}));
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(app.Run({"tl", "help", "secret"}));
  EXPECT_NE(out.str().find("USAGE:\n   tl secret [command options]"), std::string::npos);
}

}  // namespace
