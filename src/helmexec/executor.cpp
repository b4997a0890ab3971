#include "helmexec/executor.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "helmexec/helm_version.h"
#include "helmexec/redact.h"
#include "proc/children.h"

namespace helmexec {

std::vector<std::string> maskedCommand(const Secrets& secrets, const std::string& binary,
                                       const Flags& args) {
  std::vector<std::string> out{binary};
  for (auto& a : secrets.maskArgs(args)) out.push_back(std::move(a));
  return out;
}

namespace {

// What Helm answers when the diff plug-in is not installed, and what to do then.
constexpr std::string_view kNoDiffPlugin = "unknown command \"diff\" for \"helm\"";
constexpr const char* kDiffPluginHint =
    "the diff plug-in is not installed: install it, or use --diff-engine builtin, which compares "
    "without it (Helm 3.13 or later)";

// A failed read carries Helm's own message (its standard error, else what it
// printed) with the run's exit status.
void readerOutcome(Outcome& o) {
  if (o.status) return;
  std::string msg = o.err.empty() ? o.out : o.err;
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  if (!msg.empty())
    o.status = errors::fail(errors::Error(std::move(msg), o.status.error().kindPtr()));
}

// Options whose value names something (a namespace, a version, a user, a
// file the tool or the operator made): a secret's text that reads the same
// (an env override "production", a decrypted "postgres") is no leak there.
bool takesName(std::string_view option) {
  static const std::set<std::string, std::less<>> kNaming = {
      "--namespace", "--version",  "--kube-context", "--name",      "--username", "--values",
      "-f",          "--set-file", "--untardir",     "--cert-file", "--key-file", "--ca-file"};
  return kNaming.contains(option);
}

// An operator's location is warned of when it is a URL with a secret in it.
bool urlWithSecret(const Secrets& secrets, const std::string& arg) {
  return maskUrlPasswords(arg) != arg ||
         (arg.find("://") != std::string::npos && secrets.revealedIn(arg));
}

std::string exposureWarning(Exposure why) {
  constexpr std::string_view kVisible =
      "every user of this machine can read {} in the process table while Helm runs";
  switch (why) {
    case Exposure::OperatorArgs:
      return "an argument given with --args holds a secret: " +
             fmt::format(fmt::runtime(kVisible), "it");
    case Exposure::UrlCredentials:
      return "a chart or repository location holds credentials: " +
             fmt::format(fmt::runtime(kVisible), "them");
    case Exposure::Helm2Password:
      return "Helm 2 takes a repository password on its command line only: " +
             fmt::format(fmt::runtime(kVisible), "it") +
             " (Helm 3 and 4 read it from standard input)";
    case Exposure::Helm2Set:
      return "Helm 2 gets set values holding secrets on its command line: " +
             fmt::format(fmt::runtime(kVisible), "them") +
             " (Helm 3 and 4 read them from a values file private to the run)";
  }
  return "";
}

}  // namespace

errors::Status ProcessExecutor::admit(const Invocation& inv) {
  const Secrets& secrets = logger_->secrets();
  for (size_t i = 0; i < inv.args.size(); ++i) {
    const std::string& arg = inv.args[i];
    const bool afterPasswordOption = i > 0 && isPasswordOption(inv.args[i - 1]);
    auto exposed = std::ranges::find(inv.exposed, arg, &Exposed::arg);
    if (exposed != inv.exposed.end()) {
      const bool secret = exposed->why == Exposure::UrlCredentials
                              ? urlWithSecret(secrets, arg)
                              : exposed->why != Exposure::OperatorArgs || afterPasswordOption ||
                                    secrets.revealedIn(arg) || secrets.maskArg(arg) != arg;
      if (secret) warnOnce(exposureWarning(exposed->why));
      continue;
    }
    if ((i > 0 && takesName(inv.args[i - 1])) || arg == inv.release) continue;
    if (secrets.revealedIn(arg))
      return errors::fail(errors::Errorf(
          "a secret would reach Helm's command line, which every user of this machine can read: "
          "argument {} of \"{}\" holds one; Helm was not started",
          i + 1, fmt::join(maskedCommand(secrets, binary_, inv.args), " ")));
  }
  return {};
}

void ProcessExecutor::warnOnce(const std::string& msg) {
  {
    std::lock_guard lock(warnMu_);
    if (!warned_.insert(msg).second) return;
  }
  logger_->warn(msg);
}

ProcessExecutor::ProcessExecutor(std::string binary, LoggerPtr logger, RunnerPtr runner,
                                 std::shared_ptr<Observer> observer)
    : binary_(std::move(binary)),
      logger_(logger ? std::move(logger) : std::make_shared<Logger>(-1, Level::Fatal)),
      runner_(std::move(runner)),
      observer_(std::move(observer)) {}

Outcome ProcessExecutor::run(const Invocation& inv) {
  for (const auto& s : inv.secrets) logger_->secrets().add(s);
  if (auto ok = admit(inv); !ok) return Outcome{"", std::move(ok)};
  std::chrono::steady_clock::time_point start;
  if (observer_) start = observer_->started(inv);
  if (!inv.announce.empty()) logger_->info(inv.announce);
  const bool tracing = logger_->enabled(Level::Debug);
  std::vector<std::string> shown;
  if (tracing || observer_) shown = maskedCommand(logger_->secrets(), binary_, inv.args);
  // Masked argument by argument, as the report shows them: masking the
  // joined line again would cut secrets out of option names ("--install").
  if (tracing) logger_->debug("exec: " + fmt::format("{}", fmt::join(shown, " ")));
  // The report learns of the child as soon as it runs (see Observer).
  proc::StartObserver watch([&](pid_t pid) {
    if (observer_) observer_->childStarted(inv, shown, pid, start);
  });
  // A template's standard output is the manifests: Helm's messages on its
  // standard error must not end up among them.
  const bool data = inv.purpose == Purpose::Template && !inv.bounds && !inv.writesSecrets;
  RunnerPtr withEnv = inv.env.empty() ? nullptr : runner_->withEnvironment(inv.env);
  Runner& runner = withEnv ? *withEnv : *runner_;
  Output r = inv.input    ? runner.ExecuteWithInput(binary_, inv.args, *inv.input)
             : inv.bounds ? runner.ExecuteBounded(binary_, inv.args, *inv.bounds)
             : inv.stdoutApart || data || inv.readsOutput
                 ? runner.ExecuteStdoutApart(binary_, inv.args)
             : inv.writesSecrets ? runner.ExecuteOwnerOnly(binary_, inv.args)
                                 : runner.Execute(binary_, inv.args);
  // What Helm said on standard error beside a template's manifests; a failed
  // template run's whole output says why, as a merged one would.
  std::string helmSaid;
  if (data && !inv.stdoutApart) {
    if (r.status)
      helmSaid = std::move(r.err);
    else
      r.out += r.err;
    r.err.clear();
  }
  Outcome outcome{std::move(r.out), std::move(r.status), std::move(r.err)};
  if (inv.readsOutput) readerOutcome(outcome);
  if (!outcome.status && inv.purpose == Purpose::Diff &&
      outcome.out.find(kNoDiffPlugin) != std::string::npos)
    outcome.status = errors::fail(errors::withLine(outcome.status.error(), kDiffPluginHint));
  // A run of Helm 2 forms that Helm rejected as such gets a hint line on its
  // error (same kind, so exit statuses still count).
  if (!outcome.status && inv.helm2Forms) {
    if (std::string hint = helm2FormsHint(outcome.out); !hint.empty())
      outcome.status = errors::fail(errors::withLine(outcome.status.error(), hint));
  }
  if (observer_) observer_->finished(inv, shown, outcome, start);
  // A decryption's standard output is clear text: only its standard error is shown.
  const std::string& shownOutput = inv.stdoutApart ? outcome.err : outcome.out;
  if (inv.showOutput && !helmSaid.empty()) logger_->logVerbatim(Level::Info, helmSaid);
  if (inv.showOutput && !shownOutput.empty()) {
    // What a successful template run prints is the command's result, data;
    // anything else (a failed run says why) is a message.
    if (data && outcome.status)
      logger_->logData(Level::Info, shownOutput);
    else
      logger_->logVerbatim(Level::Info, shownOutput);
  }
  // A reader's warnings are shown; its failure is told by its error.
  if (inv.readsOutput && outcome.status && !outcome.err.empty())
    logger_->logVerbatim(Level::Info, outcome.err);
  return outcome;
}

}  // namespace helmexec
