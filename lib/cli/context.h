// What a command's action sees: its own options, the global ones, its
// positional arguments and the application metadata.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flag.h"

namespace cli {

class App;
struct Command;

class Context {
 public:
  /// The global context: global options only.
  Context(App& app, const FlagSet* global);
  /// A command's context below a global one.
  Context(const Context& parent, const Command& cmd, const FlagSet* own,
          std::vector<std::string> args);

  // Command options; one the command does not declare reads as empty/false/0.
  std::string String(std::string_view name) const;
  bool Bool(std::string_view name) const;
  int64_t Int(std::string_view name) const;
  std::vector<std::string> StringSlice(std::string_view name) const;
  /// True when the command option was given on the command line.
  bool IsSet(std::string_view name) const;

  // Global options.
  std::string GlobalString(std::string_view name) const;
  bool GlobalBool(std::string_view name) const;
  std::vector<std::string> GlobalStringSlice(std::string_view name) const;
  bool GlobalIsSet(std::string_view name) const;

  /// In the before-hook: the command about to run, whose options were read
  /// without error (null otherwise), and the value of one of its text options.
  const Command* PendingCommand() const { return pending_; }
  std::string PendingString(std::string_view name) const;
  /// The command that will run after the before-hook, with its parsed options.
  void setPending(const Command* cmd, const FlagSet* flags) {
    pending_ = cmd;
    pendingFlags_ = flags;
  }

  /// The command's positional arguments (those after its options).
  const std::vector<std::string>& Args() const { return args_; }
  /// The name of the running command; empty at the global level.
  const std::string& CommandName() const;
  const Command* command() const { return cmd_; }

  App& app() const { return *app_; }
  std::map<std::string, std::any>& Metadata() const;

 private:
  App* app_;
  const FlagSet* global_;
  const FlagSet* own_ = nullptr;
  const Command* cmd_ = nullptr;
  std::vector<std::string> args_;
  const Command* pending_ = nullptr;
  const FlagSet* pendingFlags_ = nullptr;
};

}  // namespace cli
