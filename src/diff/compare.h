// The comparison of a deployed manifest with the one an upgrade would
// install: which objects are added, removed or changed, each with a unified
// diff of its YAML, secret values masked.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diff/manifest.h"
#include "errors/error.h"

namespace diff {

enum class Change { Added, Removed, Changed };

/// "added", "removed" or "changed".
std::string_view changeName(Change c);

struct ObjectChange {
  ObjectKey key;
  Change change;
  std::string diff;  // unified hunks of the object's YAML, masked
};

struct Options {
  int context = 5;  // unchanged lines around each change
  /// Masks every value of a Secret's data and stringData.
  bool suppressSecrets = false;
  /// True when a text holds a secret of the run (a decrypted value): a Secret
  /// value holding one is masked even without suppressSecrets. Unset: none.
  std::function<bool(std::string_view)> holdsSecret;
  /// Applied to every diff line, for secrets outside Secret objects. Unset: none.
  std::function<std::string(std::string_view)> redact;
  std::string mask = "********";
};

/// The changed objects: those of `upgrade` in its order (added or changed),
/// then those only in `deployed` (removed), in theirs. Equal objects are left out.
std::vector<ObjectChange> compareObjects(const std::vector<Object>& deployed,
                                         const std::vector<Object>& upgrade, const Options& opts);

/// compareObjects of the two manifests split with `releaseNs`; an error when
/// either does not read.
errors::Result<std::vector<ObjectChange>> compareManifests(std::string_view deployed,
                                                           std::string_view upgrade,
                                                           std::string_view releaseNs,
                                                           const Options& opts);

}  // namespace diff
