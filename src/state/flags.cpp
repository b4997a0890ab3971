/*
 * Builds the option list for one Helm run on one release by laying the release's settings over the
 * state's defaults. A list for upgrade, diff, template or lint starts with the run's own options
 * and ends with the namespace and values flags, which come from one shared helper so that these
 * runs work on the same values. Where the spelling of an option depends on the Helm version, the
 * executor is asked for it first, and its error ends the build. No state is kept here between
 * calls; the executor is what keeps a warning from being repeated.
 */
#include "state/flags.h"

#include <fmt/format.h>

#include "fs/error.h"
#include "state/values.h"

namespace state {

namespace {

using helmexec::Flags;

// The release's own value replaces the default entirely (devel, timeout).
template <class T>
T overriding(const std::optional<T>& own, T fallback) {
  // An explicit zero or false counts as set: a release timeout of 0 over a default of 600 gives 0,
  // which flagsForUpgrade then leaves out.
  return own.has_value() ? *own : fallback;
}

// A default's true is not switched off by the release (verify, wait, ...).
bool either(const std::optional<bool>& own, bool fallback) {
  // An unset value and an explicit false give the same result here, unlike in overriding.
  return own.value_or(false) || fallback;
}

// Shared by upgrade and diff, so that a diff is made against the same chart version that an
// upgrade would install.
void versionAndDevel(const HelmState& st, const ReleaseSpec& r, Flags& flags) {
  if (!r.Version.empty()) {
    flags.push_back("--version");
    flags.push_back(r.Version);
  }
  if (overriding(r.Devel, st.HelmDefaults.Devel)) flags.push_back("--devel");
}

// Helm 2 takes seconds as a bare number; Helm 3 and 4 a duration with its unit.
std::string timeoutValue(int64_t seconds, int version) {
  return version == 2 ? fmt::format("{}", seconds) : fmt::format("{}s", seconds);
}

// Takes the list by value and hands it back extended; when the values fail, the options gathered
// so far are dropped and only the error is returned.
errors::Result<Flags> appendValues(const HelmState& st, helmexec::Interface& helm,
                                   const ReleaseSpec& r, Flags flags) {
  auto shared = namespaceAndValuesFlags(st, helm, r);
  if (!shared) return errors::fail(shared.error());
  flags.insert(flags.end(), shared->begin(), shared->end());
  return flags;
}

}  // namespace

errors::Result<Flags> flagsForUpgrade(const HelmState& st, helmexec::Interface& helm,
                                      const ReleaseSpec& release) {
  // Asked before anything else, so an unknown version returns before namespaceAndValuesFlags has
  // done any work.
  auto version = helm.HelmVersion();
  if (!version) return errors::fail(version.error());
  const int v = *version;
  const HelmSpec& d = st.HelmDefaults;
  Flags flags;
  versionAndDevel(st, release, flags);
  if (either(release.Verify, d.Verify)) flags.push_back("--verify");
  if (either(release.Wait, d.Wait)) flags.push_back("--wait");
  // Zero means no option, which leaves Helm its own timeout. A negative number is passed on as it
  // is: -5 gives "-5" for Helm 2 and "-5s" later.
  if (int64_t timeout = overriding(release.Timeout, d.Timeout); timeout != 0) {
    flags.push_back("--timeout");
    flags.push_back(timeoutValue(timeout, v));
  }
  if (either(release.Force, d.Force)) {
    // Helm 4 upgrades with server-side apply by default, which refuses a
    // forced replace: force means client-side there.
    if (v == 4)
      flags.insert(flags.end(), {"--force-replace", "--server-side=false"});
    else
      flags.push_back("--force");
  }
  if (either(release.RecreatePods, d.RecreatePods)) {
    if (v == 4)
      helm.WarnOnce("--recreate-pods is dropped: Helm 4 has no such option of helm upgrade");
    else
      flags.push_back("--recreate-pods");
  }
  // Helm 2's Tiller made a missing namespace; Helm 3 does so only when asked.
  // The release's own setting overrides the default, which is true.
  if (v >= 3 && !release.Namespace.empty() &&
      overriding(release.CreateNamespace, d.CreateNamespace.value_or(true)))
    flags.push_back("--create-namespace");
  return appendValues(st, helm, release, std::move(flags));
}

errors::Result<Flags> flagsForDiff(const HelmState& st, helmexec::Interface& helm,
                                   const ReleaseSpec& release) {
  // No version is needed: --version and --devel are written the same way for Helm 2, 3 and 4.
  Flags flags;
  versionAndDevel(st, release, flags);
  return appendValues(st, helm, release, std::move(flags));
}

errors::Result<Flags> flagsForTemplate(const HelmState& st, helmexec::Interface& helm,
                                       const ReleaseSpec& release) {
  auto version = helm.HelmVersion();
  if (!version) return errors::fail(version.error());
  if (*version >= 3) return appendValues(st, helm, release, {});
  return appendValues(st, helm, release, {"--name", release.Name});
}

errors::Result<Flags> flagsForLint(const HelmState& st, helmexec::Interface& helm,
                                   const ReleaseSpec& release) {
  return appendValues(st, helm, release, {});
}

errors::Result<Flags> deleteFlags(helmexec::Interface& helm, bool purge) {
  auto version = helm.HelmVersion();
  if (!version) return errors::fail(version.error());
  if (*version == 2) return purge ? Flags{"--purge"} : Flags{};
  return purge ? Flags{} : Flags{"--keep-history"};
}

errors::Result<Flags> testFlags(helmexec::Interface& helm, bool cleanup, int64_t timeout) {
  auto version = helm.HelmVersion();
  if (!version) return errors::fail(version.error());
  Flags flags;
  if (cleanup && *version == 2) flags.push_back("--cleanup");
  if (cleanup && *version != 2)
    helm.WarnOnce(
        fmt::format("--cleanup is dropped: Helm {} has no such option of helm test", *version));
  // Written even for 0, unlike in flagsForUpgrade: a timeout of 0 gives "0" for Helm 2 and "0s"
  // later.
  flags.push_back("--timeout");
  flags.push_back(timeoutValue(timeout, *version));
  return flags;
}

errors::Errors appendValuesFiles(const HelmState& st, const std::vector<std::string>& files,
                                 helmexec::Flags& flags, bool onlyMissing) {
  host::FileSystem& fsys = *model::filesOf(st);
  errors::Errors errs;
  for (const auto& file : files) {
    // Stays as written when abs fails. The path is still examined and appended then, so one file
    // can yield two errors.
    std::string path = file;
    if (auto abs = fsys.abs(file)) {
      path = *abs;
    } else {
      errs.push_back(abs.error());
    }
    // With onlyMissing, a failure of another kind, such as denied permission, is passed over here
    // and left for Helm to meet.
    if (auto info = fsys.stat(path); !info && (!onlyMissing || fs::isNotExist(info.error())))
      errs.push_back(info.error());
    flags.push_back("--values");
    flags.push_back(path);
  }
  return errs;
}

std::string releaseNamespace(const HelmState& st, const ReleaseSpec& release) {
  return st.Namespace.empty() ? release.Namespace : st.Namespace;
}

}  // namespace state
