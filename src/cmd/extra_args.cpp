/*
 * Hands the merged arguments to Helm, leaving those set earlier in place when the merge is empty.
 */
#include "cmd/extra_args.h"

#include "args/args.h"

namespace cmd {

void setExtraArgs(const std::string& args, const model::HelmState& st, helmexec::Helm& helm) {
  if (auto extra = args::GetArgs(args, st); !extra.empty()) helm.setExtraArgs(extra);
}

}  // namespace cmd
