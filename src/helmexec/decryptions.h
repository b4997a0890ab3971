// What one run has decrypted: each secrets file once, its clear text kept in
// memory (a private file, fs/private_file.h) for the rest of the run, and the
// plug-ins its Helm program lists. Shared by every executor of the run (see
// HelmVersions), so a diff and a sync of one file, both passes of a state
// file and an environment's secrets all decrypt it once.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace helmexec {

/// The version column of plug-in `name` in the output of `helm plugin list`
/// (a header line, then name and version first on each line): empty when the
/// line has no version, none when no plug-in of that name is listed.
std::optional<std::string_view> pluginVersion(std::string_view pluginList, std::string_view name);

/// The major version of the secrets plug-in in such a list; none when no
/// plug-in named "secrets" is listed.
std::optional<int> secretsPluginMajor(std::string_view pluginList);

class Decryptions {
 public:
  using Decrypt = std::function<errors::Result<std::string>()>;
  using ListPlugins = std::function<errors::Result<std::string>()>;

  /// The private path that holds the clear text of `path`: what decrypt()
  /// returns the first time the run asks for `path`, the same answer (or the
  /// same failure) every later time. One decryption at a time per run.
  errors::Result<std::string> once(const std::string& path, const Decrypt& decrypt);

  /// What list() gave the first time the run asks for its Helm's plug-ins
  /// (a run has one Helm program): the secrets and the diff plug-in checks
  /// share one `plugin list`.
  errors::Result<std::string> pluginList(const ListPlugins& list);

 private:
  std::mutex decryptMu_;
  std::map<std::string, errors::Result<std::string>> decrypted_;
  std::mutex listMu_;
  std::optional<errors::Result<std::string>> list_;
};

}  // namespace helmexec
