#include "cmd/command.h"

namespace cmd {

cli::Flag argsFlag(const char* usage) { return cli::StringFlag("args", "", usage); }

cli::Flag valuesFlag() {
  return cli::CompleteFiles(
      cli::StringSliceFlag("values", "", "additional value files to be merged into the command"));
}

cli::Flag concurrencyFlag(const char* usage) { return cli::IntFlag("concurrency", "", usage); }

cli::Flag includeNeedsFlag() {
  return cli::BoolFlag("include-needs", "",
                       "also work on the releases that the selected releases need, directly or "
                       "not");
}

cli::Flag skipDepsFlag() {
  return cli::BoolFlag("skip-deps", "",
                       "skip running `helm repo update` and `helm dependency build`");
}

cli::Command command(std::string name, std::string usage, std::vector<cli::Flag> flags,
                     cli::ActionFn action) {
  cli::Command c;
  c.Name = std::move(name);
  c.Usage = std::move(usage);
  c.Flags = std::move(flags);
  c.Action = std::move(action);
  return c;
}

ReleaseOptions ReleaseOptions::of(const cli::Context& c) {
  return {c.StringSlice("values"), static_cast<int>(c.Int("concurrency")), c.String("args"),
          c.Bool("skip-deps"), c.GlobalBool("interactive")};
}

}  // namespace cmd
