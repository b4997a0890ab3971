/*
 * Routes the prepare and cleanup events of a release through one function, triggerReleaseEvent,
 * which decides the outcome from the release's hook list alone. Callers differ in what they do
 * with a failure: PrepareRelease collects it as a release error, while triggerCleanupEventOrWarn
 * logs it and carries on.
 */
#include "state/release_events.h"

#include "state/state.h"

// The hook bus is not in the tree yet: releases without hooks behave exactly
// as they will, and a release that declares hooks fails clearly.
namespace state {

errors::Result<bool> triggerReleaseEvent(const HelmState&, const std::string& evt,
                                         const ReleaseSpec& release, const std::string&) {
  // False means that no hook ran, which is a success and not an error.
  if (release.Hooks.empty()) return false;
  // Names the first hook only, however many are declared; front() relies on the empty check above.
  return errors::fail(errors::Errorf("hook[{}]: hooks are not available yet (event \"{}\")",
                                     release.Hooks.front().Name, evt));
}

errors::Result<bool> triggerPrepareEvent(const HelmState& st, const ReleaseSpec& release,
                                         const std::string& quaydeckCommand) {
  return triggerReleaseEvent(st, "prepare", release, quaydeckCommand);
}

errors::Result<bool> triggerCleanupEvent(const HelmState& st, const ReleaseSpec& release,
                                         const std::string& quaydeckCommand) {
  return triggerReleaseEvent(st, "cleanup", release, quaydeckCommand);
}

void triggerCleanupEventOrWarn(const HelmState& st, const ReleaseSpec& release,
                               const std::string& quaydeckCommand) {
  auto fired = triggerCleanupEvent(st, release, quaydeckCommand);
  // !fired tests for an error, not for the value false, so a release without hooks logs nothing.
  // Without a logger the error is dropped.
  if (!fired && st.logger) st.logger->warnf("warn: {}\n", fired.error());
}

errors::Errors PrepareRelease(const HelmState& st, helmexec::Interface&,
                              const std::string& quaydeckCommand) {
  errors::Errors errs;
  // Goes on after a failure, so the result holds one error per failing release, in state order.
  for (const ReleaseSpec& r : st.Releases) {
    if (auto fired = triggerPrepareEvent(st, r, quaydeckCommand); !fired)
      errs.push_back(NewReleaseError(r, fired.error()));
  }
  return errs;
}

}  // namespace state
