// Merging of user-supplied Helm arguments with the state's defaults.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace args {

/// One kept occurrence of a flag.
struct keyVal {
  std::string key;         // the flag as given, e.g. "--set"
  std::string val;         // empty when the flag has no value
  bool spaceFlag = false;  // value emitted as its own argument rather than "flag=val"
};

/// The flags of one merge: first occurrence wins, except for the repeatable
/// flags "--set", "-f" and "--values", whose occurrences all stay together.
struct argMap {
  std::map<std::string, std::vector<keyVal>> m;
  std::vector<std::string> flags;  // each flag once, in first-seen order

  void SetArg(const std::string& flag, const std::string& arg, bool isSpace);
  /// The kept flags as command-line arguments, in first-seen order.
  std::vector<std::string> emit() const;
};

/// The `--args` text merged with helmDefaults' args, tillerNamespace and
/// kubeContext, in that order of precedence; empty when there is nothing to pass.
std::vector<std::string> GetArgs(std::string_view args, const model::HelmState& st);

}  // namespace args
