// The command forms the stand-in honours. Each returns the exit status; what
// Helm would print goes to stdout, errors to stderr as "Error: ...".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "invocation.h"

namespace standin {

struct Call {
  std::string home;  ///< $HELM_STAND_IN_HOME, absolute
  Invocation inv;    ///< the arguments after the command words
  int major = 2;     ///< the Helm major version played (namespaced releases from 3 on)
  /// What --password-stdin read (one trailing line feed dropped, as Helm does).
  std::optional<std::string> password = {};
};

int upgradeCmd(const Call& c);
int statusCmd(const Call& c);
int historyCmd(const Call& c);
int deleteCmd(const Call& c);
int diffCmd(const Call& c);
int testCmd(const Call& c);
int rollbackCmd(const Call& c);
int repoAddCmd(const Call& c);
int repoUpdateCmd(const Call& c);
int dependencyCmd(const Call& c, const std::string& sub);
int fetchCmd(const Call& c);
int templateCmd(const Call& c);
int lintCmd(const Call& c);
int secretsDecCmd(const Call& c);
int secretsDecryptCmd(const Call& c);
int secretsEncCmd(const Call& c);
int getManifestCmd(const Call& c);
int pluginListCmd(const Call& c);
int registryLoginCmd(const Call& c);

/// An OCI chart reference taken apart.
struct OciChart {
  std::string host, repository, name, tag, digest;  ///< repository: HOST/PATH/CHART
};
/// oci://HOST/PATH/CHART[:TAG][@DIGEST]; nothing for any other reference.
std::optional<OciChart> parseOciRef(const std::string& ref);
/// The chart directory serving `o` (its tag, else `version`, must match its
/// Chart.yaml); Helm's kind of error when there is none or no login was made
/// to a registry that asks for one.
errors::Result<std::string> ociChartDir(const Call& c, const OciChart& o,
                                        const std::string& version);

/// Whether $HELM_STAND_IN_PLUGINS (NAME=VERSION,...; unset: diff and secrets)
/// lists the plug-in `name`.
bool pluginInstalled(const std::string& name);
/// The version listed for plug-in `name` ("" when not installed).
std::string pluginVersion(const std::string& name);

/// The objects an upgrade of `release` with `chart` and the installed form
/// `installed` deploys: a ConfigMap RELEASE-values holding it, then every
/// templates/*.yaml of a local chart with RELEASE-NAME replaced.
std::string manifestFor(const std::string& release, const std::string& chart,
                        const std::string& installed);

/// Prints "Error: MSG" to stderr and returns 1.
int fail(const std::string& msg);

/// True for names that can serve as a file name below the home directory.
bool validName(const std::string& name);

/// Chart.yaml's top-level "KEY:" value, or "" when the file or key is missing.
std::string chartField(const std::string& chartDir, const std::string& key);

/// The lines of `s` without their line feeds; a final line feed adds no empty line.
std::vector<std::string> lines(const std::string& s);

/// The lines of `a` and `b` with "- ", "+ " or "  " in front, in order.
std::string lineDiff(const std::string& a, const std::string& b);

}  // namespace standin
