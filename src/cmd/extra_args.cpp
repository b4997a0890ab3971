#include "cmd/extra_args.h"

#include "args/args.h"

namespace cmd {

void setExtraArgsFromOption(const cli::Context& c, const model::HelmState& st,
                            helmexec::Interface& helm) {
  if (auto extra = args::GetArgs(c.String("args"), st); !extra.empty()) helm.SetExtraArgs(extra);
}

}  // namespace cmd
