// The Helm version the stand-in plays, and the command forms that version
// refuses: Helm 2's forms are refused by 3 and 4 as those answer them, and
// the later forms by Helm 2.
#pragma once

#include <optional>
#include <string>

#include "invocation.h"

namespace standin {

/// What `version --short` prints: $HELM_STAND_IN_VERSION, or v2.17.0 when unset.
std::string versionText();

/// The major version of versionText() (2 for anything that does not read as vN.).
int majorVersion();

/// Prints Helm's error and returns its exit status when the command `word`
/// (the first command word) uses an option or value that Helm `major` refuses;
/// prints the deprecation notices of options it still takes. nullopt: accepted.
std::optional<int> refusedForm(const std::string& word, const Invocation& inv, int major);

}  // namespace standin
