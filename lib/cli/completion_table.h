// What the three completion generators share: the scopes of options (the
// global one and one per command), each option's value kind as the scripts
// name it, and quoting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"

namespace cli::completion {

/// One level of options: "" for the global options, else a command's name.
struct Scope {
  std::string name;
  std::vector<Flag> flags;  // help (and version) included
};

/// The global scope first, then one per command (help included).
std::vector<Scope> scopes(const App& app);

/// "bool", "value", "files", "words" or "listed".
const char* kindWord(const Flag& f);

/// Names the commands go by at the prompt: every visible command (aliases are
/// understood, not offered).
std::vector<std::string> offeredCommands(const App& app);

/// The words a command's arguments complete to: its ArgWords, and the
/// offered commands for the built-in help.
std::vector<std::string> argumentWords(const App& app, const Command& cmd);

/// `s` as one word for sh-like shells: in single quotes unless it needs none.
std::string shQuote(std::string_view s);
/// The words of `v`, each shQuote'd, separated by spaces.
std::string shWords(const std::vector<std::string>& v);
/// A shell function name made of `prefix` and the app name ("_quaydeck_opts").
std::string fnName(const App& app, std::string_view suffix);

/// The first line of a usage text as help shows it (placeholder quotes gone).
std::string summary(const Flag& f);

/// `s` with every `from` replaced by `to`.
std::string replaceAll(std::string s, std::string_view from, std::string_view to);

/// A bash or zsh driver with its placeholders filled: {P} the function prefix,
/// {L} the listing words, {N} the program name, and {SCAN} the loop over the
/// words before the cursor, which both shells read alike; it runs from word
/// index `first` up to the cursor's index `cursor`, and leaves cmd, expect,
/// optend, nargs, globals and gnames set.
std::string shDriver(std::string_view driver, const App& app, const std::vector<std::string>& list,
                     std::string_view first, std::string_view cursor);

/// The tables of the bash and zsh scripts, as functions that set arrays
/// (indexing aside the two shells read them alike): <p>_opts SCOPE sets <p>_o
/// to (long short kind)...; <p>_words SCOPE OPTION and <p>_args COMMAND set
/// <p>_w; <p>_command WORD prints the command WORD names; <p>_commands lists
/// the commands offered.
std::string shTables(const App& app);

}  // namespace cli::completion
