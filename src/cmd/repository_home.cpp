// Helm locks its repository list while it adds a repository, but reads it,
// and writes and reads the index cache, without a lock: concurrent `repo add
// --force-update`, `repo update`, `dependency build` and chart look-ups in one
// Helm home read empty or half-written files ("no repositories found", "empty
// index.yaml file"). A sharded run therefore works on copies of its own.
#include "cmd/repository_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/file.h"
#include "fs/glob.h"
#include "fs/lock.h"
#include "fs/path.h"
#include "fs/temp.h"

namespace cmd {

namespace {

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Where Helm 3 and 4 keep them on Linux, as `helm env` shows.
std::string helmHome(const char* helmVar, const char* xdgVar, const char* fallback,
                     const char* leaf) {
  std::string base = envOr(helmVar, "");
  if (base.empty()) {
    const std::string xdg = envOr(xdgVar, fs::join({envOr("HOME", "/"), fallback}));
    base = fs::join({xdg, "helm"});
  }
  return fs::join({base, leaf});
}

// Helm's own lock file for the list, taken shared: no `repo add` rewrites the
// list while it is copied. Without the file nobody has written the list.
std::string helmListLock(const std::string& list) {
  std::string lock = list;
  if (auto dot = lock.rfind('.'); dot != std::string::npos && dot > lock.rfind('/'))
    lock.resize(dot);
  return lock + ".lock";
}

class Removed {
 public:
  explicit Removed(std::string dir) : dir_(std::move(dir)) {}
  ~Removed() { (void)fs::removeAll(dir_); }
  Removed(const Removed&) = delete;
  Removed& operator=(const Removed&) = delete;

 private:
  std::string dir_;
};

errors::Status copyIfThere(const std::string& from, const std::string& to) {
  auto text = fs::readFile(from);
  if (!text) return {};  // nothing to copy: Helm starts from an empty one
  return fs::writeFile(to, *text, 0600);
}

}  // namespace

errors::Result<std::shared_ptr<const void>> privateRepositoryHome() {
  const std::string list =
      envOr("HELM_REPOSITORY_CONFIG",
            helmHome("HELM_CONFIG_HOME", "XDG_CONFIG_HOME", ".config", "repositories.yaml"));
  const std::string cache =
      envOr("HELM_REPOSITORY_CACHE",
            helmHome("HELM_CACHE_HOME", "XDG_CACHE_HOME", ".cache", "repository"));
  auto dir = fs::makeTempDir("", "repositories");
  if (!dir) return errors::fail(dir.error());
  auto holder = std::make_shared<Removed>(*dir);
  const std::string myList = fs::join({*dir, "repositories.yaml"}),
                    myCache = fs::join({*dir, "cache"});
  if (::mkdir(myCache.c_str(), 0700) != 0)
    return errors::fail(errors::Errorf("cannot make {}: {}", myCache, std::strerror(errno)));
  {
    fs::FileLock lock(helmListLock(list), true);
    if (auto st = copyIfThere(list, myList); !st) return errors::fail(st.error());
    // The indexes of the repositories added before, so that their charts
    // are found without an update.
    auto indexes = fs::glob(fs::join({cache, "*-index.yaml"}));
    auto charts = fs::glob(fs::join({cache, "*-charts.txt"}));
    for (const auto* found : {&indexes, &charts}) {
      if (!*found) continue;
      for (const auto& f : **found)
        if (auto st = copyIfThere(f, fs::join({myCache, fs::base(f)})); !st)
          return errors::fail(st.error());
    }
  }
  ::setenv("HELM_REPOSITORY_CONFIG", myList.c_str(), 1);
  ::setenv("HELM_REPOSITORY_CACHE", myCache.c_str(), 1);
  return std::shared_ptr<const void>(holder);
}

}  // namespace cmd
