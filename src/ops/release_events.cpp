/*
 * Turns an event of one release into a run of that release's hooks. The prepare and cleanup
 * wrappers only fix the event name; triggerReleaseEvent builds the hook runner and its template
 * data anew on each call, so no state is kept between events. A failure travels back as an error,
 * which RunPrepareHooks collects under the release's name and triggerCleanupEventOrWarn turns into
 * a log line.
 */
#include "ops/release_events.h"

#include "event/release_hooks.h"
#include "model/decode.h"
#include "ops/state_run.h"
#include "plan/plan.h"
#include "tmpl/data.h"

namespace state {

errors::Result<bool> triggerReleaseEvent(const HelmState& st, const std::string& evt,
                                         const ReleaseSpec& release,
                                         const std::string& quaydeckCommand) {
  // No Runner: the hooks run in the state file's directory.
  event::ReleaseHooks hooks{nullptr, release.Hooks, st.basePath, st.FilePath, st.Namespace, st.Env,
                            model::readerOf(st), st.logger,
                            // They reach the release's cluster as its plug-ins do.
                            clusterEnvironment(release)};
  value::Map context;
  context.emplace("Release", model::toValue(release));
  context.emplace("QuaydeckCommand", value::Value::String(quaydeckCommand));
  return hooks.Trigger(evt, context);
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
  // With no logger on the state the failure is dropped, since this function returns nothing.
  if (!fired && st.logger) st.logger->warnf("warn: {}\n", fired.error());
}

errors::Errors RunPrepareHooks(const HelmState& st, const std::string& quaydeckCommand) {
  errors::Errors errs;
  for (const ReleaseSpec& r : st.Releases) {
    // This tests for an error, not for the bool inside: a release with no prepare hook yields
    // false, which is a success and adds nothing.
    if (auto fired = triggerPrepareEvent(st, r, quaydeckCommand); !fired)
      errs.push_back(NewReleaseError(r, fired.error()));
  }
  return errs;
}

}  // namespace state
