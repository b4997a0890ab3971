/*
 * Passes the options on to the template and lint operations, with the --args merged for the state
 * by GetArgs and given as a parameter, instead of being set on helm as sync and diff do.
 */
#include "cmd/template_steps.h"

#include "args/args.h"
#include "ops/template_lint.h"

namespace cmd {

errors::Errors executeTemplateCommand(const ReleaseOptions& o, model::HelmState& st,
                                      helmexec::Helm& helm) {
  return state::TemplateReleases(st, helm, o.values, args::GetArgs(o.args, st), o.concurrency);
}

errors::Errors executeLintCommand(const ReleaseOptions& o, model::HelmState& st,
                                  helmexec::Helm& helm) {
  return state::LintReleases(st, helm, o.values, args::GetArgs(o.args, st), o.concurrency);
}

}  // namespace cmd
