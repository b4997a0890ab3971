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

/// Runs remove() for path and, when it succeeds, forgets path. Removals and a
/// sweep exclude each other, so an owner never finds its file swept away
/// under it.
errors::Status untrackTemp(const std::string& path, const std::function<errors::Status()>& remove);

/// Removes every live temporary path and seals the record: from then on any
/// other thread that tries to make or remove a path blocks for good. Only for
/// a process that ends right after. Returns the removal errors; paths that
/// are gone already are not errors.
errors::Errors removeLiveTempsAndSeal();

}  // namespace fs
