#include "helmexec/execer.h"

#include "helmexec/redact.h"

namespace helmexec {

namespace {
Flags concat(Flags head, const Flags& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}
}  // namespace

std::string maskedCommandLine(const std::string& binary, const Flags& args) {
  std::string line = binary + " ";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    if (i > 0 && args[i - 1] == "--password") line += kSecretMask;
    else if (args[i].starts_with("--password=")) line += "--password=" + std::string(kSecretMask);
    else line += args[i];
  }
  return line;
}

Output execer::exec(Flags args) {
  std::string binary;
  {
    std::lock_guard lock(configMu_);
    args.insert(args.end(), extra_.begin(), extra_.end());
    binary = helmBinary_;
  }
  if (!kubeContext_.empty()) {
    args.push_back("--kube-context");
    args.push_back(kubeContext_);
  }
  // Registered secrets (env override values above all) ride in --set pairs.
  if (logger_->enabled(Level::Debug)) logger_->debug("exec: " + redact(maskedCommandLine(binary, args)));
  return runner_->Execute(binary, args);
}

void execer::write(const std::string& out) {
  if (out.empty()) return;
  logger_->info(out);
}

errors::Status execer::run(Flags args) {
  auto r = exec(std::move(args));
  write(r.out);
  return r.status;
}

void execer::SetExtraArgs(const Flags& args) {
  std::lock_guard lock(configMu_);
  extra_ = args;
}

void execer::SetHelmBinary(const std::string& bin) {
  std::lock_guard lock(configMu_);
  helmBinary_ = bin;
}

errors::Status execer::AddRepo(const std::string& name, const std::string& repository, const std::string& certfile,
                               const std::string& keyfile, const std::string& username,
                               const std::string& password) {
  registerSecret(password);
  Flags args{"repo", "add", name, repository};
  // A half-given pair is left out entirely.
  if (!certfile.empty() && !keyfile.empty()) args = concat(args, {"--cert-file", certfile, "--key-file", keyfile});
  if (!username.empty() && !password.empty()) args = concat(args, {"--username", username, "--password", password});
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

errors::Status execer::SyncRelease(const std::string& name, const std::string& chart, const Flags& flags) {
  logger_->infof("Upgrading {}", chart);
  return run(concat({"upgrade", "--install", "--reset-values", name, chart}, flags));
}

errors::Status execer::ReleaseStatus(const std::string& name) {
  logger_->infof("Getting status {}", name);
  return run({"status", name});
}

errors::Status execer::TemplateRelease(const std::string& chart, const Flags& flags) {
  return run(concat({"template", chart}, flags));
}

errors::Status execer::DiffRelease(const std::string& name, const std::string& chart, const Flags& flags) {
  logger_->infof("Comparing {} {}", name, chart);
  return run(concat({"diff", "upgrade", "--allow-unreleased", name, chart}, flags));
}

errors::Status execer::Lint(const std::string& chart, const Flags& flags) {
  logger_->infof("Linting {}", chart);
  return run(concat({"lint", chart}, flags));
}

errors::Status execer::Fetch(const std::string& chart, const Flags& flags) {
  logger_->infof("Fetching {}", chart);
  return run(concat({"fetch", chart}, flags));
}

errors::Status execer::DeleteRelease(const std::string& name, const Flags& flags) {
  logger_->infof("Deleting {}", name);
  return run(concat({"delete", name}, flags));
}

errors::Status execer::TestRelease(const std::string& name, const Flags& flags) {
  logger_->infof("Testing {}", name);
  return run(concat({"test", name}, flags));
}

InterfacePtr New(LoggerPtr logger, const std::string& kubeContext) {
  return NewWithRunner(std::move(logger), kubeContext, std::make_shared<ShellRunner>());
}

InterfacePtr NewWithRunner(LoggerPtr logger, const std::string& kubeContext, RunnerPtr runner) {
  // Callers without a logger (a renderer built without one) still get a working
  // executor: its messages go nowhere.
  if (!logger) logger = std::make_shared<Logger>(-1, Level::Fatal);
  return std::make_shared<execer>(std::move(logger), kubeContext, std::move(runner));
}

}  // namespace helmexec
