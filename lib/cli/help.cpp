// Help screens: NAME, USAGE, VERSION, COMMANDS and the option tables.
#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <utility>

#include "cli/app.h"
#include "cli/context.h"

namespace cli {

namespace {

using Row = std::pair<std::string, std::string>;

// Pads the left cells to the widest one and adds two spaces. With "--label value, -l value" (23
// characters) as the widest, "--dry" gets 18 spaces of padding before those two. No rows give an
// empty string.
std::string table(const std::vector<Row>& rows, const std::string& indent) {
  size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.first.size());
  std::string out;
  for (const auto& r : rows) out += fmt::format("{}{:<{}}  {}\n", indent, r.first, width, r.second);
  return out;
}

std::string flagTable(const std::vector<Flag>& flags) {
  std::vector<Row> rows;
  for (const auto& f : flags) rows.push_back(FlagHelpRow(f));
  return table(rows, "   ");
}

// Usage lines and the command help use this name; the NAME section of the application help shows
// app.Name itself.
const std::string& helpName(const App& app) {
  return app.HelpName.empty() ? app.Name : app.HelpName;
}

}  // namespace

// The first back-quoted word of a usage text names the value; its quotes go.
std::pair<std::string, std::string> placeholderAndUsage(const Flag& f) {
  // A boolean takes no value, so back quotes in its usage are ordinary text and stay.
  if (f.kind == FlagKind::Bool) return {"", f.usage};
  size_t open = f.usage.find('`');
  // Without an opening quote the missing position is passed on, as searching from open + 1 would
  // wrap round to 0. The one test below then covers either quote missing.
  size_t close = open == std::string::npos ? open : f.usage.find('`', open + 1);
  if (close == std::string::npos) return {"value", f.usage};
  std::string name = f.usage.substr(open + 1, close - open - 1);
  // For "load from `DIR` or the `default`" the quotes are at 10 and 14, giving the name "DIR"; the
  // later pair is kept.
  std::string usage = f.usage.substr(0, open) + name + f.usage.substr(close + 1);
  return {name, usage};
}

// The man page takes its option descriptions from here too, so a change to the second element
// shows in both.
std::pair<std::string, std::string> FlagHelpRow(const Flag& f) {
  auto [placeholder, usage] = placeholderAndUsage(f);
  auto form = [&](const std::string& dashes, const std::string& n) {
    return placeholder.empty() ? dashes + n : dashes + n + " " + placeholder;
  };
  std::string left = form("--", f.name);
  if (!f.shortName.empty()) left += ", " + form("-", f.shortName);
  // Tests hasDefault and not the number, so a declared default of 0 is shown.
  if (f.hasDefault) usage += fmt::format(" (default: {})", f.intDefault);
  return {left, usage};
}

std::string AppHelpText(const App& app) {
  std::vector<Row> commands;
  for (const auto& c : app.AllCommands()) {
    // Hiding affects just this list; CommandHelpText still describes a hidden command.
    if (c.Hidden) continue;
    std::string names = c.Name;
    for (const auto& a : c.Aliases) names += ", " + a;
    commands.emplace_back(names, c.Usage);
  }

  std::string out = fmt::format("NAME:\n   {} - {}\n\n", app.Name, app.Usage);
  out += fmt::format("USAGE:\n   {} [global options] command [command options] [arguments...]\n\n",
                     helpName(app));
  if (!app.Version.empty()) out += fmt::format("VERSION:\n   {}\n\n", app.Version);
  out += "COMMANDS:\n" + table(commands, "     ") + "\n";
  out += "GLOBAL OPTIONS:\n" + flagTable(app.GlobalFlags());
  return out;
}

std::string CommandHelpText(const App& app, const Command& cmd) {
  std::string out = fmt::format("NAME:\n   {} {} - {}\n\n", helpName(app), cmd.Name, cmd.Usage);
  out += fmt::format("USAGE:\n   {} {} [command options] {}\n\n", helpName(app), cmd.Name,
                     cmd.ArgsUsage.empty() ? "[arguments...]" : cmd.ArgsUsage);
  out += "OPTIONS:\n" + flagTable(App::CommandFlags(cmd));
  return out;
}

// Writer is dereferenced unchecked, so it must point to a stream by now.
void ShowAppHelp(const Context& c) { *c.app().Writer << AppHelpText(c.app()) << std::flush; }

void ShowCommandHelp(const Context& c, const Command& cmd) {
  *c.app().Writer << CommandHelpText(c.app(), cmd) << std::flush;
}

}  // namespace cli
