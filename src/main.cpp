// quaydeck: the application, its options and commands.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "app/signal_watcher.h"
#include "app/terminate_handler.h"
#include "cli/app.h"
#include "cli/exit_error.h"
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/completion.h"
#include "fs/error.h"
#include "fs/live_temps.h"
#include "fs/path.h"
#include "helmexec/logger.h"
#include "helmexec/redact.h"
#include "helmexec/status_line.h"
#include "report/run_report.h"

namespace {

using cli::BoolFlag;
using cli::IntFlag;
using cli::StringFlag;
using cli::StringSliceFlag;

const char* const kSelectorUsage =
    "Only run using the releases that match labels. Labels can take the form of foo=bar or "
    "foo!=bar.\n"
    "\tA release must match all labels in a group in order to be used. Multiple groups can be "
    "specified at once.\n"
    "\t--selector tier=frontend,tier!=proxy --selector tier=backend. Will match all frontend, "
    "non-proxy releases AND all backend releases.\n"
    "\tThe name of a release can be used as a label. --selector name=myrelease";

std::vector<cli::Flag> globalFlags() {
  return {
      cli::CompleteFiles(StringFlag("helm-binary", "b", "path to helm binary")),
      cli::CompleteFiles(
          StringFlag("file", "f",
                     "load config from file or directory. defaults to `quaydeck.yaml` or "
                     "`quaydeck.d`(means `quaydeck.d/*.yaml`) in this preference")),
      cli::CompleteListed(
          StringFlag("environment", "e", "specify the environment name. defaults to `default`"),
          cmd::environmentNames),
      BoolFlag("quiet", "q", "Silence output. Equivalent to log-level warn"),
      StringFlag("kube-context", "", "Set kubectl context. Uses current context by default"),
      cli::CompleteWords(StringFlag("log-level", "", "Set log level, default info"),
                         helmexec::levelNames()),
      StringFlag("namespace", "n",
                 "Set namespace. Uses the namespace set in the context by default, and is "
                 "available in templates as {{ .Namespace }}"),
      StringSliceFlag("selector", "l", kSelectorUsage),
      BoolFlag("interactive", "i", "Request confirmation before attempting to modify clusters"),
      cli::CompleteWords(
          StringFlag("helm-version", "",
                     "Helm major version whose command forms to use: 2, 3, 4, or auto to ask "
                     "helm. Defaults to $QUAYDECK_HELM_VERSION, else auto"),
          {"2", "3", "4", "auto"}),
      BoolFlag("summary", "",
               "print a summary of the releases and their results at the end (default when "
               "standard error is a terminal)"),
      BoolFlag("no-summary", "", "do not print the summary at the end"),
      cli::CompleteFiles(
          StringFlag("report", "", "write a JSON report of the run to this file when it ends")),
      StringFlag("shard", "",
                 "work only on the K-th of N slices of the selected releases, written K/N (for "
                 "CI matrices). Defaults to $QUAYDECK_SHARD"),
  };
}

// The commands, in the order help lists them: the classic ten, then those
// added to them. Each command's file holds its options and its action.
std::vector<cli::Command> commands() {
  return {
      cmd::reposCommand(),  cmd::chartsCommand(), cmd::diffCommand(),     cmd::templateCommand(),
      cmd::lintCommand(),   cmd::syncCommand(),   cmd::applyCommand(),    cmd::statusCommand(),
      cmd::deleteCommand(), cmd::testCommand(),   cmd::rollbackCommand(), cmd::listCommand(),
      cmd::reportCommand(),
  };
}

// std::cout (help and version texts) written straight to the descriptor, so a
// failed write is recorded with its own errno like the logger's.
class StdoutBuf : public std::streambuf {
 public:
  // The base class does not flush when destroyed, so text still pending would be lost. A failure
  // recorded this late comes after run has looked for write errors, which is why run flushes
  // std::cout itself.
  ~StdoutBuf() override { sync(); }

