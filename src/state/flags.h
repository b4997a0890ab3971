// The option lists of Helm's upgrade, diff, template and lint runs for one release.
#pragma once

#include "errors/error.h"
#include "helmexec/helmexec.h"
#include "state/types.h"

namespace state {

// Each builder ends with namespaceAndValuesFlags' list and fails only when it
// does (or when the Helm version cannot be told), with its error unchanged.
// `release` is the state's own entry (or a copy of it): the temporary files made
// for it are recorded on it. Every list is written in the forms of the Helm
// version that `helm` writes (helm.HelmVersion()).

/// --version, --devel, --verify, --wait, --timeout, --force, --recreate-pods, values.
/// From Helm 3 on: timeouts carry their unit (300s) and a release with a
/// namespace gets --create-namespace unless createNamespace is false; Helm 4
/// takes --force-replace for --force and has no --recreate-pods (dropped, with
/// one warning per run).
errors::Result<helmexec::Flags> flagsForUpgrade(const HelmState& st, helmexec::Interface& helm,
                                                const ReleaseSpec& release);
/// --version, --devel, values.
errors::Result<helmexec::Flags> flagsForDiff(const HelmState& st, helmexec::Interface& helm,
                                             const ReleaseSpec& release);
/// --name NAME (even when empty), values; from Helm 3 on the name is a
/// positional argument (see helmexec::Interface::TemplateRelease): values only.
errors::Result<helmexec::Flags> flagsForTemplate(const HelmState& st, helmexec::Interface& helm,
                                                 const ReleaseSpec& release);
/// values only.
errors::Result<helmexec::Flags> flagsForLint(const HelmState& st, helmexec::Interface& helm,
                                             const ReleaseSpec& release);

/// The flags of a deletion: --purge when `purge` is set. From Helm 3 on a
/// deletion purges by itself and keeps the history only with --keep-history.
errors::Result<helmexec::Flags> deleteFlags(helmexec::Interface& helm, bool purge);

/// The flags of a test run: --cleanup when set, then --timeout. From Helm 3 on
/// the timeout carries its unit and --cleanup, which no longer exists, is
/// dropped with one warning per run.
errors::Result<helmexec::Flags> testFlags(helmexec::Interface& helm, bool cleanup, int64_t timeout);

/// Appends "--values ABS" for each additional values file, whatever happens,
/// and returns the errors met (on the state's file system): a path that cannot
/// be made absolute, and one that cannot be examined (with onlyMissing: only
/// one that does not exist).
errors::Errors appendValuesFiles(const HelmState& st, const std::vector<std::string>& files,
                                 helmexec::Flags& flags, bool onlyMissing);

/// The namespace Helm keeps the release in: the state's namespace, which
/// overrides every release's at sync, else the release's own ("" for Helm's
/// current namespace).
std::string releaseNamespace(const HelmState& st, const ReleaseSpec& release);

}  // namespace state
