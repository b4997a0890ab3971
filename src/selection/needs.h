// Releases that wait for other releases of their state file (`needs`): the
// checks when the file is loaded and the graph the operations run in.
#pragma once

#include <string>
#include <vector>

#include "chan/dag.h"
#include "errors/error.h"
#include "load/types.h"

namespace state {

/// A release that was not run because `failed` failed: a release it needs
/// (directly or not), or, when deleting (in reverse order), a release that
/// needs it.
struct SkippedRelease : errors::Kind {
  SkippedRelease(std::string r, std::string f, bool d = false)
      : release(std::move(r)), failed(std::move(f)), deleting(d) {}
  std::string release, failed;
  bool deleting;
  /// Why, as the run report says it (`needs "db", which failed`).
  std::string reason() const;
};
errors::Error NewSkippedRelease(const std::string& release, const std::string& failed);
/// `release` was not deleted because `failed`, which needs it, could not be.
errors::Error NewSkippedDeletion(const std::string& release, const std::string& failed);

/// Whether any of the releases declares needs.
bool anyNeeds(const std::vector<ReleaseSpec>& releases);

/// Checks the needs of the releases of one state file: every reference
/// names exactly one release of the file (NAME, or NAMESPACE/NAME with the
/// release's own namespace), and no release needs itself, directly or not.
errors::Status CheckNeeds(const std::vector<ReleaseSpec>& releases);

/// The needs among `releases` as a graph over their positions. A reference
/// to a release that is not among them (left out by the selection) is no
/// edge: there is nothing to wait for.
chan::Dag needsGraph(const std::vector<const ReleaseSpec*>& releases);
chan::Dag needsGraph(const std::vector<ReleaseSpec>& releases);

}  // namespace state
