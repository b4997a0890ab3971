// The key→field tables of the state records, and reading a state file's
// documents through them.
#include "state/decode.h"
#include "state/decode_node.h"
#include "yaml/yaml.h"

namespace state {

namespace decoding {

// Records nested in records decode through their own tables.
errors::Status decode(const yaml::Node& n, HelmSpec& out, const Options& o);
errors::Status decode(const yaml::Node& n, RepositorySpec& out, const Options& o);
errors::Status decode(const yaml::Node& n, ReleaseSpec& out, const Options& o);
errors::Status decode(const yaml::Node& n, SetValue& out, const Options& o);
errors::Status decode(const yaml::Node& n, Hook& out, const Options& o);
errors::Status decode(const yaml::Node& n, EnvironmentSpec& out, const Options& o);
errors::Status decode(const yaml::Node& n, TemplateSpec& out, const Options& o);

namespace {

// Inline values keep the reader's shapes: the list is read as a whole, so
// mappings inside it are maps with keys of any scalar kind.
errors::Status decodeValues(const yaml::Node& n, ReleaseSpec& r, const Options&) {
  r.Values.clear();
  if (isNull(n.resolved())) return {};
  if (n.resolved().kind != yaml::NodeKind::Sequence) return errors::fail(mismatch(n.resolved(), "a list"));
  auto v = yaml::toValue(n);
  if (!v) return errors::fail(v.error());
  r.Values = v->list();
  return {};
}

const Table<HelmSpec>& helmSpecTable() {
  static const Table<HelmSpec> t{"HelmSpec",
                                 {field("kubeContext", &HelmSpec::KubeContext),
                                  field("tillerNamespace", &HelmSpec::TillerNamespace),
                                  field("args", &HelmSpec::Args), field("verify", &HelmSpec::Verify),
                                  field("devel", &HelmSpec::Devel), field("wait", &HelmSpec::Wait),
                                  field("timeout", &HelmSpec::Timeout),
                                  field("recreatePods", &HelmSpec::RecreatePods),
                                  field("force", &HelmSpec::Force)}};
  return t;
}

const Table<RepositorySpec>& repositoryTable() {
  static const Table<RepositorySpec> t{
      "RepositorySpec",
      {field("name", &RepositorySpec::Name), field("url", &RepositorySpec::URL),
       field("certFile", &RepositorySpec::CertFile), field("keyFile", &RepositorySpec::KeyFile),
       field("username", &RepositorySpec::Username), field("password", &RepositorySpec::Password)}};
  return t;
}

const Table<ReleaseSpec>& releaseTable() {
  static const Table<ReleaseSpec> t{
      "ReleaseSpec",
      {field("chart", &ReleaseSpec::Chart), field("version", &ReleaseSpec::Version),
       field("verify", &ReleaseSpec::Verify), field("devel", &ReleaseSpec::Devel),
       field("wait", &ReleaseSpec::Wait), field("timeout", &ReleaseSpec::Timeout),
       field("recreatePods", &ReleaseSpec::RecreatePods), field("force", &ReleaseSpec::Force),
       field("installed", &ReleaseSpec::Installed),
       field("missingFileHandler", &ReleaseSpec::MissingFileHandler),
       field("hooks", &ReleaseSpec::Hooks), field("name", &ReleaseSpec::Name),
       field("namespace", &ReleaseSpec::Namespace), field("labels", &ReleaseSpec::Labels),
       Field<ReleaseSpec>{"values", decodeValues}, field("secrets", &ReleaseSpec::Secrets),
       field("set", &ReleaseSpec::SetValues), field("env", &ReleaseSpec::EnvValues),
       field("valuesPathPrefix", &ReleaseSpec::ValuesPathPrefix)}};
  return t;
}

const Table<SetValue>& setValueTable() {
  static const Table<SetValue> t{"SetValue",
                                 {field("name", &SetValue::Name), field("value", &SetValue::Value),
                                  field("file", &SetValue::File), field("values", &SetValue::Values)}};
  return t;
}

const Table<Hook>& hookTable() {
  static const Table<Hook> t{"Hook",
                             {field("name", &Hook::Name), field("events", &Hook::Events),
                              field("command", &Hook::Command), field("args", &Hook::Args)}};
  return t;
}

const Table<EnvironmentSpec>& environmentTable() {
  static const Table<EnvironmentSpec> t{
      "EnvironmentSpec",
      {field("values", &EnvironmentSpec::Values), field("secrets", &EnvironmentSpec::Secrets)}};
  return t;
}

const Table<HelmState>& helmStateTable() {
  static const Table<HelmState> t{
      "HelmState",
      {field("environments", &HelmState::Environments),
       field("helmDefaults", &HelmState::HelmDefaults), field("quaydecks", &HelmState::Quaydecks),
       field("context", &HelmState::DeprecatedContext),
       field("charts", &HelmState::DeprecatedReleases), field("namespace", &HelmState::Namespace),
       field("repositories", &HelmState::Repositories), field("releases", &HelmState::Releases),
       field("templates", &HelmState::Templates)}};
  return t;
}

}  // namespace

errors::Status decode(const yaml::Node& n, HelmSpec& out, const Options& o) {
  return decodeRecord(n, out, helmSpecTable(), o);
}
errors::Status decode(const yaml::Node& n, RepositorySpec& out, const Options& o) {
  return decodeRecord(n, out, repositoryTable(), o);
}
errors::Status decode(const yaml::Node& n, ReleaseSpec& out, const Options& o) {
  return decodeRecord(n, out, releaseTable(), o);
}
errors::Status decode(const yaml::Node& n, SetValue& out, const Options& o) {
  return decodeRecord(n, out, setValueTable(), o);
}
errors::Status decode(const yaml::Node& n, Hook& out, const Options& o) {
  return decodeRecord(n, out, hookTable(), o);
}
errors::Status decode(const yaml::Node& n, EnvironmentSpec& out, const Options& o) {
  return decodeRecord(n, out, environmentTable(), o);
}
errors::Status decode(const yaml::Node& n, TemplateSpec& out, const Options& o) {
  return decodeRecord(n, out.Release, releaseTable(), o);
}

}  // namespace decoding

std::expected<std::vector<HelmState>, DocumentError> decodeDocuments(std::string_view content,
                                                                     bool strict) {
  std::vector<HelmState> docs;
  yaml::Reader reader(content);
  decoding::Options o{strict};
  for (int index = 1;; ++index) {
    auto node = reader.next();
    if (!node) return std::unexpected(DocumentError{index, node.error()});
    if (!*node) return docs;
    HelmState doc;
    if (auto st = decoding::decodeRecord(**node, doc, decoding::helmStateTable(), o); !st)
      return std::unexpected(DocumentError{index, st.error()});
    docs.push_back(std::move(doc));
  }
}

}  // namespace state