 protected:
  // The buffer never sets up a put area, so single characters arrive here one by one. Called with
  // eof there is nothing to add, and not_eof turns the result into a value that does not signal
  // failure to the stream.
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      pending_.push_back(traits_type::to_char_type(c));
    if (pending_.size() >= kChunk) sync();
    return traits_type::not_eof(c);
  }
  // Text is taken whole and never split at the chunk size. With 5000 bytes pending, another 4000
  // make 9000, which passes 8192, so all 9000 go out in one call.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<size_t>(n));
    if (pending_.size() >= kChunk) sync();
    return n;
  }
  // Returns 0 even when the write failed, so std::cout stays usable; the failure is picked up
  // later through outputWriteError. Pending text is cleared either way and is not tried again.
  int sync() override {
    helmexec::writeStdout(pending_);
    pending_.clear();
    return 0;
  }

 private:
  static constexpr size_t kChunk = 8192;
  std::string pending_;
};

void printError(const std::string& message) {
  // The run is over: a progress line still drawn must not run into the error.
  if (auto* line = helmexec::activeStatusLine()) line->clear();
  std::fprintf(stderr, "%s\n", helmexec::maskUrlPasswords(message).c_str());
}

// watcher: whether the signal watcher runs; when it could not be started the
// command does not run, but the options are read first so that a report asked
// for still tells why.
int run(int argc, char** argv, const errors::Status& watcher) {
  cli::App app;
  app.Name = "quaydeck";
  app.HelpName = fs::base(argc > 0 ? argv[0] : "quaydeck");
  app.Usage = "";
  app.Version = "v0.45.3";
  app.Flags = globalFlags();
  app.Commands = commands();
  for (auto& c : cmd::toolingCommands()) app.Commands.push_back(std::move(c));

  auto report = std::make_shared<report::RunReport>();
  app.Before = [report, &watcher](cli::Context& c) -> errors::Status {
    if (auto s = cmd::configureLogging(c); !s) return s;
    if (auto s = cmd::configureReport(c, report); !s) return s;
    if (!watcher) return errors::fail(cli::NewExitError(watcher.error().message(), 1));
    return errors::Status{};
  };

  StdoutBuf out;
  std::streambuf* previous = std::cout.rdbuf(&out);
  std::vector<std::string> args(argv, argv + argc);
  errors::Status st;
  try {
    st = app.Run(args);
  } catch (const std::bad_alloc&) {
    // Out of memory where nothing else caught it (a release's work on a pool
    // is failed by the pool): the run fails with status 1 as any error does,
    // its temporary files removed and its report written. The unwinding has
    // given back what the run held, so the message and report can be made.
    fs::liveTemps().removeQuietly();
    st = errors::fail(cli::NewExitError("out of memory", 1));
  }
  std::cout.flush();
  std::cout.rdbuf(previous);
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    helmexec::noteOutputWriteError(errno ? errno : EIO);
  int code = 0;
  if (!st) {
    if (const auto* e = errors::errorAs<cli::ExitError>(st.error())) {
      if (!st.error().message().empty()) printError(st.error().message());
      code = e->code;
    } else {
      printError(st.error().message());
      code = 3;
    }
  }
  // Output that did not reach its destination is a failed run, even when
  // every Helm command succeeded.
  if (int err = helmexec::outputWriteError(); err != 0) {
    std::fprintf(stderr, "write error: %s\n", fs::errnoText(err).c_str());
    code = 1;
  }
  if (!st && !st.error().message().empty()) report->runFailed(st.error().message());
  if (auto s = report->finish(code); !s) {
    printError(s.error().message());
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so that every thread inherits the blocked mask
  // and only the watcher sees the signals.
  app::blockShutdownSignals();
  app::installTerminateHandler();
  // A reader of our output that went away must not end a run half-way, with
  // releases part-deployed and temporary files left: the writes just fail.
  // Children start with the default again.
  std::signal(SIGPIPE, SIG_IGN);
  const errors::Status watcher = app::startSignalWatcher();
  int code = run(argc, argv, watcher);
  app::signalWatcher().beforeExit();
  return code;
}
