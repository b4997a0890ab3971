// The commands that serve the shell and the manual rather than clusters:
// completion scripts, the value lists those scripts ask for, the manual page.
#pragma once

#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/context.h"
#include "cli/manpage.h"
#include "errors/error.h"

namespace cmd {

/// `completion bash|zsh|fish` and `manual`.
std::vector<cli::Command> toolingCommands();

/// What the manual says beyond the option and command tables.
cli::ManPage manualTexts();

/// `manual`: quaydeck(1); `manual state-file`: the state-file reference,
/// quaydeck(5) (in Markdown with --markdown).
errors::Status manualCommand(cli::Context& c);

/// The environment names declared by the state files that --file or the
/// default names select, in order of appearance, each once. Only the lenient
/// first rendering runs (no exec, no file reads, no Helm) and nothing but the
/// `environments` keys is read from it.
errors::Result<std::vector<std::string>> environmentNames(const cli::Context& c);

}  // namespace cmd
