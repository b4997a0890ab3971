// The temporary files and directories this process has made and not yet
// removed, so that a process being shut down by a signal can remove them all,
// including ones whose owner has not recorded them anywhere yet.
#pragma once

#include <functional>
#include <string>

#include "errors/error.h"

namespace fs {

/// Runs make() and, when it yields a path, records that path as live; both
/// happen under one lock, so a sweep sees every temporary path that exists.
errors::Result<std::string> trackTemp(const std::function<errors::Result<std::string>()>& make);

/// Forgets path after its owner removed it.
void forgetTemp(const std::string& path);

/// Removes every live temporary path and seals the record: from then on any
/// thread that tries to make a temporary path blocks for good. Only for a
/// process that ends right after. Returns the removal errors; paths that are
/// gone already are not errors.
errors::Errors removeLiveTempsAndSeal();

}  // namespace fs
