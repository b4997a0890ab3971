/*
 * Builds Helm command lines and runs them through a runner passed in from outside. An operation
 * hands its arguments to run when they are the same for every Helm version, or to runForms when
 * the version decides them; both end in exec, which adds the extra flags and the kube context. The
 * output is logged before the status is looked at, so a failed command's output is shown too. The
 * binary and the extra flags can be set at any time and are read under configMu_, while the record
 * in versions_ may be shared with other executors.
 */
#include "helmexec/execer.h"

#include <fmt/format.h>

#include "helmexec/redact.h"

namespace helmexec {

namespace {
Flags concat(Flags head, const Flags& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Helm 3 has no Tiller: its option (from tillerNamespace or --args) would
// only make Helm refuse the command.
Flags withoutTiller(const Flags& extra, bool& dropped) {
  // Handles both spellings: {"--tiller-namespace", "t", "--x"} and {"--tiller-namespace=t", "--x"}
  // each leave {"--x"}. If the option comes last without a value, the extra step just ends the
  // loop.
  Flags kept;
  for (size_t i = 0; i < extra.size(); ++i) {
    if (extra[i] == "--tiller-namespace") {
      dropped = true;
      ++i;  // and its value
    } else if (extra[i].starts_with("--tiller-namespace=")) {
      dropped = true;
    } else {
      kept.push_back(extra[i]);
    }
  }
  return kept;
}

// Releases live in namespaces from Helm 3 on: an operation on one names it.
Flags inNamespace(Flags args, const std::string& ns, int version) {
  // An empty namespace adds nothing, which leaves the choice to Helm.
  if (version >= 3 && !ns.empty()) args = concat(args, {"--namespace", ns});
  return args;
}
}  // namespace

// For the log only, not for running: arguments are joined by spaces without quoting. Both
// "--password x" and "--password=x" lose the value but keep the option's name.
std::string maskedCommandLine(const std::string& binary, const Flags& args) {
  std::string line = binary + " ";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    if (i > 0 && args[i - 1] == "--password")
      line += kSecretMask;
    else if (args[i].starts_with("--password="))
      line += "--password=" + std::string(kSecretMask);
    else
      line += args[i];
  }
  return line;
}

Output execer::exec(Flags args, int version, RunMode mode) {
  std::string binary;
  Flags extra;
  {
    // Copied under the lock and used after it, so a setter is not held up while Helm runs and one
    // command sees a matching pair of binary and flags.
    std::lock_guard lock(configMu_);
    extra = extra_;
    binary = helmBinary_;
  }
  if (version >= 3) {
    bool dropped = false;
    extra = withoutTiller(extra, dropped);
    if (dropped)
      WarnOnce(fmt::format("--tiller-namespace is dropped: Helm {} has no Tiller", version));
  }
  args.insert(args.end(), extra.begin(), extra.end());
  if (!kubeContext_.empty()) {
    args.push_back("--kube-context");
    args.push_back(kubeContext_);
  }
  // Registered secrets (env override values above all) ride in --set pairs.
  if (logger_->enabled(Level::Debug))
    logger_->debug("exec: " + logger_->secrets().redact(maskedCommandLine(binary, args)));
  // The mode only chooses how the runner treats the child; the command line is the same for each.
  // Plain leaves the switch for the call below it.
  switch (mode) {
    case RunMode::OwnerOnly:
      return runner_->ExecuteOwnerOnly(binary, args);
    case RunMode::Bounded:
      return runner_->ExecuteBounded(binary, args, kProbeBounds);
    case RunMode::StdoutApart:
      return runner_->ExecuteStdoutApart(binary, args);
    case RunMode::Plain:
      break;
  }
  return runner_->Execute(binary, args);
}

void execer::write(const std::string& out) {
  if (out.empty()) return;
  logger_->logVerbatim(Level::Info, out);
}

// Asks for the version first, since forms needs it: without one nothing is run. A failure under
// Helm 2 whose output yields a hint gets that hint on a new line after the message.
errors::Status execer::runForms(const Forms& forms, RunMode mode) {
  auto version = HelmVersion();
  if (!version) return errors::fail(version.error());
  auto r = exec(forms(*version), *version, mode);
  write(r.out);
  if (r.status || *version != 2) return r.status;
  std::string hint = helm2FormsHint(r.out);
  if (hint.empty()) return r.status;
  const errors::Error& e = r.status.error();
  // The new error keeps the old one's kind, so a caller that tells failures apart by kind still
  // can.
  return errors::fail(errors::Error(e.message() + "\n" + hint, e.kindPtr()));
}

errors::Status execer::run(Flags args, RunMode mode) {
  return runForms([&](int) { return args; }, mode);
}

errors::Result<int> execer::HelmVersion() {
  std::string binary;
  {
    std::lock_guard lock(configMu_);
    binary = helmBinary_;
  }
  // Asked with a copy of the binary's name, outside the lock, because finding the version may mean
  // running the program.
  return versions_->forProgram(binary, *runner_, *logger_);
}

void execer::WarnOnce(const std::string& msg) { versions_->warnOnce(*logger_, msg); }

void execer::SetExtraArgs(const Flags& args) {
  std::lock_guard lock(configMu_);
  extra_ = args;
}

void execer::SetHelmBinary(const std::string& bin) {
  std::lock_guard lock(configMu_);
  helmBinary_ = bin;
}

errors::Status execer::AddRepo(const std::string& name, const std::string& repository,
                               const std::string& certfile, const std::string& keyfile,
                               const std::string& username, const std::string& password) {
  // Registered before anything is logged, so that the redaction in exec knows the password
  // wherever it turns up.
  logger_->secrets().add(password);
  Flags args{"repo", "add", name, repository};
  // A half-given pair is left out entirely.
  if (!certfile.empty() && !keyfile.empty())
    args = concat(args, {"--cert-file", certfile, "--key-file", keyfile});
  if (!username.empty() && !password.empty())
    args = concat(args, {"--username", username, "--password", password});
  logger_->infof("Adding repo {} {}", name, repository);
  return run(std::move(args));
}

errors::Status execer::UpdateRepo() {
  logger_->info("Updating repo");
  return run({"repo", "update"});
}

errors::Status execer::UpdateDeps(const std::string& chart) {
  logger_->infof("Updating dependency {}", chart);
  return run({"dependency", "update", chart});
}

errors::Status execer::BuildDeps(const std::string& chart) {
  logger_->infof("Building dependency {}", chart);
  return run({"dependency", "build", chart});
}

errors::Status execer::SyncRelease(const std::string& name, const std::string& chart,
                                   const Flags& flags) {
  logger_->infof("Upgrading {}", chart);
  return run(concat({"upgrade", "--install", "--reset-values", name, chart}, flags));
}

errors::Status execer::ReleaseStatus(const std::string& name, const std::string& ns) {
  logger_->infof("Getting status {}", name);
  return runForms([&](int v) { return inNamespace({"status", name}, ns, v); });
}

errors::Status execer::TemplateRelease(const std::string& name, const std::string& chart,
                                       const Flags& flags) {
  return runForms([&](int v) {
    // An empty name is left to Helm, which then makes one up.
    if (v == 2 || name.empty()) return concat({"template", chart}, flags);
    return concat({"template", name, chart}, flags);
  });
}

errors::Status execer::DiffRelease(const std::string& name, const std::string& chart,
                                   const Flags& flags) {
  logger_->infof("Comparing {} {}", name, chart);
  return run(concat({"diff", "upgrade", "--allow-unreleased", name, chart}, flags));
}

errors::Status execer::Lint(const std::string& chart, const Flags& flags) {
  logger_->infof("Linting {}", chart);
  return run(concat({"lint", chart}, flags));
}

errors::Status execer::Fetch(const std::string& chart, const Flags& flags) {
  logger_->infof("Fetching {}", chart);
  return runForms([&](int v) { return concat({v == 2 ? "fetch" : "pull", chart}, flags); });
}

errors::Status execer::DeleteRelease(const std::string& name, const std::string& ns,
                                     const Flags& flags) {
  logger_->infof("Deleting {}", name);
  return runForms([&](int v) {
    // For "web" in "prod", Helm 3 gets `uninstall web`, the flags, then `--namespace prod`; Helm 2
    // gets `delete web` and the flags, without the namespace.
    return inNamespace(concat({v == 2 ? "delete" : "uninstall", name}, flags), ns, v);
  });
}

errors::Status execer::TestRelease(const std::string& name, const std::string& ns,
                                   const Flags& flags) {
  logger_->infof("Testing {}", name);
  return runForms([&](int v) { return inNamespace(concat({"test", name}, flags), ns, v); });
}

InterfacePtr New(LoggerPtr logger, const std::string& kubeContext, HelmVersionsPtr versions) {
  return NewWithRunner(std::move(logger), kubeContext, std::make_shared<ShellRunner>(),
                       std::move(versions));
}

InterfacePtr NewWithRunner(LoggerPtr logger, const std::string& kubeContext, RunnerPtr runner,
                           HelmVersionsPtr versions) {
  // Callers without a logger (a renderer built without one) still get a working
  // executor: its messages go nowhere.
  if (!logger) logger = std::make_shared<Logger>(-1, Level::Fatal);
  // An executor given no versions gets a record of its own and shares nothing with others; pass
  // the same one to executors that belong to one run.
  if (!versions) versions = std::make_shared<HelmVersions>();
  return std::make_shared<execer>(std::move(logger), kubeContext, std::move(runner),
                                  std::move(versions));
}

}  // namespace helmexec
