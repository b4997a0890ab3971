// repo add and repo update.
#include <cstdio>

#include "commands.h"
#include "fs/file.h"
#include "fs/path.h"
#include "home.h"

namespace standin {

namespace {
// A file:// URL or a plain path serves charts from a local directory, taken
// against the working directory of the call that registered it.
std::optional<std::string> localDir(const std::string& url) {
  if (url.starts_with("file://")) return url.substr(7);
  if (url.find("://") != std::string::npos) return std::nullopt;
  return url;
}
}  // namespace

int repoAddCmd(const Call& c) {
  const std::string name = c.inv.arg(0), url = c.inv.arg(1);
  if (!validName(name) || url.empty()) return fail("repo add needs a name and a URL");
  if (c.password && c.inv.option("--username").empty())
    return fail("--password-stdin needs --username");
  // An empty dir marks a repository that is not local; repoUpdateCmd relies on this to skip its
  // directory check.
  Repo r{url, ""};
  if (auto dir = localDir(url)) {
    // Stored as an absolute path so that a later call from another working directory still finds
    // the charts. The check comes before saveRepo, so a bad directory registers nothing.
    auto abs = fs::abs(*dir);
    if (!abs || !fs::dirExists(*abs)) {
      return fail("Looks like \"" + url +
                  "\" is not a valid chart repository or cannot be reached");
    }
    r.dir = *abs;
  }
  if (auto st = saveRepo(c.home, name, r); !st) return fail(st.error().message());
  std::printf("\"%s\" has been added to your repositories\n", name.c_str());
  return 0;
}

int repoUpdateCmd(const Call& c) {
  std::printf("Hang tight while we grab the latest from your chart repositories...\n");
  for (const auto& name : repoNames(c.home)) {
    auto r = loadRepo(c.home, name);
    // Nothing is fetched: a repository without a local directory counts as updated once its entry
    // loads, while a local one fails if its directory has since gone.
    bool ok = r && (r->dir.empty() || fs::dirExists(r->dir));
    if (ok)
      std::printf("...Successfully got an update from the \"%s\" chart repository\n", name.c_str());
    else
      std::printf("...Unable to get an update from the \"%s\" chart repository\n", name.c_str());
  }
  std::printf("Update Complete.\n");
  // A repository that could not be updated is only reported in the output; the exit code stays 0.
  return 0;
}

}  // namespace standin
