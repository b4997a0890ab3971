// Test support: a Helm executor that records its calls instead of running Helm,
// and a logger whose lines can be read back.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "helmexec/logger.h"
#include "host/files/file_system.h"

namespace state::testing {

using Call = std::vector<std::string>;

/// A logger writing to an anonymous file in memory; text() reads what was logged.
class CapturedLog {
 public:
  explicit CapturedLog(helmexec::Level level = helmexec::Level::Debug)
      : fd_(::memfd_create("qd-log", MFD_CLOEXEC)) {
    logger = std::make_shared<helmexec::Logger>(fd_, level);
  }
  ~CapturedLog() { ::close(fd_); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  std::string text() const {
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
      ssize_t n = ::pread(fd_, buf, sizeof buf, at);
      if (n <= 0) return out;
      out.append(buf, static_cast<size_t>(n));
      at += n;
    }
  }
  /// Forgets what was logged so far.
  void clear() {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
  }
  helmexec::LoggerPtr logger;

 private:
  int fd_;
};

/// A Helm executor that records the argument list of every invocation
/// instead of running Helm, and stands for the Helm of a state file
/// (converts to helmexec::Helm&) writing the forms of `version`.
class RecordingHelm : public helmexec::Executor {
 public:
  /// Invocations whose key (see keyOf) is listed here fail with "TEXT failed"
  /// when one of their arguments is one of the texts ("" matches any).
  std::map<std::string, std::set<std::string>> failing;
  /// The Helm version whose forms the operations write.
  int version = 2;
  /// Where decryptions write their copies (a test's file system in memory).
  std::shared_ptr<host::FileSystem> files;
  /// The warnings given once per run, each once.
  std::vector<std::string> warnings() const {
    return log_.text().empty() ? std::vector<std::string>{} : lines(log_.text());
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  /// The invocations as run, in order.
  std::vector<helmexec::Invocation> invocations() const {
    std::lock_guard lock(mu_);
    return invocations_;
  }

  /// The key a test names an invocation by: the Helm command word of its
  /// purpose ("add", "update", "login", "build", "depupdate", "dec", "upgrade",
  /// "status", "delete", "diff", "template", "lint", "fetch", "test", "rollback",
  /// "manifest", "dry-run", "history").
  static std::string keyOf(helmexec::Purpose p) {
    using P = helmexec::Purpose;
    switch (p) {
      case P::AddRepo:
        return "add";
      case P::UpdateRepo:
        return "update";
      case P::RegistryLogin:
        return "login";
      case P::BuildDeps:
        return "build";
      case P::UpdateDeps:
        return "depupdate";
      case P::Decrypt:
        return "dec";
      case P::Version:
        return "version";
      case P::Upgrade:
        return "upgrade";
      case P::Status:
        return "status";
      case P::Delete:
        return "delete";
      case P::Diff:
        return "diff";
      case P::Template:
        return "template";
      case P::Lint:
        return "lint";
      case P::Fetch:
        return "fetch";
      case P::Test:
        return "test";
      case P::Rollback:
        return "rollback";
      case P::Manifest:
        return "manifest";
      case P::DryRun:
        return "dry-run";
      case P::History:
        return "history";
    }
    return "";
  }

  helmexec::Outcome run(const helmexec::Invocation& inv) override {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(inv.args);
      invocations_.push_back(inv);
    }
    if (auto f = failure(inv)) return {"", errors::fail(*f + " failed")};
    // The secrets plug-in writes the "decrypted" text beside its input.
    if (inv.purpose == helmexec::Purpose::Decrypt) {
      const std::string& input = inv.args.at(2);
      if (!files)
        return {"", errors::fail("the recording executor has no file system to decrypt into")};
      if (auto w = files->writeFile(input + ".dec", "dec: " + input, 0600); !w) return {"", w};
    }
    return {};
  }

  operator helmexec::Helm&() { return helm(); }
  helmexec::Helm& helm() {
    std::lock_guard lock(mu_);
    if (!helm_ || helm_->version() != version) {
      helmexec::Dialect d;
      d.version = version;
      // Non-owning: the fake outlives the Helm it stands for.
      helm_ = std::make_shared<helmexec::Helm>(
          std::shared_ptr<helmexec::Executor>(this, [](helmexec::Executor*) {}), d, versions_,
          log_.logger);
    }
    return *helm_;
  }

 private:
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      size_t nl = text.find('\n', at);
      out.push_back(text.substr(at, nl - at));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  }
  std::optional<std::string> failure(const helmexec::Invocation& inv) const {
    std::lock_guard lock(mu_);
    auto it = failing.find(keyOf(inv.purpose));
    if (it == failing.end()) return std::nullopt;
    if (it->second.contains("")) return std::string();
    for (const auto& a : inv.args)
      if (it->second.contains(a)) return a;
    return std::nullopt;
  }

  mutable std::mutex mu_;
  std::vector<Call> calls_;
  std::vector<helmexec::Invocation> invocations_;
  CapturedLog log_{helmexec::Level::Warn};
  helmexec::HelmVersionsPtr versions_ = std::make_shared<helmexec::HelmVersions>();
  std::shared_ptr<helmexec::Helm> helm_;
};

}  // namespace state::testing
