// delete: every release of the state, after a confirmation when --interactive.
// The traversal hands the releases over in reverse order.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/ask.h"
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/extra_args.h"
#include "state/release_ops.h"

namespace cmd {

namespace {

std::string deleteQuestion(const std::vector<model::ReleaseSpec>& releases) {
  std::vector<std::string> lines;
  for (const auto& r : releases) lines.push_back(fmt::format("  {} ({})", r.Name, r.Chart));
  return fmt::format(
      "Affected releases are:\n{}\n\nDo you really want to delete?\n  Quaydeck will delete all "
      "your releases, as shown above.\n\n",
      fmt::join(lines, "\n"));
}

errors::Errors deleteAction(const ReleaseOptions& o, bool purge, model::HelmState& st,
                            helmexec::Helm& helm) {
  setExtraArgs(o.args, st, helm);
  if (o.interactive) {
    auto yes = askForConfirmation(deleteQuestion(st.Releases));
    if (!yes) return {yes.error()};
    if (!*yes) return {};
  }
  return state::DeleteReleases(st, helm, purge);
}

}  // namespace

cli::Command deleteCommand() {
  return command(
      "delete", "delete releases from state file (helm delete)",
      {argsFlag(),
       cli::BoolFlag("purge", "", "purge releases i.e. free release names and histories")},
      [](cli::Context& c) {
        return FindAndIterateOverDesiredStatesUsingFlagsWithReverse(
            c, true,
            [o = ReleaseOptions::of(c), purge = c.Bool("purge")](
                model::HelmState& st, helmexec::Helm& helm, app::Context&) {
              return deleteAction(o, purge, st, helm);
            });
      });
}

}  // namespace cmd
