// The one record of the temporary files and directories this process has
// made and not yet removed, and of whom each belongs to. A process being shut
// down (by a signal, or by an abort of last resort) removes them all from it,
// including ones whose owner has not claimed them yet; an owner (a release)
// removes its own through it when done. Files that a child process is about
// to write for us (a decrypted copy beside its source) are recorded here too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "errors/error.h"

namespace fs {

/// How a live path is removed in a sweep.
enum class TempKind {
  File,      ///< removed as remove() does: one that has gone is an error, as at the end of a run
  Tree,      ///< removed with everything below it, as removeAll() does
  Expected,  ///< written by a child, maybe not yet (or never): unlinked when present, quietly
};

/// Whom temporary files belong to; newTempOwner never hands one out twice.
using TempOwner = uint64_t;
TempOwner newTempOwner();

class TempFiles {
 public:
  /// Runs make() and, when it yields a path, records that path as live; both
  /// happen under one lock, so a sweep sees every temporary path that exists
  /// before anything can be written to it.
  errors::Result<std::string> track(TempKind kind,
                                    const std::function<errors::Result<std::string>()>& make);

  /// Runs remove() for path and, when it succeeds, forgets that path is live.
  /// Removals and a sweep exclude each other, so an owner never finds its
  /// file swept away under it.
  errors::Status untrack(const std::string& path, const std::function<errors::Status()>& remove);

  /// Records a path that a child process may create for us. The sweep unlinks
  /// it; removeExpected unlinks it (when present) and forgets it.
  void expect(const std::string& path);
  void removeExpected(const std::string& path);

  /// Records path (live already, as track made it) as one of owner's.
  void own(TempOwner owner, std::string path);
  /// The paths recorded for owner, in the order they were: what the owner
  /// removes when done (with untrack, as remove() does). A removed path stays
  /// on the owner's record, so a second removal reports it gone.
  std::vector<std::string> owned(TempOwner owner) const;
  /// Drops owner's record once nothing can name the owner any more; what is
  /// still live stays live, for a sweep.
  void forget(TempOwner owner);

  /// Seals the record: from then on any other thread that tries to make,
  /// record or remove a temporary path blocks for good. The sealing thread
  /// sweeps with removeSealed once nothing can write any more. Only for a
  /// process that ends right after.
  void seal();

  /// Removes every live path (after seal; seals when not yet sealed) and
  /// returns the removal errors in the wording of remove() for files. A tree
  /// or an expected file that is gone already is not an error.
  errors::Errors removeSealed();

  /// For an abort of last resort: seals and sweeps without reporting, giving
  /// up (and touching nothing) when another thread holds the record for long.
  void removeQuietly();

 private:
  void stopUnlessSealer(std::unique_lock<std::mutex>& lock);
  void sealLocked();

  mutable std::mutex mu_;
  std::map<std::string, TempKind> live_;
  std::map<TempOwner, std::vector<std::string>> owners_;
  bool sealed_ = false;
  std::thread::id sealer_;  // the sweeping thread, the only one still let through
};

/// The process's record: createTemp and makeTempDir record in it, remove and
/// removeAll forget in it, and the shutdown paths sweep it. Never destroyed,
/// since a shutdown sweep may run while static destructors do.
TempFiles& liveTemps();

}  // namespace fs
