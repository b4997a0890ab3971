// A small command-line application: global options, commands with their own
// options, help and version output. It knows nothing of the program using it.
#pragma once

#include <any>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/exit_error.h"
#include "cli/flag.h"
#include "errors/error.h"

namespace cli {

class Context;

using ActionFn = std::function<errors::Status(Context&)>;

struct Command {
  std::string Name;
  std::vector<std::string> Aliases;
  std::string Usage;
  std::string ArgsUsage;  // shown after the options in the usage line, e.g. "[command]"
  std::vector<Flag> Flags;
  ActionFn Action;
  bool Hidden = false;                // runs, and has its own help, but the command list omits it
  std::vector<std::string> ArgWords;  // what a shell offers as its arguments

  bool hasName(std::string_view n) const;
};

class App {
 public:
  App();

  std::string Name;
  std::string HelpName;  // name shown in usage lines; Name when empty
  std::string Usage;
  std::string Version;
  std::vector<Flag> Flags;
  std::vector<Command> Commands;
  ActionFn Before;  // runs after the global options, before any command
  std::map<std::string, std::any> Metadata;
  std::ostream* Writer;  // help, version, usage errors

  /// Parses args (args[0] is the program path) and runs the chosen command.
  /// An error of kind ExitError carries its own exit code; any other error
  /// means a usage failure. Help and version requests succeed.
  errors::Status Run(const std::vector<std::string>& args);

  /// The command named `name` (or aliased so), including the built-in help.
  const Command* command(std::string_view name) const;

  /// Flags followed by the built-in help and version options.
  std::vector<Flag> GlobalFlags() const;
  /// Commands followed by the built-in help command.
  std::vector<Command> AllCommands() const;
  /// The options of `cmd`, followed by the built-in help option.
  static std::vector<Flag> CommandFlags(const Command& cmd);

 private:
  /// A command's options as parsed from the arguments after its name.
  struct ParsedCommand {
    /// Parses `args`; global options among them are written to `global`
    /// only when the whole parse succeeds.
    ParsedCommand(const Command& c, FlagSet& global, const std::vector<std::string>& args);
    ParsedCommand(const ParsedCommand&) = delete;
    ParsedCommand& operator=(const ParsedCommand&) = delete;

    const Command* cmd;
    std::vector<Flag> flags;  // `own` points into it
    FlagSet own;
    errors::Result<std::vector<std::string>> left;
  };
  errors::Status runCommand(ParsedCommand& p, Context& parent);

  std::vector<Flag> allFlags_;     // Flags plus help and version
  std::vector<Command> commands_;  // Commands plus help
};

/// Writes the application help screen to the app's Writer.
void ShowAppHelp(const Context& c);
/// Writes the help screen of `cmd` to the app's Writer.
void ShowCommandHelp(const Context& c, const Command& cmd);

/// One option as a help screen shows it: its forms with the value placeholder
/// ("--file value, -f value"), and its usage text with the placeholder's
/// quotes gone and the default, if any, appended.
std::pair<std::string, std::string> FlagHelpRow(const Flag& f);
/// The first back-quoted word of the flag's usage (the value's name; "value"
/// when there is none, "" for a boolean) and the usage without those quotes.
std::pair<std::string, std::string> placeholderAndUsage(const Flag& f);

/// The help text of the whole application / of one command, as printed.
std::string AppHelpText(const App& app);
std::string CommandHelpText(const App& app, const Command& cmd);

}  // namespace cli
