/*
 * Answers every option query by looking the name up in one of three FlagSets: the command's own,
 * the global one, or the pending command's. All reads go through get, which gives null both for an
 * absent set and for an undeclared name, so the helpers fall back to empty, false or 0. The sets,
 * the App and the Command are held by pointer and must outlive the Context; the positional
 * arguments are owned.
 */
#include "cli/context.h"

#include "cli/app.h"

namespace cli {

namespace {
// CommandName returns a reference, so the empty name needs storage that outlives the call.
const std::string kNoCommand;

const FlagValue* get(const FlagSet* fs, std::string_view name) {
  return fs ? fs->lookup(name) : nullptr;
}
std::string text(const FlagSet* fs, std::string_view name) {
  auto* v = get(fs, name);
  return v ? v->text : std::string();
}
bool boolean(const FlagSet* fs, std::string_view name) {
  auto* v = get(fs, name);
  return v && v->boolean;
}
std::vector<std::string> list(const FlagSet* fs, std::string_view name) {
  auto* v = get(fs, name);
  return v ? v->list : std::vector<std::string>{};
}
bool isSet(const FlagSet* fs, std::string_view name) {
  auto* v = get(fs, name);
  return v && v->set;
}
}  // namespace

Context::Context(App& app, const FlagSet* global) : app_(&app), global_(global) {}

// Shares the parent's global set by pointer, so global values assigned later show here too. The
// pending command is not carried over.
Context::Context(const Context& parent, const Command& cmd, const FlagSet* own,
                 std::vector<std::string> args)
    : app_(parent.app_), global_(parent.global_), own_(own), cmd_(&cmd), args_(std::move(args)) {}

std::string Context::String(std::string_view n) const { return text(own_, n); }
bool Context::Bool(std::string_view n) const { return boolean(own_, n); }
// A declared option that was not given reads as its intDefault, which the FlagSet constructor
// stores up front; IsSet tells the two apart.
int64_t Context::Int(std::string_view n) const {
  auto* v = get(own_, n);
  return v ? v->integer : 0;
}
std::vector<std::string> Context::StringSlice(std::string_view n) const { return list(own_, n); }
bool Context::IsSet(std::string_view n) const { return isSet(own_, n); }

std::string Context::PendingString(std::string_view n) const { return text(pendingFlags_, n); }

std::string Context::GlobalString(std::string_view n) const { return text(global_, n); }
bool Context::GlobalBool(std::string_view n) const { return boolean(global_, n); }
std::vector<std::string> Context::GlobalStringSlice(std::string_view n) const {
  return list(global_, n);
}
bool Context::GlobalIsSet(std::string_view n) const { return isSet(global_, n); }

const std::string& Context::CommandName() const { return cmd_ ? cmd_->Name : kNoCommand; }

std::map<std::string, std::any>& Context::Metadata() const { return app_->Metadata; }

}  // namespace cli
