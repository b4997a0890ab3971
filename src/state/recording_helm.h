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
#include <set>
#include <string>
#include <vector>

#include "errors/error.h"
#include "helmexec/helmexec.h"
#include "helmexec/logger.h"
#include "host/files/file_system.h"

namespace state::testing {

using Call = std::vector<std::string>;

class RecordingHelm : public helmexec::Interface {
 public:
  /// Operations (by Helm command word, e.g. "add", "update", "build", "dec",
  /// "upgrade") whose first argument is listed here fail with "NAME failed".
  std::map<std::string, std::set<std::string>> failing;
  /// The Helm version whose forms the flag builders write for this executor.
  int version = 2;
  /// Where DecryptSecret writes its copies (a test's file system in memory).
  std::shared_ptr<host::FileSystem> files;
  /// The warnings given through WarnOnce, each once.
  std::vector<std::string> warnings() const {
    std::lock_guard lock(mu_);
    return warnings_;
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  errors::Status AddRepo(const std::string& name, const std::string& repository,
                         const std::string& certfile, const std::string& keyfile,
                         const std::string& username, const std::string& password) override {
    return record({"repo", "add", name, repository, certfile, keyfile, username, password}, "add",
                  name);
  }
  errors::Status UpdateRepo() override { return record({"repo", "update"}, "update", ""); }
  errors::Status BuildDeps(const std::string& chart) override {
    return record({"dependency", "build", chart}, "build", chart);
  }
  errors::Status UpdateDeps(const std::string& chart) override {
    return record({"dependency", "update", chart}, "depupdate", chart);
  }
  /// Writes the "decrypted" text "dec: NAME" to a fresh 0600 temporary file of
  /// `files`, as Helm's plug-in would.
  errors::Result<std::string> DecryptSecret(const std::string& name) override {
    if (auto st = record({"secrets", "dec", name}, "dec", name); !st)
      return errors::fail(st.error());
    if (!files) return errors::fail("the recording executor has no file system to decrypt into");
    return files->writeTemp("secret", "dec: " + name);
  }
  // The namespace is recorded only from Helm 3 on, where Helm is given it.
  errors::Status DeleteRelease(const std::string& name, const std::string& ns,
                               const helmexec::Flags& flags) override {
    return record(scoped(with({"delete", name}, flags), ns), "delete", name);
  }
  errors::Status DiffRelease(const std::string& name, const std::string& chart,
                             const helmexec::Flags& flags) override {
    return record(with({"diff", name, chart}, flags), "diff", name);
  }
  errors::Status Fetch(const std::string& chart, const helmexec::Flags& flags) override {
    return record(with({"fetch", chart}, flags), "fetch", chart);
  }
  errors::Status Lint(const std::string& chart, const helmexec::Flags& flags) override {
    return record(with({"lint", chart}, flags), "lint", chart);
  }
  errors::Status ReleaseStatus(const std::string& name, const std::string& ns) override {
    return record(scoped({"status", name}, ns), "status", name);
  }
  void SetExtraArgs(const helmexec::Flags& args) override {
    record(with({"set-extra-args"}, args), "", "");
  }
  void SetHelmBinary(const std::string& bin) override { record({"set-helm-binary", bin}, "", ""); }
  errors::Status SyncRelease(const std::string& name, const std::string& chart,
                             const helmexec::Flags& flags) override {
    return record(with({"upgrade", name, chart}, flags), "upgrade", name);
  }
  errors::Status TemplateRelease(const std::string& name, const std::string& chart,
                                 const helmexec::Flags& flags) override {
    Call call = version == 2 ? Call{"template", chart} : Call{"template", name, chart};
    return record(with(call, flags), "template", chart);
  }
  errors::Status TestRelease(const std::string& name, const std::string& ns,
                             const helmexec::Flags& flags) override {
    return record(scoped(with({"test", name}, flags), ns), "test", name);
  }
  errors::Result<int> HelmVersion() override { return version; }
  void WarnOnce(const std::string& msg) override {
    std::lock_guard lock(mu_);
    if (std::find(warnings_.begin(), warnings_.end(), msg) == warnings_.end())
      warnings_.push_back(msg);
  }

 private:
  Call scoped(Call call, const std::string& ns) const {
    if (version >= 3 && !ns.empty()) call.insert(call.end(), {"--namespace", ns});
    return call;
  }
  static Call with(Call head, const helmexec::Flags& flags) {
    head.insert(head.end(), flags.begin(), flags.end());
    return head;
  }
  errors::Status record(Call call, const std::string& op, const std::string& first) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
    auto it = failing.find(op);
    if (it != failing.end() && it->second.contains(first)) return errors::fail(first + " failed");
    return {};
  }

  mutable std::mutex mu_;
  std::vector<Call> calls_;
  std::vector<std::string> warnings_;
};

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

}  // namespace state::testing
