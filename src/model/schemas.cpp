// One table per record: state-file key, template name, then merge and copy rules.
#include "model/schemas.h"

namespace model {

// Each row has a merge rule because helmDefaults is merged field by field: a row without one would
// silently drop what a later document gives. With fillEmpty a value equal to the type's default
// counts as not set, so the earliest document that gives something else wins; args accumulates
// instead.
const Schema<HelmSpec>& schemaOf(const HelmSpec*) {
  using R = HelmSpec;
  // Built on the first call, which the language makes thread-safe, and alive until program exit,
  // so the returned reference stays valid. The pointer argument only selects the overload and is
  // never read, which is why callers can pass null.
  static const Schema<R> s{
      "state.HelmSpec",
      "state.HelmSpec",
      {
          field("kubeContext", "KubeContext", &R::KubeContext, fillEmpty),
          field("tillerNamespace", "TillerNamespace", &R::TillerNamespace, fillEmpty),
          field("args", "Args", &R::Args, append),
          field("verify", "Verify", &R::Verify, fillEmpty),
          field("devel", "Devel", &R::Devel, fillEmpty),
          field("wait", "Wait", &R::Wait, fillEmpty),
          field("timeout", "Timeout", &R::Timeout, fillEmpty),
          field("recreatePods", "RecreatePods", &R::RecreatePods, fillEmpty),
          field("force", "Force", &R::Force, fillEmpty),
          field("createNamespace", "CreateNamespace", &R::CreateNamespace, fillEmpty),
          field("rollbackOnFailure", "", &R::RollbackOnFailure, fillEmpty),
          field("cleanupOnFail", "", &R::CleanupOnFail, fillEmpty),
          field("waitForJobs", "", &R::WaitForJobs, fillEmpty),
          field("serverSide", "", &R::ServerSide, fillEmpty),
          field("takeOwnership", "", &R::TakeOwnership, fillEmpty),
          field("kubeconfig", "", &R::Kubeconfig, fillEmpty),
      }};
  return s;
}

// No row has a merge rule, since the state's repositories list is appended entry by entry. Two
// documents that both name repository r leave two entries, the earlier first, and their fields are
// not combined.
const Schema<RepositorySpec>& schemaOf(const RepositorySpec*) {
  using R = RepositorySpec;
  static const Schema<R> s{
      "state.RepositorySpec",
      "state.RepositorySpec",
      {
          field("name", "Name", &R::Name),
          field("url", "URL", &R::URL),
          field("certFile", "CertFile", &R::CertFile),
          field("keyFile", "KeyFile", &R::KeyFile),
          field("username", "Username", &R::Username),
          field("password", "Password", &R::Password),
          field("oci", "OCI", &R::OCI),
          field("plainHttp", "PlainHTTP", &R::PlainHTTP),
          field("insecureSkipTLSverify", "InsecureSkipTLSverify", &R::InsecureSkipTLSverify),
          field("caFile", "CaFile", &R::CaFile),
      }};
  return s;
}

// Releases join across documents as whole list entries, so no row needs a merge rule. Moving a
// named row changes how a release prints. Key and template name can differ, as with set and
// SetValues or env and EnvValues.
const Schema<ReleaseSpec>& schemaOf(const ReleaseSpec*) {
  using R = ReleaseSpec;
  // A plain copy of values would share nested lists and maps with the original, so a change in one
  // would show in the other; reread prevents that. The generatedValues row has no key, view or
  // type function, so code that walks fields() must test for those before using them.
  static const Schema<R> s{
      "state.ReleaseSpec",
      "state.ReleaseSpec",
      {
          field("chart", "Chart", &R::Chart),
          field("version", "Version", &R::Version),
          field("verify", "Verify", &R::Verify),
          field("devel", "Devel", &R::Devel),
          field("wait", "Wait", &R::Wait),
          field("timeout", "Timeout", &R::Timeout),
          field("recreatePods", "RecreatePods", &R::RecreatePods),
          field("force", "Force", &R::Force),
          field("installed", "Installed", &R::Installed),
          field("missingFileHandler", "MissingFileHandler", &R::MissingFileHandler),
          field("hooks", "Hooks", &R::Hooks),
          field("name", "Name", &R::Name),
          field("namespace", "Namespace", &R::Namespace),
          field("labels", "Labels", &R::Labels),
          field("values", "Values", &R::Values, reread),
          field("secrets", "Secrets", &R::Secrets),
          field("set", "SetValues", &R::SetValues),
          field("env", "EnvValues", &R::EnvValues),
          field("valuesPathPrefix", "ValuesPathPrefix", &R::ValuesPathPrefix),
          // Not shown to templates: .Release prints as it did before the key existed.
          field("createNamespace", "", &R::CreateNamespace),
          field("rollbackOnFailure", "", &R::RollbackOnFailure),
          field("cleanupOnFail", "", &R::CleanupOnFail),
          field("waitForJobs", "", &R::WaitForJobs),
          field("serverSide", "", &R::ServerSide),
          field("takeOwnership", "", &R::TakeOwnership),
          field("needs", "", &R::Needs),
          field("kubeContext", "", &R::KubeContext),
          field("kubeconfig", "", &R::Kubeconfig),
          bookkeeping(&R::generatedValues),
      }};
  return s;
}

const Schema<SetValue>& schemaOf(const SetValue*) {
  using R = SetValue;
  static const Schema<R> s{"state.SetValue",
                           "state.SetValue",
                           {
                               field("name", "Name", &R::Name),
                               field("value", "Value", &R::Value),
                               field("file", "File", &R::File),
                               field("values", "Values", &R::Values),
                           }};
  return s;
}

// Decoding messages and the type text use the first name, views the second. The type text drops
// everything up to the dot, so state.Hook becomes Hook and a release's hooks read as "list of
// Hook".
const Schema<Hook>& schemaOf(const Hook*) {
  using R = Hook;
  // Templates know hooks by the hook bus's type name.
  static const Schema<R> s{"state.Hook",
                           "event.Hook",
                           {
                               field("name", "Name", &R::Name),
                               field("events", "Events", &R::Events),
                               field("command", "Command", &R::Command),
                               field("args", "Args", &R::Args),
                           }};
  return s;
}

// Environments join by name with addNew, so one declared twice keeps its first definition whole:
// prod with values [a.yaml], then prod with [b.yaml], stays at [a.yaml].
const Schema<EnvironmentSpec>& schemaOf(const EnvironmentSpec*) {
  using R = EnvironmentSpec;
  static const Schema<R> s{"state.EnvironmentSpec",
                           "state.EnvironmentSpec",
                           {
                               field("values", "Values", &R::Values),
                               field("secrets", "Secrets", &R::Secrets),
                               // Not shown to templates, as createNamespace.
                               field("kubeContext", "", &R::KubeContext),
                               field("kubeconfig", "", &R::Kubeconfig),
                           }};
  return s;
}

// Templates see the release nested under the single name ReleaseSpec. A key added to the release
// table is thereby accepted in a template's mapping too.
const Schema<TemplateSpec>& schemaOf(const TemplateSpec*) {
  using R = TemplateSpec;
  // A template's keys are a release's keys, written directly in its mapping.
  static const Schema<R> s{
      "state.TemplateSpec", "state.TemplateSpec", {inlined("ReleaseSpec", &R::Release)}};
  return s;
}

// FilePath and basePath belong to the file, not to a document: never merged.
const Schema<HelmState>& schemaOf(const HelmState*) {
  using R = HelmState;
  // Only helmDefaults goes on into another table when merging; the other rows treat their member
  // as a whole. The same later state is passed to each row, which moves from its own member, so a
  // member must not appear in two rows.
  static const Schema<R> s{
      "state.HelmState",
      "state.HelmState",
      {
          field("environments", "Environments", &R::Environments, addNew),
          field("helmDefaults", "HelmDefaults", &R::HelmDefaults, byField),
          field("quaydecks", "Quaydecks", &R::Quaydecks, append),
          field("context", "DeprecatedContext", &R::DeprecatedContext, fillEmpty),
          field("charts", "DeprecatedReleases", &R::DeprecatedReleases, append),
          field("namespace", "Namespace", &R::Namespace, fillEmpty),
          field("repositories", "Repositories", &R::Repositories, append),
          field("releases", "Releases", &R::Releases, append),
          field("templates", "Templates", &R::Templates, addNew),
      }};
  return s;
}

}  // namespace model
