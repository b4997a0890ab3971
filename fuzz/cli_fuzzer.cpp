// The command-line parser over the tool's options and commands (a copy of the
// table in src/main.cpp with short usage texts): each input line is one
// argument. Actions only read their options; nothing is run.
#include <sstream>

#include "cli/app.h"
#include "cli/context.h"
#include "input.h"

namespace {

using cli::BoolFlag;
using cli::IntFlag;
using cli::StringFlag;
using cli::StringSliceFlag;

// Reads every option the way the commands do, through both levels of the context.
errors::Status readOptions(cli::Context& c) {
  // Each option is read through every getter, whatever type it was declared with: skip-deps is a
  // BoolFlag but is also read as a string, an integer and a list. The values are dropped, since
  // what matters is that no combination of declared type, given text and getter crashes.
  for (const auto& f : c.command()->Flags) {
    (void)c.String(f.name), (void)c.Bool(f.name), (void)c.Int(f.name), (void)c.StringSlice(f.name);
    (void)c.IsSet(f.name);
  }
  // The same for the application's own options, reached from inside a command. None of them is an
  // IntFlag, and no integer getter is called at this level.
  for (const auto& f : c.app().Flags) {
    (void)c.GlobalString(f.name), (void)c.GlobalBool(f.name), (void)c.GlobalStringSlice(f.name);
    (void)c.GlobalIsSet(f.name);
  }
  (void)c.Args();
  return {};
}

// All commands share one action, so they differ only in name and flags. The usage text is built
// from the name, as in "sync releases from state file".
cli::Command command(std::string name, std::vector<cli::Flag> flags) {
  cli::Command c;
  c.Name = std::move(name);
  c.Usage = c.Name + " releases from state file";
  c.Flags = std::move(flags);
  c.Action = readOptions;
  return c;
}

// Fills an app in place. Names must be unique within a flag list, because readOptions looks
// options up by name.
void declare(cli::App& app) {
  app.Name = "quaydeck";
  app.HelpName = "quaydeck";
  app.Version = "v0.45.3";
  app.Flags = {StringFlag("helm-binary", "b", "path to helm binary"),
               StringFlag("file", "f", "load config from file or directory"),
               StringFlag("environment", "e", "specify the environment name"),
               BoolFlag("quiet", "q", "Silence output"),
               StringFlag("kube-context", "", "Set kubectl context"),
               StringFlag("log-level", "", "Set log level, default info"),
               StringFlag("namespace", "n", "Set namespace"),
               StringSliceFlag("selector", "l", "Only run using the releases that match labels"),
               BoolFlag("interactive", "i", "Request confirmation")};
  // Options that several commands accept are built once and copied into each list, so their names
  // and types cannot drift apart between commands.
  auto args = StringFlag("args", "", "pass args to helm exec");
  auto values = StringSliceFlag("values", "", "additional value files");
  auto concurrency = IntFlag("concurrency", "", "maximum number of concurrent helm processes");
  auto skipDeps = BoolFlag("skip-deps", "", "skip running `helm repo update`");
  auto secrets = BoolFlag("suppress-secrets", "", "suppress secrets in the output");
  app.Commands = {
      command("repos", {args}),
      command("charts", {args, values, concurrency}),
      command("diff",
              {args, values, BoolFlag("sync-repos", "", "DEPRECATED"), skipDeps,
               BoolFlag("detailed-exitcode", "", "exit code 2 on changes"), secrets, concurrency}),
      command("template", {args, values, concurrency, skipDeps}),
      command("lint", {args, values, concurrency}),
      command("sync", {values, concurrency, args, skipDeps}),
      command("apply", {values, concurrency, args, secrets,
                        BoolFlag("skip-repo-update", "", "skip `helm repo update`"), skipDeps}),
      command("status", {concurrency, args}),
      command("delete", {args, BoolFlag("purge", "", "purge releases")}),
      command("test", {BoolFlag("cleanup", "", "delete test pods upon completion"), args,
                       IntFlag("timeout", "", "maximum time for tests", 300), concurrency}),
  };
}

}  // namespace

// The input "--quiet\nsync" becomes the arguments quaydeck, --quiet, sync. Empty lines stay as
// empty arguments: an empty input gives quaydeck and one empty argument, and a trailing newline
// adds one more.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto args = fuzz::split(fuzz::asText(data, size), '\n');
  // The program name takes the first place, as in argv.
  args.insert(args.begin(), "quaydeck");
  std::ostringstream sink;
  // A new app for every input keeps parsed options from carrying over, so a failing input can be
  // replayed alone.
  cli::App app;
  declare(app);
  // Collects what the app writes in memory instead of on the fuzzer's output. The sink is declared
  // before the app and so outlives it.
  app.Writer = &sink;
  (void)app.Run(args);
  // A rejected command line is a normal outcome, so the result of Run is ignored.
  return 0;
}
