// The option lists of Helm's upgrade, diff, template and lint runs for one release.
#pragma once

#include "errors/error.h"
#include "helmexec/helmexec.h"
#include "state/types.h"

namespace state {

// Each builder ends with namespaceAndValuesFlags' list and fails only when it
// does, with its error unchanged. `release` is the state's own entry (or a copy
// of it): the temporary files made for it are recorded on it.

/// --version, --devel, --verify, --wait, --timeout, --force, --recreate-pods, values.
errors::Result<helmexec::Flags> flagsForUpgrade(const HelmState& st, helmexec::Interface& helm,
                                                const ReleaseSpec& release);
/// --version, --devel, values.
errors::Result<helmexec::Flags> flagsForDiff(const HelmState& st, helmexec::Interface& helm,
                                             const ReleaseSpec& release);
/// --name NAME (even when empty), values.
errors::Result<helmexec::Flags> flagsForTemplate(const HelmState& st, helmexec::Interface& helm,
                                                 const ReleaseSpec& release);
/// values only.
errors::Result<helmexec::Flags> flagsForLint(const HelmState& st, helmexec::Interface& helm,
                                             const ReleaseSpec& release);

}  // namespace state
