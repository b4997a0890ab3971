// OCI registries among a state's repositories, and where a release's chart
// comes from when it lies in one.
#pragma once

#include <string>

#include "errors/error.h"
#include "helmexec/forms.h"
#include "load/types.h"

namespace state {

/// Whether the entry is an OCI registry (`oci: true`, or a url oci://...),
/// which is logged in to rather than added as a chart repository.
bool isRegistry(const RepositorySpec& r);
/// The registry's HOST[:PORT], as `registry login` takes it.
std::string registryHost(const RepositorySpec& r);
/// How Helm reaches the registry.
helmexec::RegistryAccess registryAccess(const RepositorySpec& r);

/// The chart a release hands to Helm and how: a REGISTRY/chart reference
/// spelled out as oci://HOST/PATH/chart, a digest version (1.2.3@sha256:...)
/// moved into the reference, and the options that reach the registry. Any
/// other chart (local ones too) and its version are left as written.
struct ChartSource {
  std::string chart;
  std::string version;
  helmexec::Flags access;
  bool oci = false;
};
ChartSource chartSource(const HelmState& st, const ReleaseSpec& r, int helmVersion);

/// Refuses a release whose chart is in an OCI registry but names no version:
/// which chart it gets would change with every push.
errors::Status CheckOciVersions(const HelmState& st);

}  // namespace state
