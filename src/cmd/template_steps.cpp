#include "cmd/template_steps.h"

#include "args/args.h"
#include "state/template_lint.h"

namespace cmd {

errors::Errors executeTemplateCommand(const cli::Context& c, model::HelmState& st,
                                      helmexec::Helm& helm) {
  return state::TemplateReleases(st, helm, c.StringSlice("values"),
                                 args::GetArgs(c.String("args"), st),
                                 static_cast<int>(c.Int("concurrency")));
}

errors::Errors executeLintCommand(const cli::Context& c, model::HelmState& st,
                                  helmexec::Helm& helm) {
  return state::LintReleases(st, helm, c.StringSlice("values"), args::GetArgs(c.String("args"), st),
                             static_cast<int>(c.Int("concurrency")));
}

}  // namespace cmd
