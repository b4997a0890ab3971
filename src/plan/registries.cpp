#include "plan/registries.h"

#include <string_view>

#include "plan/paths.h"

namespace state {

namespace {

// HOST[:PORT]/PATH of a registry, without scheme or trailing slash.
std::string registryLocation(const RepositorySpec& r) {
  std::string_view url = r.URL;
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos)
    url.remove_prefix(scheme + 3);
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

constexpr std::string_view kOci = "oci://";

// The registry entry an oci:// reference lies in: the one whose location is
// the longest leading part of it, at a path boundary.
const RepositorySpec* registryOf(const HelmState& st, std::string_view ref) {
  const RepositorySpec* best = nullptr;
  size_t bestLen = 0;
  for (const auto& r : st.Repositories) {
    if (!isRegistry(r)) continue;
    std::string loc = registryLocation(r);
    if (loc.empty() || !ref.starts_with(loc)) continue;
    if (ref.size() > loc.size() && ref[loc.size()] != '/' && ref[loc.size()] != ':' &&
        ref[loc.size()] != '@')
      continue;
    if (loc.size() > bestLen) best = &r, bestLen = loc.size();
  }
  return best;
}

}  // namespace

helmexec::RegistryAccess registryAccess(const RepositorySpec& r) {
  return {r.PlainHTTP, r.InsecureSkipTLSverify, r.CaFile, r.CertFile, r.KeyFile};
}

bool isRegistry(const RepositorySpec& r) { return r.OCI || r.URL.starts_with(kOci); }

std::string registryHost(const RepositorySpec& r) {
  std::string loc = registryLocation(r);
  return loc.substr(0, loc.find('/'));
}

ChartSource chartSource(const HelmState& st, const ReleaseSpec& r, int helmVersion) {
  // A local chart is none of this: it is left as written.
  ChartSource src{r.Chart, r.Version, {}, false};
  const RepositorySpec* registry = nullptr;
  if (src.chart.starts_with(kOci)) {
    src.oci = true;
    registry = registryOf(st, std::string_view(src.chart).substr(kOci.size()));
  } else if (size_t slash = src.chart.find('/'); slash != std::string::npos) {
    const std::string repo = src.chart.substr(0, slash);
    for (const auto& e : st.Repositories)
      if (e.Name == repo && isRegistry(e)) registry = &e;
    if (registry) {
      src.oci = true;
      src.chart = std::string(kOci) + registryLocation(*registry) + src.chart.substr(slash);
    }
  }
  if (registry) src.access = helmexec::registryChartFlags(registryAccess(*registry));
  // Neither Helm takes a digest in --version: it belongs to the reference.
  // Helm 3 pulls CHART:TAG@DIGEST by its tag alone, unchecked, so it is
  // given the digest only; Helm 4 checks both.
  if (src.oci) {
    if (size_t at = src.version.find('@'); at != std::string::npos) {
      const std::string tag = src.version.substr(0, at), digest = src.version.substr(at + 1);
      src.chart += (helmVersion >= 4 && !tag.empty() ? ":" + tag : "") + "@" + digest;
      src.version.clear();
    }
  }
  return src;
}

errors::Status CheckOciVersions(const HelmState& st) {
  for (const auto& r : st.Releases)
    if (r.Version.empty() && chartSource(st, r, 3).oci)
      return errors::fail(errors::Errorf("release \"{}\": an OCI chart needs a version", r.Name));
  return {};
}

}  // namespace state
