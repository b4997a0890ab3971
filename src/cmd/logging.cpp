#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/signal_watcher.h"
#include "cmd/cmd.h"
#include "value/format.h"

namespace cmd {

bool writesData(const cli::Context& c) {
  const cli::Command* cmd = c.PendingCommand();
  if (!cmd) return false;
  const std::string& n = cmd->Name;
  return n == "template" || n == "list" || n == "completion" || n == "manual" ||
         (n == "diff" && c.PendingString("output") == "json");
}

errors::Status configureLogging(cli::Context& c) {
  std::string level = c.GlobalString("log-level");
  if (c.GlobalBool("quiet")) level = "warn";
  if (!helmexec::parseLevel(level))
    return errors::fail(fmt::format("unrecognized level: {}", value::quote(level)));
  // A command whose standard output is data (manifests, a listing, a script)
  // sends its messages, Helm's among them, to standard error.
  const bool data = writesData(c);
  auto logger = helmexec::NewLogger(data ? 2 : 1, level);
  if (data) logger->setDataFd(1);
  c.Metadata()["logger"] = logger;
  return {};
}

}  // namespace cmd

namespace cmd {

namespace {

bool dumbTerminal() {
  const char* term = std::getenv("TERM");
  return term && std::string_view(term) == "dumb";
}

}  // namespace

bool colorOn(int fd) {
  return ::isatty(fd) == 1 && !dumbTerminal() && std::getenv("NO_COLOR") == nullptr;
}

errors::Status configureReport(cli::Context& c, const std::shared_ptr<report::RunReport>& rep) {
  (void)startDirectory();  // before the traversal enters other directories
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  report::Options o;
  o.summary = c.GlobalBool("no-summary") ? false : (c.GlobalBool("summary") || terminal);
  o.color = colorOn(STDERR_FILENO);
  o.progress = terminal && !dumbTerminal();
  o.reportPath = c.GlobalString("report");
  rep->configure(std::move(o));
  c.Metadata()["report"] = rep;
  if (!rep->active()) return {};
  // A signal ends the run from the watcher: the report is written there too.
  app::signalWatcher().onShutdown([rep](int code) {
    if (auto s = rep->finish(code); !s) helmexec::stdLog(s.error().message());
  });
  return {};
}

}  // namespace cmd
