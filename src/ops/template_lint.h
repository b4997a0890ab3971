// Rendering and linting the charts of a state's releases locally, with
// repository charts fetched into a download directory first.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "load/types.h"

namespace state {

/// What a download worker hands the collector for one release.
struct DownloadResults {
  std::string releaseName;
  std::string chartPath;
};

/// Release name to chart directory.
using chartPathMap = std::map<std::string, std::string>;

/// The chart directory of every release: a local chart where it lies, any
/// other chart fetched (with --untar) below `downloadDir`/NAME/VERSION/CHART,
/// "latest" standing for an empty version. Fetches run on up to `concurrency`
/// workers. Returns the map, or every download error and no map.
std::pair<chartPathMap, errors::Errors> downloadCharts(const HelmState& st, helmexec::Helm& helm,
                                                       const std::string& downloadDir,
                                                       int concurrency);

/// Downloads the charts into a fresh 0700 directory (removed again on return),
/// then runs `helm template` for each release in state order with its template
/// flags and the `additionalValues` files; `args`, when not empty, go to the
/// executor after the downloads. Once an error is collected no further release
/// is rendered, but flags are still built and cleanup hooks still run.
errors::Errors TemplateReleases(HelmState& st, helmexec::Helm& helm,
                                const std::vector<std::string>& additionalValues,
                                const std::vector<std::string>& args, int workerLimit);

/// TemplateReleases with the lint flags and `helm lint`.
errors::Errors LintReleases(HelmState& st, helmexec::Helm& helm,
                            const std::vector<std::string>& additionalValues,
                            const std::vector<std::string>& args, int workerLimit);

}  // namespace state
