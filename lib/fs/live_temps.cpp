#include "fs/live_temps.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "fs/error.h"
#include "fs/file.h"

namespace fs {

namespace {

struct Registry {
  std::mutex mu;
  std::map<std::string, TempKind> paths;
  bool sealed = false;
  std::thread::id sealer;  // the sweeping thread, the only one still let through
};

// Never destroyed: a shutdown sweep may run while static destructors do.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

[[noreturn]] void blockForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Called with the lock held: a thread other than the sealer stops here for good.
void stopUnlessSealer(Registry& r, std::unique_lock<std::mutex>& lock) {
  if (!r.sealed || r.sealer == std::this_thread::get_id()) return;
  lock.unlock();
  blockForever();
}

void sealLocked(Registry& r) {
  if (r.sealed) return;
  r.sealed = true;
  r.sealer = std::this_thread::get_id();
}

errors::Status unlinkIfPresent(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return errors::fail(pathError("remove", path, errno));
}

errors::Errors sweep(std::map<std::string, TempKind> live) {
  errors::Errors errs;
  // Reverse order takes a file inside a temporary directory before the
  // directory; removeAll would manage either way.
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    const auto& [path, kind] = *it;
    errors::Status st = kind == TempKind::File   ? remove(path)
                        : kind == TempKind::Tree ? removeAll(path)
                                                 : unlinkIfPresent(path);
    if (!st) errs.push_back(st.error());
  }
  return errs;
}

}  // namespace

errors::Result<std::string> trackTemp(TempKind kind,
                                      const std::function<errors::Result<std::string>()>& make) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  stopUnlessSealer(r, lock);
  auto path = make();
  if (path && !r.sealed) r.paths.emplace(*path, kind);
  return path;
}

errors::Status untrackTemp(const std::string& path, const std::function<errors::Status()>& remove) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  if (r.sealed) {
    stopUnlessSealer(r, lock);
    lock.unlock();
    return remove();
  }
  auto st = remove();
  if (st) r.paths.erase(path);
  return st;
}

void expectTemp(const std::string& path) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  stopUnlessSealer(r, lock);
  if (!r.sealed) r.paths.emplace(path, TempKind::Expected);
}

void removeExpected(const std::string& path) {
  (void)untrackTemp(path, [&] { return unlinkIfPresent(path); });
}

void sealTemps() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  sealLocked(r);
}

errors::Errors removeSealedTemps() {
  std::map<std::string, TempKind> live;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    sealLocked(r);
    live.swap(r.paths);
  }
  return sweep(std::move(live));
}

void removeLiveTempsQuietly() {
  std::map<std::string, TempKind> live;
  {
    Registry& r = registry();
    std::unique_lock lock(r.mu, std::defer_lock);
    // Polled, for the holder may be the thread that is aborting; two seconds at most.
    for (int waited = 0; !lock.try_lock(); ++waited) {
      if (waited == 2000) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sealLocked(r);
    if (r.sealer != std::this_thread::get_id()) return;  // a sweep is under way elsewhere
    live.swap(r.paths);
  }
  (void)sweep(std::move(live));
}

}  // namespace fs
