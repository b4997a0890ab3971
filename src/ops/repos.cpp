#include "ops/repos.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "plan/paths.h"

namespace state {

errors::Errors SyncRepos(const HelmState& st, helmexec::Helm& helm) {
  const helmexec::Dialect d = helm.dialect();
  errors::Errors errs;
  for (const auto& r : st.Repositories) {
    auto added = helm.run(
        helmexec::addRepoForm(d, r.Name, r.URL, r.CertFile, r.KeyFile, r.Username, r.Password));
    if (!added) errs.push_back(added.error());
  }
  if (!errs.empty() || st.Repositories.empty()) return errs;
  if (auto updated = helm.run(helmexec::updateRepoForm(d)); !updated)
    errs.push_back(updated.error());
  return errs;
}

namespace {

// Two runs building one chart's dependencies at once (slices of a sharded run
// on one machine) clash in its charts/ and tmpcharts-* directories: a lock on
// the chart directory takes them in turn. Where locks are not to be had the
// build goes on as before.
class ChartDirLock {
 public:
  explicit ChartDirLock(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~ChartDirLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ChartDirLock(const ChartDirLock&) = delete;
  ChartDirLock& operator=(const ChartDirLock&) = delete;

 private:
  int fd_;
};

errors::Errors eachLocalChart(const HelmState& st,
                              const std::function<errors::Status(const std::string&)>& run) {
  errors::Errors errs;
  for (const auto& r : st.Releases) {
    if (!isLocalChart(r.Chart)) continue;
    const std::string chart = normalizeChart(st.basePath, r.Chart);
    ChartDirLock lock(chart);
    if (auto ok = run(chart); !ok) errs.push_back(ok.error());
  }
  return errs;
}

}  // namespace

errors::Errors BuildDeps(const HelmState& st, helmexec::Helm& helm) {
  return eachLocalChart(st, [&](const std::string& chart) {
    return helm.run(helmexec::buildDepsForm(helm.dialect(), chart));
  });
}

errors::Errors UpdateDeps(const HelmState& st, helmexec::Helm& helm) {
  return eachLocalChart(st, [&](const std::string& chart) {
    return helm.run(helmexec::updateDepsForm(helm.dialect(), chart));
  });
}

}  // namespace state
