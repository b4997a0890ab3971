// The command entries: each binds its action to the parser context and
// hands it to its traversal entry.
#include "cmd/actions.h"
#include "cmd/cmd.h"

namespace cmd {

namespace {

using ActionFn = errors::Errors (*)(const cli::Context&, model::HelmState&, helmexec::Helm&,
                                    app::Context&);

// Adapts an action that wants the parser context to the Action signature of the traversals, which
// has no place for it. The context is captured by reference and must therefore outlive the
// returned Action; the function pointer is copied.
Action withOptions(const cli::Context& c, ActionFn fn) {
  return [&c, fn](model::HelmState& st, helmexec::Helm& helm, app::Context& ctx) {
    return fn(c, st, helm, ctx);
  };
}

}  // namespace

errors::Status reposCommand(cli::Context& c) {
  // Repositories are handled through VisitAllDesiredStates, unlike the other commands here, which
  // go through the traversals that take the flags into account.
  return VisitAllDesiredStates(c,
                               [&c](model::HelmState& st, helmexec::Helm& helm, app::Context& ctx) {
                                 return reposAction(c, st, helm, ctx);
                               });
}

errors::Status chartsCommand(cli::Context& c) {
  return findAndIterateOverDesiredStatesUsingFlags(c, withOptions(c, chartsAction));
}
errors::Status diffCommand(cli::Context& c) {
  return findAndIterateOverDesiredStatesUsingFlags(c, withOptions(c, diffAction));
}
errors::Status templateCommand(cli::Context& c) {
  return findAndIterateOverDesiredStatesUsingFlags(c, withOptions(c, templateAction));
}
// This overload runs lintAction. The one without arguments, in lint.cpp, builds a cli::Command
// that calls the traversal by itself, so a change to this wrapper does not reach it.
errors::Status lintCommand(cli::Context& c) {
  return findAndIterateOverDesiredStatesUsingFlags(c, withOptions(c, lintAction));
}
errors::Status syncCommand(cli::Context& c) {
  return findAndIterateOverDesiredStatesUsingFlags(c, withOptions(c, syncAction));
}
errors::Status applyCommand(cli::Context& c) {
  return findAndIterateOverDesiredStatesUsingFlags(c, withOptions(c, applyAction));
}
errors::Status statusCommand(cli::Context& c) {
  return findAndIterateOverDesiredStatesUsingFlags(c, withOptions(c, statusAction));
}
errors::Status deleteCommand(cli::Context& c) {
  // Delete and rollback are the two entries that pass true to the reverse variant of the
  // traversal.
  return FindAndIterateOverDesiredStatesUsingFlagsWithReverse(c, true,
                                                              withOptions(c, deleteAction));
}
errors::Status rollbackCommand(cli::Context& c) {
  return FindAndIterateOverDesiredStatesUsingFlagsWithReverse(c, true,
                                                              withOptions(c, rollbackAction));
}
errors::Status testCommand(cli::Context& c) {
  return findAndIterateOverDesiredStatesUsingFlags(c, withOptions(c, testAction));
}

}  // namespace cmd
