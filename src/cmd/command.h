// What the command files share: the options several commands take, the
// options of a run over releases read once, and the making of a command. Each
// command's file holds its options and its action; src/main.cpp lists them.
#pragma once

#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/context.h"
#include "cli/flag.h"

namespace cmd {

cli::Flag argsFlag(const char* usage = "pass args to helm exec");
cli::Flag valuesFlag();
cli::Flag concurrencyFlag(
    const char* usage = "maximum number of concurrent helm processes to run, 0 is unlimited");
cli::Flag includeNeedsFlag();
cli::Flag skipDepsFlag();

cli::Command command(std::string name, std::string usage, std::vector<cli::Flag> flags,
                     cli::ActionFn action);

/// The options of a run over releases, read once from the command line (a
/// command without one of them reads its zero value).
struct ReleaseOptions {
  std::vector<std::string> values;  ///< --values: additional values files
  int concurrency = 0;              ///< --concurrency
  std::string args;                 ///< --args: extra Helm arguments
  bool skipDeps = false;            ///< --skip-deps
  bool interactive = false;         ///< the global --interactive
  static ReleaseOptions of(const cli::Context& c);
};

// The commands that visit state files, in the order help lists them.
cli::Command reposCommand();
cli::Command chartsCommand();
cli::Command diffCommand();
cli::Command templateCommand();
cli::Command lintCommand();
cli::Command syncCommand();
cli::Command applyCommand();
cli::Command statusCommand();
cli::Command deleteCommand();
cli::Command testCommand();
cli::Command rollbackCommand();
cli::Command listCommand();
cli::Command reportCommand();

}  // namespace cmd
