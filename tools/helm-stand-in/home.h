// The simulated cluster and repository list, kept below $HELM_STAND_IN_HOME:
//   releases/NAME/spec       chart, version and values as installed (what diff compares)
//   releases/NAME/namespace  the namespace it went to
//   releases/NAME/revision   how many upgrades it has seen
//   releases/NAME/manifest   the objects it installed (what `get manifest` prints)
//   releases/NAME/status     the state of its last revision (deployed; a test may write
//                            pending-install, pending-upgrade or pending-rollback)
//   releases/NAME/history/N  chart, version and values of revision N, kept for rollback
//   releases/NAME/history/N.manifest  the objects revision N installed
//   repos/NAME               the repository's URL, then its directory
//   namespaces/NS            a namespace made by --create-namespace ("default" always exists)
#pragma once

#include <optional>
#include <string>

#include "errors/error.h"

namespace standin {

/// $HELM_STAND_IN_HOME, created when missing; an error when unset.
errors::Result<std::string> home();

struct Release {
  std::string spec;
  std::string namespace_;
  int revision = 0;
  std::string manifest;
  std::string status = "deployed";  ///< a finished operation leaves it deployed
};

std::optional<Release> loadRelease(const std::string& home, const std::string& name);
errors::Status saveRelease(const std::string& home, const std::string& name, const Release& r);
errors::Status removeRelease(const std::string& home, const std::string& name);
/// What an earlier revision installed, as rollback puts it back.
struct Revision {
  std::string spec;      ///< its chart, version and values
  std::string manifest;  ///< its objects
};
/// Revision `revision` of the release, when it was kept.
std::optional<Revision> loadRevision(const std::string& home, const std::string& name,
                                     int revision);

bool namespaceExists(const std::string& home, const std::string& ns);
errors::Status createNamespace(const std::string& home, const std::string& ns);

struct Repo {
  std::string url;
  std::string dir;  ///< the local directory serving its charts; empty for remote URLs
};

std::optional<Repo> loadRepo(const std::string& home, const std::string& name);
errors::Status saveRepo(const std::string& home, const std::string& name, const Repo& r);
/// The names of all registered repositories, sorted.
std::vector<std::string> repoNames(const std::string& home);

/// mkdir -p.
errors::Status makeDirs(const std::string& path);

}  // namespace standin
