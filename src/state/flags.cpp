#include "state/flags.h"

#include <fmt/format.h>

#include "state/values.h"

namespace state {

namespace {

using helmexec::Flags;

// The release's own value replaces the default entirely (devel, timeout).
template <class T>
T overriding(const std::optional<T>& own, T fallback) {
  return own.has_value() ? *own : fallback;
}

// A default's true is not switched off by the release (verify, wait, ...).
bool either(const std::optional<bool>& own, bool fallback) {
  return own.value_or(false) || fallback;
}

void versionAndDevel(const HelmState& st, const ReleaseSpec& r, Flags& flags) {
  if (!r.Version.empty()) {
    flags.push_back("--version");
    flags.push_back(r.Version);
  }
  if (overriding(r.Devel, st.HelmDefaults.Devel)) flags.push_back("--devel");
}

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
  const HelmSpec& d = st.HelmDefaults;
  Flags flags;
  versionAndDevel(st, release, flags);
  if (either(release.Verify, d.Verify)) flags.push_back("--verify");
  if (either(release.Wait, d.Wait)) flags.push_back("--wait");
  if (int64_t timeout = overriding(release.Timeout, d.Timeout); timeout != 0) {
    flags.push_back("--timeout");
    flags.push_back(fmt::format("{}", timeout));
  }
  if (either(release.Force, d.Force)) flags.push_back("--force");
  if (either(release.RecreatePods, d.RecreatePods)) flags.push_back("--recreate-pods");
  return appendValues(st, helm, release, std::move(flags));
}

errors::Result<Flags> flagsForDiff(const HelmState& st, helmexec::Interface& helm,
                                   const ReleaseSpec& release) {
  Flags flags;
  versionAndDevel(st, release, flags);
  return appendValues(st, helm, release, std::move(flags));
}

errors::Result<Flags> flagsForTemplate(const HelmState& st, helmexec::Interface& helm,
                                       const ReleaseSpec& release) {
  return appendValues(st, helm, release, {"--name", release.Name});
}

errors::Result<Flags> flagsForLint(const HelmState& st, helmexec::Interface& helm,
                                   const ReleaseSpec& release) {
  return appendValues(st, helm, release, {});
}

}  // namespace state
