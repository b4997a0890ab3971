#include "helmexec/runner.h"

#include "proc/run.h"

namespace helmexec {

namespace {
Output runIn(const std::string& dir, const std::string& command,
             const std::vector<std::string>& args, std::optional<mode_t> umask) {
  proc::Options opts;
  opts.dir = dir;
  opts.capture = proc::Capture::Merged;
  opts.umask = umask;
  auto r = proc::run(command, args, opts);
  return Output{std::move(r.output), std::move(r.status)};
}
}  // namespace

Output ShellRunner::Execute(const std::string& command, const std::vector<std::string>& args) {
  return runIn(Dir, command, args, std::nullopt);
}

Output ShellRunner::ExecuteOwnerOnly(const std::string& command,
                                     const std::vector<std::string>& args) {
  return runIn(Dir, command, args, 077);
}

}  // namespace helmexec
