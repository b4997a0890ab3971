#include <memory>

#include <fmt/format.h>

#include "cmd/cmd.h"
#include "value/format.h"

namespace cmd {

helmexec::LoggerPtr logger;

errors::Status configureLogging(cli::Context& c) {
  std::string level = c.GlobalString("log-level");
  if (c.GlobalBool("quiet")) level = "warn";
  if (!helmexec::parseLevel(level))
    return errors::fail(fmt::format("unrecognized level: {}", value::quote(level)));
  logger = helmexec::NewLogger(1, level);
  c.Metadata()["logger"] = logger;
  return {};
}

}  // namespace cmd
