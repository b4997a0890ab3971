// A sharded run's own Helm repository list and cache, so that slices running
// at once on one machine never rewrite files that another slice reads.
#pragma once

#include <memory>

#include "errors/error.h"

namespace cmd {

/// Points Helm (HELM_REPOSITORY_CONFIG, HELM_REPOSITORY_CACHE) at a private
/// copy of the user's repository list and index cache, copied under Helm's
/// own lock. The copy is removed when the returned holder goes.
errors::Result<std::shared_ptr<const void>> privateRepositoryHome();

}  // namespace cmd
