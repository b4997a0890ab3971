#include "ops/template_lint.h"

#include <mutex>

#include "fs/path.h"
#include "ops/release_events.h"
#include "ops/release_pool.h"
#include "ops/state_run.h"
#include "plan/paths.h"
#include "plan/plan.h"
#include "plan/registries.h"

namespace state {

namespace {

// The download errors of all workers, appended to under a lock.
class lockedErrors {
 public:
  void add(errors::Error e) {
    std::lock_guard lock(mu_);
    errs_.push_back(std::move(e));
  }
  errors::Errors take() {
    std::lock_guard lock(mu_);
    return std::move(errs_);
  }

 private:
  std::mutex mu_;
  errors::Errors errs_;
};

// Where a repository chart of `r` is unpacked: NAME/VERSION/CHART below the
// download directory. A name or chart that climbs out of the directory would
// leave files behind that the final removal does not reach, so it is refused.
errors::Result<std::string> downloadPath(const std::string& root, const ReleaseSpec& r) {
  const std::string version = r.Version.empty() ? "latest" : r.Version;
  std::string path = fs::clean(root + "/" + r.Name + "/" + version + "/" + r.Chart);
  if (!path.starts_with(root + "/"))
    return errors::fail(errors::Errorf(
        "release \"{}\": chart {} would be downloaded outside the download directory", r.Name,
        r.Chart));
  return path;
}

DownloadResults downloadOne(const HelmState& st, helmexec::Helm& helm, const std::string& root,
                            const ReleaseSpec& r, lockedErrors& errs) {
  std::string local = normalizeChart(st.basePath, r.Chart);
  if (pathExists(st, local)) return {r.Name, local};

  auto path = downloadPath(root, r);
  if (!path) {
    errs.add(path.error());
    return {r.Name, local};
  }
  std::string chartPath = *path;
  if (!pathExists(st, chartPath)) {
    ChartSource source = chartSource(st, r, helm.dialect().version);
    auto fetch = helmexec::fetchForm(releaseDialect(helm, r), r.Name, source.chart, source.version,
                                     chartPath, source.access);
    if (auto fetched = helm.run(fetch); !fetched) errs.add(fetched.error());
  }
  // Helm unpacks into a directory named after the chart; the chart itself is
  // wherever its Chart.yaml turns out to be.
  if (auto chartFile = findChartDirectory(st, chartPath)) chartPath = fs::dir(*chartFile);
  return {r.Name, chartPath};
}

// Removes the download directory and everything in it when the operation returns.
struct removedOnReturn {
  host::FileSystem& files;
  std::string path;
  const helmexec::LoggerPtr& logger;
  ~removedOnReturn() {
    if (auto removed = files.removeAll(path); !removed && logger)
      logger->warnf("warn: {}\n", removed.error());
  }
};

// What template and lint differ in.
struct chartOperation {
  const char* command;
  helmexec::Invocation (*form)(const helmexec::Dialect&, const helmexec::ReleaseForm&);
};

errors::Errors runOnCharts(HelmState& st, helmexec::Helm& helm, const chartOperation& op,
                           const std::vector<std::string>& additionalValues,
                           const std::vector<std::string>& args, int workerLimit) {
  host::FileSystem& files = *model::filesOf(st);
  auto dir = files.makeTempDir("charts");
  if (!dir) return {dir.error()};
  removedOnReturn guard{files, *dir, st.logger};

  auto [chartPaths, downloadErrs] = downloadCharts(st, helm, *dir, workerLimit);
  if (!downloadErrs.empty()) return downloadErrs;
  if (!args.empty()) helm.setExtraArgs(args);

  errors::Errors errs;
  for (ReleaseSpec& r : st.Releases) {
    auto plan = planRelease(st, helm, r, {PlanFor::Chart, additionalValues, true});
    // Bound to the release, as sync binds them: the error names it and the
    // release reads as failed.
    if (!plan)
      for (errors::Error& e : plan.error()) errs.push_back(NewReleaseError(r, std::move(e)));
    if (errs.empty()) {
      plan->form.chart = chartPaths[r.Name];
      if (auto ran =
              helm.run(op.form(helmexec::onCluster(helm.dialect(), plan->cluster), plan->form));
          !ran)
        errs.push_back(ran.error());
    }
    triggerCleanupEventOrWarn(st, r, op.command);
  }
  return errs;
}

}  // namespace

std::pair<chartPathMap, errors::Errors> downloadCharts(const HelmState& st, helmexec::Helm& helm,
                                                       const std::string& downloadDir,
                                                       int concurrency) {
  const std::string root = fs::clean(downloadDir);
  std::vector<const ReleaseSpec*> jobs;
  for (const auto& r : st.Releases) jobs.push_back(&r);
  lockedErrors errs;
  chartPathMap chartPaths;
  auto pool = forEachOnPool(
      st, concurrency, std::move(jobs),
      [&](const ReleaseSpec* r) { return downloadOne(st, helm, root, *r, errs); },
      [&](DownloadResults res) { chartPaths[res.releaseName] = std::move(res.chartPath); });
  if (!pool) errs.add(pool.error());
  auto failed = errs.take();
  if (!failed.empty()) return {{}, std::move(failed)};
  return {std::move(chartPaths), {}};
}

errors::Errors TemplateReleases(HelmState& st, helmexec::Helm& helm,
                                const std::vector<std::string>& additionalValues,
                                const std::vector<std::string>& args, int workerLimit) {
  static const chartOperation op{"template", helmexec::templateForm};
  return runOnCharts(st, helm, op, additionalValues, args, workerLimit);
}

errors::Errors LintReleases(HelmState& st, helmexec::Helm& helm,
                            const std::vector<std::string>& additionalValues,
                            const std::vector<std::string>& args, int workerLimit) {
  static const chartOperation op{"lint", helmexec::lintForm};
  return runOnCharts(st, helm, op, additionalValues, args, workerLimit);
}

}  // namespace state
