#include <fmt/format.h>

#include "app/app.h"
#include "app/errors.h"
#include "helmexec/logger.h"
#include "ops/diff.h"
#include "ops/state_run.h"
#include "plan/values.h"

namespace app {

errors::Status clean(const model::HelmState& st, errors::Errors errs) {
  for (auto& e : state::Clean(st)) errs.push_back(std::move(e));
  if (errs.empty()) return {};
  for (const auto& e : errs) {
    if (errors::errorAs<state::ChangesFound>(e)) continue;  // changes are no error
    if (errors::errorAs<ShownError>(e)) continue;           // said where it happened
    std::string line;
    if (const auto* re = errors::errorAs<state::ReleaseError>(e))
      line = fmt::format("err: release \"{}\" in \"{}\" failed: {}\n", re->release.Name,
                         st.FilePath, e.message());
    else
      line = fmt::format("err: {}\n", e.message());
    // Where the logger writes, unbuffered, so the order holds.
    if (st.logger)
      st.logger->writeMessage(line);
    else
      helmexec::writeStdout(line);
  }
  return errors::fail(errs.front());
}

}  // namespace app
