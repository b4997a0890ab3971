// Shell completion scripts for an App, generated from its option and command
// tables: commands, global and command options, and option values as each
// option's ValueHint says.
//
// A script completes the values of a ValueHint::Listed option by running the
// program itself: `<program> <global options typed so far> <listCommand>
// <option's long name>`, which prints the values (see ListValues): the bash
// and zsh scripts read them as NUL-terminated records, the fish script one a
// line. Whatever a value holds, the scripts offer it as literal text.
#pragma once

#include <string>
#include <vector>

#include "cli/app.h"
#include "errors/error.h"

namespace cli {

/// The words of the program's own command line that lists an option's values,
/// e.g. {"completion", "list"}.
using ListCommand = std::vector<std::string>;

std::string BashCompletion(const App& app, const ListCommand& list);
std::string ZshCompletion(const App& app, const ListCommand& list);
std::string FishCompletion(const App& app, const ListCommand& list);

/// The values of the global option `longName` as its ListValuesFn gives them;
/// an error when the app has no such Listed option.
errors::Result<std::vector<std::string>> ListValues(const Context& c, const std::string& longName);

}  // namespace cli
