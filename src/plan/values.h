// Values files, secrets, inline values and single overrides as Helm options.
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "load/types.h"

namespace state {

/// What a release gives Helm as values.
struct ValuesArgs {
  /// Values files, decrypted secrets, "--set"/"--set-file" and the env
  /// overrides, in that order (the forms place the namespace).
  helmexec::Flags flags;
  /// From Helm 3 on: "--values PATH" of a file private to the run that holds
  /// the set values and env overrides holding a secret, which no other user
  /// may read in the process table. Placed after every other values file, so
  /// that it wins over them as those --set arguments would (Helm applies
  /// --set after all values files). Empty when there is none.
  helmexec::Flags secretSets;
  /// Helm 2's --set arguments that hold a secret: it has them as always,
  /// visible to every user of the machine while it runs.
  helmexec::Flags visible;
};

/// The values arguments of `release`. Every temporary file made is claimed
/// through the release's generatedValues handle (shared by its copies), so
/// Clean finds it even when the call fails half-way.
errors::Result<ValuesArgs> valuesFlags(const HelmState& st, helmexec::Helm& helm,
                                       const ReleaseSpec& release);

/// The bytes of the values file at `path`, rendered with the state's
/// environment and namespace when its name ends in ".gotmpl".
errors::Result<std::string> RenderValuesFileToBytes(const HelmState& st, const std::string& path);

/// `value` with "{", "}" and "," backslash-escaped for Helm's --set syntax.
std::string escape(std::string_view value);

/// Removes every temporary file recorded on the state's releases, through the
/// state's file system (the real one forgets each in the process's record).
errors::Errors Clean(const HelmState& st);

}  // namespace state
