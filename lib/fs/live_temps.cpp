#include "fs/live_temps.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "fs/error.h"
#include "fs/file.h"

namespace fs {

namespace {

[[noreturn]] void blockForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

errors::Status unlinkIfPresent(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return errors::fail(pathError("remove", path, errno));
}

// The record's own removals: the plain ones would go through the process's
// record, which may be this one and is locked around them.
errors::Errors sweep(std::map<std::string, TempKind> live) {
  errors::Errors errs;
  // Reverse order takes a file inside a temporary directory before the
  // directory; removeAll would manage either way.
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    const auto& [path, kind] = *it;
    errors::Status st = kind == TempKind::File   ? removeUntracked(path)
                        : kind == TempKind::Tree ? removeAllUntracked(path)
                                                 : unlinkIfPresent(path);
    if (!st) errs.push_back(st.error());
  }
  return errs;
}

}  // namespace

TempOwner newTempOwner() {
  static std::atomic<TempOwner> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Called with the lock held: a thread other than the sealer stops here for good.
void TempFiles::stopUnlessSealer(std::unique_lock<std::mutex>& lock) {
  if (!sealed_ || sealer_ == std::this_thread::get_id()) return;
  lock.unlock();
  blockForever();
}

void TempFiles::sealLocked() {
  if (sealed_) return;
  sealed_ = true;
  sealer_ = std::this_thread::get_id();
}

errors::Result<std::string> TempFiles::track(
    TempKind kind, const std::function<errors::Result<std::string>()>& make) {
  std::unique_lock lock(mu_);
  stopUnlessSealer(lock);
  auto path = make();
  if (path && !sealed_) live_.emplace(*path, kind);
  return path;
}

errors::Status TempFiles::untrack(const std::string& path,
                                  const std::function<errors::Status()>& remove) {
  std::unique_lock lock(mu_);
  if (sealed_) {
    stopUnlessSealer(lock);
    lock.unlock();
    return remove();
  }
  auto st = remove();
  if (st) live_.erase(path);
  return st;
}

void TempFiles::expect(const std::string& path) {
  std::unique_lock lock(mu_);
  stopUnlessSealer(lock);
  if (!sealed_) live_.emplace(path, TempKind::Expected);
}

void TempFiles::removeExpected(const std::string& path) {
  (void)untrack(path, [&] { return unlinkIfPresent(path); });
}

void TempFiles::own(TempOwner owner, std::string path) {
  std::unique_lock lock(mu_);
  stopUnlessSealer(lock);
  owners_[owner].push_back(std::move(path));
}

std::vector<std::string> TempFiles::owned(TempOwner owner) const {
  std::lock_guard lock(mu_);
  auto it = owners_.find(owner);
  return it == owners_.end() ? std::vector<std::string>{} : it->second;
}

void TempFiles::forget(TempOwner owner) {
  std::lock_guard lock(mu_);
  owners_.erase(owner);
}

void TempFiles::seal() {
  std::lock_guard lock(mu_);
  sealLocked();
}

errors::Errors TempFiles::removeSealed() {
  std::map<std::string, TempKind> live;
  {
    std::lock_guard lock(mu_);
    sealLocked();
    live.swap(live_);
  }
  return sweep(std::move(live));
}

void TempFiles::removeQuietly() {
  std::map<std::string, TempKind> live;
  {
    std::unique_lock lock(mu_, std::defer_lock);
    // Polled, for the holder may be the thread that is aborting; two seconds at most.
    for (int waited = 0; !lock.try_lock(); ++waited) {
      if (waited == 2000) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sealLocked();
    if (sealer_ != std::this_thread::get_id()) return;  // a sweep is under way elsewhere
    live.swap(live_);
  }
  (void)sweep(std::move(live));
}

TempFiles& liveTemps() {
  static TempFiles* r = new TempFiles;
  return *r;
}

}  // namespace fs
