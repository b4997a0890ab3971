/*
 * Resolves paths as text against the state's base path, and looks up charts through the state's
 * own file system, which may be an in-memory one.
 */
#include "plan/paths.h"

#include <re2/re2.h>

#include <algorithm>
#include <vector>

#include "fs/path.h"
#include "fs/url.h"

namespace state {

std::string JoinBase(const HelmState& st, std::string_view relPath) {
  return fs::join({std::string_view(st.basePath), relPath});
}

std::string normalizePath(const HelmState& st, std::string_view path) {
  if (fs::hasURLScheme(path) || path.starts_with('/')) return std::string(path);
  return JoinBase(st, path);
}

bool isLocalChart(std::string_view chart) {
  static const RE2 local("^[.]?./");
  return RE2::PartialMatch(chart, local);
}

std::string normalizeChart(std::string_view basePath, std::string_view chart) {
  if (!isLocalChart(chart)) return std::string(chart);
  return fs::join({basePath, chart});
}

bool pathExists(const HelmState& st, const std::string& path) {
  return model::filesOf(st)->stat(path).has_value();
}

errors::Result<std::string> findChartDirectory(const HelmState& st,
                                               const std::string& topLevelDir) {
  // The dot matches any character and nothing is anchored, so "Chart.yaml.orig" counts too.
  static const RE2 chartFile("Chart.yaml");
  std::vector<std::string> found;
  // Unreadable entries are passed over; links are never followed.
  auto visit = [&](const std::string& path, bool isDir, const errors::Error* err) {
    if (err == nullptr && !isDir && RE2::PartialMatch(fs::base(path), chartFile))
      found.push_back(path);
    return errors::Status{};
  };
  (void)model::filesOf(st)->walk(topLevelDir, visit);
  // A failed walk is not told apart from an empty tree: both end here when nothing was found.
  if (found.empty()) return errors::fail("No Chart.yaml found");
  // "C" sorts before "c", so app/Chart.yaml wins over app/charts/dep/Chart.yaml and a chart comes
  // before its subcharts.
  return *std::min_element(found.begin(), found.end());
}

}  // namespace state
