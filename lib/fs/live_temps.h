// The temporary files and directories this process has made and not yet
// removed, so that a process being shut down (by a signal, or by an abort of
// last resort) can remove them all, including ones whose owner has not
// recorded them anywhere yet. Files that a child process is about to write
// for us (a decrypted copy beside its source) are recorded here too.
#pragma once

#include <functional>
#include <string>

#include "errors/error.h"

namespace fs {

/// How a live path is removed in a sweep.
enum class TempKind {
  File,      ///< removed as remove() does: one that has gone is an error, as at the end of a run
  Tree,      ///< removed with everything below it, as removeAll() does
  Expected,  ///< written by a child, maybe not yet (or never): unlinked when present, quietly
};

/// Runs make() and, when it yields a path, records that path as live; both
/// happen under one lock, so a sweep sees every temporary path that exists.
errors::Result<std::string> trackTemp(TempKind kind,
                                      const std::function<errors::Result<std::string>()>& make);

/// Runs remove() for path and, when it succeeds, forgets path. Removals and a
/// sweep exclude each other, so an owner never finds its file swept away
/// under it.
errors::Status untrackTemp(const std::string& path, const std::function<errors::Status()>& remove);

/// Records a path that a child process may create for us. The sweep unlinks
/// it; removeExpected unlinks it (when present) and forgets it.
void expectTemp(const std::string& path);
void removeExpected(const std::string& path);

/// Seals the record: from then on any other thread that tries to make, record
/// or remove a temporary path blocks for good. The sealing thread sweeps with
/// removeSealedTemps once nothing can write any more. Only for a process that
/// ends right after.
void sealTemps();

/// Removes every live path (after sealTemps; seals when not yet sealed) and
/// returns the removal errors in the wording of remove() for files. A tree or
/// an expected file that is gone already is not an error.
errors::Errors removeSealedTemps();

/// For an abort of last resort: seals and sweeps without reporting, giving up
/// (and touching nothing) when another thread holds the record for long.
void removeLiveTempsQuietly();

}  // namespace fs
