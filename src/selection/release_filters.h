// Label selectors: which releases a command works on.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "load/types.h"

namespace state {

/// Decides whether a release is selected.
class ReleaseFilter {
 public:
  virtual ~ReleaseFilter() = default;
  /// True when the release satisfies the filter.
  virtual bool Match(const ReleaseSpec& r) const = 0;
};

/// One selector group: all of its conditions must hold.
struct LabelFilter : ReleaseFilter {
  std::vector<std::pair<std::string, std::string>> positiveLabels;  // key=value
  std::vector<std::pair<std::string, std::string>> negativeLabels;  // key!=value

  /// True when the release's labels (with the implicit ones) satisfy every condition.
  bool Match(const ReleaseSpec& r) const override;
};

/// Parses one selector group ("k=v,k2!=v2"); nothing is trimmed.
errors::Result<LabelFilter> ParseLabels(const std::string& label);

/// The release's labels plus the implicit name, namespace and chart labels,
/// which replace declared labels of the same key.
std::map<std::string, std::string> releaseLabels(const ReleaseSpec& r);

/// Keeps only the releases matching at least one selector group, in file
/// order; with `includeNeeds` also every release they need, directly or not.
errors::Status FilterReleases(HelmState& st, const std::vector<std::string>& labels,
                              bool includeNeeds = false);

}  // namespace state
