/*
 * Parses a command line in two passes, the global options first and then those of the chosen
 * command, and calls the before-hook between the second parse and the command's action. Run
 * refills allFlags_ and commands_ on each call; the flag set and the Command pointers refer into
 * them, so neither may change until Run returns. A parse that fails prints the matching help
 * screen and returns the parser's error.
 */
#include "cli/app.h"

#include <fmt/format.h>

#include <iostream>

#include "cli/context.h"

namespace cli {

namespace {

Flag helpFlag() { return BoolFlag("help", "h", "show help"); }
Flag versionFlag() { return BoolFlag("version", "v", "print the version"); }

errors::Status helpAction(Context& c) {
  if (c.Args().empty()) {
    ShowAppHelp(c);
    return {};
  }
  const std::string& topic = c.Args().front();
  // The lookup covers the built-in command too, so `help help` finds a topic.
  const Command* cmd = c.app().command(topic);
  if (!cmd) return errors::fail(NewExitError(fmt::format("No help topic for '{}'", topic), 3));
  ShowCommandHelp(c, *cmd);
  return {};
}

Command helpCommand() {
  Command h;
  h.Name = "help";
  h.Aliases = {"h"};
  h.Usage = "Shows a list of commands or help for one command";
  h.ArgsUsage = "[command]";
  h.Action = helpAction;
  return h;
}

}  // namespace

bool Command::hasName(std::string_view n) const {
  if (Name == n) return true;
  for (const auto& a : Aliases)
    if (a == n) return true;
  return false;
}

App::App() : Writer(&std::cout) {}

// The first match wins and the built-in help is last, so an app's own command called "h" hides
// that alias. The pointer is into commands_: nothing is found before the first Run, and the next
// Run invalidates it.
const Command* App::command(std::string_view name) const {
  for (const auto& c : commands_)
    if (c.hasName(name)) return &c;
  return nullptr;
}

std::vector<Flag> App::GlobalFlags() const {
  std::vector<Flag> flags = Flags;
  flags.push_back(helpFlag());
  flags.push_back(versionFlag());
  return flags;
}

std::vector<Command> App::AllCommands() const {
  std::vector<Command> cmds = Commands;
  cmds.push_back(helpCommand());
  return cmds;
}

std::vector<Flag> App::CommandFlags(const Command& cmd) {
  std::vector<Flag> flags = cmd.Flags;
  flags.push_back(helpFlag());
  return flags;
}

errors::Status App::Run(const std::vector<std::string>& args) {
  allFlags_ = GlobalFlags();
  commands_ = AllCommands();

  FlagSet global(allFlags_);
  // Help and version are the parser's own: only before the command.
  global.keepLocal("help");
  global.keepLocal("version");
  Context ctx(*this, &global);
  std::vector<std::string> rest;
  if (!args.empty()) rest.assign(args.begin() + 1, args.end());
  auto left = global.parse(rest);
  if (!left) {
    *Writer << "Incorrect Usage.\n\n";
    ShowAppHelp(ctx);
    return errors::fail(left.error());
  }
  if (global.lookup("help")->boolean) {
    ShowAppHelp(ctx);
    return {};
  }
  if (global.lookup("version")->boolean) {
    *Writer << fmt::format("{} version {}\n", Name, Version) << std::flush;
    return {};
  }
  // The command's options are read before the before-hook, so that global
  // options written after the command (`sync -l tier=web`) count as if written
  // before it; a line that fails to parse changes nothing until the
  // command reports it, after the hook, as it always did.
  const Command* cmd = left->empty() ? nullptr : command(left->front());
  std::optional<ParsedCommand> parsed;
  if (cmd) {
    // A non-null cmd means left has a front element, so begin() + 1 is valid. Built in place
    // because ParsedCommand cannot be copied.
    parsed.emplace(*cmd, global, std::vector<std::string>(left->begin() + 1, left->end()));
    if (parsed->left) ctx.setPending(cmd, &parsed->own);
  }
  if (Before) {
    if (auto st = Before(ctx); !st) {
      *Writer << fmt::format("{}\n\n", st.error().message());
      ShowAppHelp(ctx);
      return st;
    }
  }
  if (left->empty()) {
    ShowAppHelp(ctx);
    return {};
  }
  // Reported only after the hook, so a failing hook hides an unknown command.
  if (!cmd)
    return errors::fail(NewExitError(fmt::format("No help topic for '{}'", left->front()), 3));
  return runCommand(*parsed, ctx);
}

// Global options go into a copy first: with `run -f bad --nope` the copy is dropped and global
// keeps its old values. On success global is assigned in place, so the context holding its address
// sees the new ones. flags must stay declared before own, which is built over it.
App::ParsedCommand::ParsedCommand(const Command& c, FlagSet& global,
                                  const std::vector<std::string>& args)
    : cmd(&c), flags(CommandFlags(c)), own(flags) {
  FlagSet after = global;
  left = own.parse(args, &after);
  if (left) global = std::move(after);
}

errors::Status App::runCommand(ParsedCommand& p, Context& parent) {
  const Command& cmd = *p.cmd;
  Context ctx(parent, cmd, &p.own, p.left ? *p.left : std::vector<std::string>{});
  if (!p.left) {
    *Writer << "Incorrect Usage.\n\n";
    ShowCommandHelp(ctx, cmd);
    return errors::fail(p.left.error());
  }
  if (p.own.lookup("help")->boolean) {
    ShowCommandHelp(ctx, cmd);
    return {};
  }
  // A command without an action succeeds silently; calling the empty function would throw.
  if (!cmd.Action) return {};
  return cmd.Action(ctx);
}

}  // namespace cli
