// The key tables of the state records, and reading a state file's documents
// through them.
#include "state/decode.h"
#include "yaml/yaml.h"

namespace state {

using yaml::field;

// The pointer parameter is unnamed and never read: its type alone picks the overload. Several keys
// here, such as wait, timeout and force, also stand in the ReleaseSpec table; the two lists are
// separate, so a key added to one is not added to the other.
const yaml::Schema<HelmSpec>& yamlSchema(const HelmSpec*) {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. C++ runs this initialization once even when several threads arrive together.
  static const yaml::Schema<HelmSpec> s{
      "state.HelmSpec",
      {field("kubeContext", &HelmSpec::KubeContext), field("tillerNamespace", &HelmSpec::TillerNamespace),
       field("args", &HelmSpec::Args), field("verify", &HelmSpec::Verify),
       field("devel", &HelmSpec::Devel), field("wait", &HelmSpec::Wait),
       field("timeout", &HelmSpec::Timeout), field("recreatePods", &HelmSpec::RecreatePods),
       field("force", &HelmSpec::Force), field("createNamespace", &HelmSpec::CreateNamespace)}};
  return s;
}

const yaml::Schema<RepositorySpec>& yamlSchema(const RepositorySpec*) {
  static const yaml::Schema<RepositorySpec> s{
      "state.RepositorySpec",
      {field("name", &RepositorySpec::Name), field("url", &RepositorySpec::URL),
       field("certFile", &RepositorySpec::CertFile), field("keyFile", &RepositorySpec::KeyFile),
       field("username", &RepositorySpec::Username), field("password", &RepositorySpec::Password)}};
  return s;
}

// Key and member names do not always match: set fills SetValues and env fills EnvValues. Renaming
// a member leaves the file format alone, while changing a key string changes what users may write.
const yaml::Schema<ReleaseSpec>& yamlSchema(const ReleaseSpec*) {
  static const yaml::Schema<ReleaseSpec> s{
      "state.ReleaseSpec",
      {field("chart", &ReleaseSpec::Chart), field("version", &ReleaseSpec::Version),
       field("verify", &ReleaseSpec::Verify), field("devel", &ReleaseSpec::Devel),
       field("wait", &ReleaseSpec::Wait), field("timeout", &ReleaseSpec::Timeout),
       field("recreatePods", &ReleaseSpec::RecreatePods), field("force", &ReleaseSpec::Force),
       field("installed", &ReleaseSpec::Installed),
       field("missingFileHandler", &ReleaseSpec::MissingFileHandler),
       field("hooks", &ReleaseSpec::Hooks), field("name", &ReleaseSpec::Name),
       field("namespace", &ReleaseSpec::Namespace), field("labels", &ReleaseSpec::Labels),
       field("values", &ReleaseSpec::Values), field("secrets", &ReleaseSpec::Secrets),
       field("set", &ReleaseSpec::SetValues), field("env", &ReleaseSpec::EnvValues),
       field("valuesPathPrefix", &ReleaseSpec::ValuesPathPrefix),
       field("createNamespace", &ReleaseSpec::CreateNamespace)}};
  return s;
}

const yaml::Schema<SetValue>& yamlSchema(const SetValue*) {
  static const yaml::Schema<SetValue> s{
      "state.SetValue",
      {field("name", &SetValue::Name), field("value", &SetValue::Value),
       field("file", &SetValue::File), field("values", &SetValue::Values)}};
  return s;
}

const yaml::Schema<Hook>& yamlSchema(const Hook*) {
  static const yaml::Schema<Hook> s{
      "state.Hook",
      {field("name", &Hook::Name), field("events", &Hook::Events),
       field("command", &Hook::Command), field("args", &Hook::Args)}};
  return s;
}

const yaml::Schema<EnvironmentSpec>& yamlSchema(const EnvironmentSpec*) {
  static const yaml::Schema<EnvironmentSpec> s{
      "state.EnvironmentSpec",
      {field("values", &EnvironmentSpec::Values), field("secrets", &EnvironmentSpec::Secrets)}};
  return s;
}

const yaml::Schema<TemplateSpec>& yamlSchema(const TemplateSpec*) {
  // A template's keys are a release's keys, written directly in its mapping.
  static const yaml::Schema<TemplateSpec> s{"state.TemplateSpec",
                                            {yaml::inlined(&TemplateSpec::Release)}};
  return s;
}

// The keys context and charts fill the members marked Deprecated, so files that use them still
// decode. FilePath and basePath have no entry, so a document cannot set them through this table.
const yaml::Schema<HelmState>& yamlSchema(const HelmState*) {
  static const yaml::Schema<HelmState> s{
      "state.HelmState",
      {field("environments", &HelmState::Environments),
       field("helmDefaults", &HelmState::HelmDefaults), field("quaydecks", &HelmState::Quaydecks),
       field("context", &HelmState::DeprecatedContext),
       field("charts", &HelmState::DeprecatedReleases), field("namespace", &HelmState::Namespace),
       field("repositories", &HelmState::Repositories), field("releases", &HelmState::Releases),
       field("templates", &HelmState::Templates)}};
  return s;
}

// Returns the documents unmerged and in file order. The first failure ends the reading and drops
// the documents decoded before it: a fault in the second one gives a DocumentError with index 2
// and no states.
std::expected<std::vector<HelmState>, DocumentError> decodeDocuments(std::string_view content,
                                                                     bool strict) {
  std::vector<HelmState> docs;
  yaml::Reader reader(content);
  for (int index = 1;; ++index) {
    auto node = reader.next();
    // The error test comes first because *node may be read only when node holds a value. An empty
    // inner value then marks the end of the content, which is the only successful way out of the
    // loop.
    if (!node) return std::unexpected(DocumentError{index, node.error()});
    if (!*node) return docs;
    // Each document starts from a fresh state, so fields set by one do not show up in the next.
    HelmState doc;
    if (auto st = yaml::decodeRecord(**node, doc, strict); !st)
      return std::unexpected(DocumentError{index, st.error()});
    docs.push_back(std::move(doc));
  }
}

}  // namespace state
