#include "fs/live_temps.h"

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "fs/file.h"

namespace fs {

namespace {

struct Registry {
  std::mutex mu;
  std::set<std::string> paths;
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

}  // namespace

errors::Result<std::string> trackTemp(const std::function<errors::Result<std::string>()>& make) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  if (r.sealed) {
    lock.unlock();
    blockForever();
  }
  auto path = make();
  if (path) r.paths.insert(*path);
  return path;
}

errors::Status untrackTemp(const std::string& path, const std::function<errors::Status()>& remove) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  if (r.sealed) {
    lock.unlock();
    if (r.sealer != std::this_thread::get_id()) blockForever();
    return remove();
  }
  auto st = remove();
  if (st) r.paths.erase(path);
  return st;
}

errors::Errors removeLiveTempsAndSeal() {
  std::set<std::string> live;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    r.sealed = true;
    r.sealer = std::this_thread::get_id();
    live.swap(r.paths);
  }
  errors::Errors errs;
  // Reverse order takes a file inside a temporary directory before the
  // directory; removeAll would manage either way.
  for (auto it = live.rbegin(); it != live.rend(); ++it)
    if (auto st = removeAll(*it); !st) errs.push_back(st.error());
  return errs;
}

}  // namespace fs
