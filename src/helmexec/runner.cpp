#include "helmexec/runner.h"

#include "proc/run.h"

namespace helmexec {

namespace {
Output runIn(const std::string& dir, const std::string& command,
             const std::vector<std::string>& args, std::optional<mode_t> umask,
             const Bounds* bounds = nullptr, proc::Capture capture = proc::Capture::Merged,
             const std::string* input = nullptr) {
  proc::Options opts;
  if (bounds) {
    opts.timeout = bounds->timeout;
    opts.maxOutput = bounds->maxOutput;
  }
  opts.dir = dir;
  opts.capture = capture;
  opts.umask = umask;
  if (input) opts.input = *input;
  auto r = proc::run(command, args, opts);
  return Output{std::move(r.output), std::move(r.status), std::move(r.errOutput)};
}
}  // namespace

Output ShellRunner::Execute(const std::string& command, const std::vector<std::string>& args) {
  return runIn(Dir, command, args, std::nullopt);
}

Output ShellRunner::ExecuteOwnerOnly(const std::string& command,
                                     const std::vector<std::string>& args) {
  return runIn(Dir, command, args, 077);
}

Output ShellRunner::ExecuteStdoutApart(const std::string& command,
                                       const std::vector<std::string>& args) {
  return runIn(Dir, command, args, std::nullopt, nullptr, proc::Capture::Split);
}

Output ShellRunner::ExecuteBounded(const std::string& command, const std::vector<std::string>& args,
                                   const Bounds& bounds) {
  return runIn(Dir, command, args, std::nullopt, &bounds);
}

Output ShellRunner::ExecuteWithInput(const std::string& command,
                                     const std::vector<std::string>& args,
                                     const std::string& input) {
  return runIn(Dir, command, args, std::nullopt, nullptr, proc::Capture::Merged, &input);
}

}  // namespace helmexec
