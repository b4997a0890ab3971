// rollback: every release of the state back to its previous revision (or the
// one --revision names), after a confirmation when --interactive. The
// traversal hands the releases over in reverse order, as for delete.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/actions.h"
#include "cmd/ask.h"
#include "cmd/extra_args.h"
#include "state/release_ops.h"

namespace cmd {

namespace {

std::string rollbackQuestion(const std::vector<model::ReleaseSpec>& releases) {
  std::vector<std::string> lines;
  for (const auto& r : releases) lines.push_back(fmt::format("  {} ({})", r.Name, r.Chart));
  return fmt::format(
      "Affected releases are:\n{}\n\nDo you really want to roll back?\n  Quaydeck will roll back "
      "all your releases, as shown above.\n\n",
      fmt::join(lines, "\n"));
}

}  // namespace

errors::Errors rollbackAction(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm,
                              app::Context&) {
  const int64_t revision = c.Int("revision");
  if (revision < 0)
    return {errors::Errorf("--revision {}: a revision is a positive number (0: the previous one)",
                           revision)};
  setExtraArgsFromOption(c, st, helm);
  if (c.GlobalBool("interactive")) {
    auto yes = askForConfirmation(rollbackQuestion(st.Releases));
    if (!yes) return {yes.error()};
    if (!*yes) return {};
  }
  return state::RollbackReleases(st, helm, revision == 0 ? std::nullopt : std::optional(revision),
                                 c.Bool("cleanup-on-fail"));
}

}  // namespace cmd
