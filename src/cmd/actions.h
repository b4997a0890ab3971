// The per-state-file actions of the commands that visit state files.
#pragma once

#include <utility>

#include "app/context.h"
#include "errors/error.h"
#include "helmexec/helm.h"
#include "model/records.h"

namespace cli {
class Context;
}

namespace cmd {

/// repos: (processed, errors).
std::pair<bool, errors::Errors> reposAction(const cli::Context& c, model::HelmState& st,
                                            helmexec::Helm& helm, app::Context& ctx);

#define QD_ACTION(name)                                                                  \
  errors::Errors name(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm, \
                      app::Context& ctx)
QD_ACTION(chartsAction);    // charts.cpp
QD_ACTION(syncAction);      // sync.cpp
QD_ACTION(diffAction);      // diff.cpp
QD_ACTION(applyAction);     // apply.cpp
QD_ACTION(templateAction);  // template.cpp
QD_ACTION(lintAction);      // lint.cpp
QD_ACTION(statusAction);    // status.cpp
QD_ACTION(deleteAction);    // delete.cpp
QD_ACTION(rollbackAction);  // rollback.cpp
QD_ACTION(testAction);      // test.cpp
#undef QD_ACTION

}  // namespace cmd
