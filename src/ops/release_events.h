// The bridge from release operations to their hooks: the "prepare" and
// "cleanup" events of one release.
#pragma once

#include <string>

#include "errors/error.h"
#include "load/types.h"

namespace state {

/// Runs the hooks of `release` listening for `evt`, with "Release" and
/// "QuaydeckCommand" in their template data. True when at least one hook ran
/// and none failed.
errors::Result<bool> triggerReleaseEvent(const HelmState& st, const std::string& evt,
                                         const ReleaseSpec& release,
                                         const std::string& quaydeckCommand);
/// triggerReleaseEvent with "prepare".
errors::Result<bool> triggerPrepareEvent(const HelmState& st, const ReleaseSpec& release,
                                         const std::string& quaydeckCommand);
/// triggerReleaseEvent with "cleanup".
errors::Result<bool> triggerCleanupEvent(const HelmState& st, const ReleaseSpec& release,
                                         const std::string& quaydeckCommand);

/// triggerCleanupEvent whose failure is only logged, as the warning "warn: ERR\n".
void triggerCleanupEventOrWarn(const HelmState& st, const ReleaseSpec& release,
                               const std::string& quaydeckCommand);

/// Runs the prepare hooks of every release, one after another in state order.
/// One ReleaseError per failing release; the walk always reaches the last release.
errors::Errors RunPrepareHooks(const HelmState& st, const std::string& quaydeckCommand);

}  // namespace state
