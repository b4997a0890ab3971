#include "helmexec/runner.h"

#include "proc/run.h"

namespace helmexec {

Output ShellRunner::Execute(const std::string& command, const std::vector<std::string>& args) {
  proc::Options opts;
  opts.dir = Dir;
  opts.capture = proc::Capture::Merged;
  auto r = proc::run(command, args, opts);
  return Output{std::move(r.output), std::move(r.status)};
}

}  // namespace helmexec
