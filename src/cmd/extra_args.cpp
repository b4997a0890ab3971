#include "cmd/extra_args.h"

#include "args/args.h"

namespace cmd {

void setExtraArgsFromOption(const cli::Context& c, const model::HelmState& st,
                            helmexec::Helm& helm) {
  if (auto extra = args::GetArgs(c.String("args"), st); !extra.empty()) helm.setExtraArgs(extra);
}

}  // namespace cmd
