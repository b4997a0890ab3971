// The selected environment: its values files, then its secrets files, merged
// in order into one map.
#include "load/environment_load.h"

#include <fmt/format.h>

#include <cctype>

#include "fs/error.h"
#include "fs/path.h"
#include "helmexec/decrypt_secret.h"
#include "helmexec/redact.h"
#include "tmpl/data.h"
#include "tmpl/file_renderer.h"
#include "value/merge.h"
#include "yaml/yaml.h"

namespace state {

namespace {

using value::Value;

// Every text held in a decrypted secrets document is kept from the logs: the
// values are rendered into state files and values files, which debug logs show.
void registerLeafTexts(const Value& v, helmexec::Secrets& secrets) {
  switch (v.kind()) {
    case value::Kind::String:
      secrets.add(v.asString());
      break;
    case value::Kind::List:
      for (const auto& e : v.list()) registerLeafTexts(e, secrets);
      break;
    case value::Kind::Map:
      for (const auto& [k, e] : v.map()) registerLeafTexts(e, secrets);
      break;
    case value::Kind::AnyMap:
      for (const auto& [k, e] : v.anyMap().entries()) registerLeafTexts(e, secrets);
      break;
    default:
      break;
  }
}

}  // namespace

void registerSecretTexts(std::string_view bytes, helmexec::Secrets& secrets) {
  if (auto m = yaml::fromYaml(bytes)) registerLeafTexts(*m, secrets);
}

namespace {

// Decodes one file's bytes as a text-keyed map and merges it over `acc`; the
// texts of a secrets file are registered with the run's `secrets`.
errors::Status mergeYaml(std::string_view bytes, value::Map& acc,
                         helmexec::Secrets* secrets = nullptr) {
  auto m = yaml::fromYaml(bytes);
  if (!m) return errors::fail(m.error());
  if (secrets) registerLeafTexts(*m, *secrets);
  value::mergeOverride(acc, m->map());
  return {};
}

// Values files are templates over an environment without name or values.
errors::Result<std::string> valuesFileBytes(const std::string& full, const ReadFileFn& readFile) {
  tmpl::Context ctx{.preRender = false, .basePath = fs::dir(full), .readFile = readFile};
  tmpl::FileRenderer renderer{.ReadFile = readFile,
                              .context = &ctx,
                              .Data = tmpl::EnvironmentTemplateData(model::EmptyEnvironment, "")};
  return renderer.RenderToBytes(full);
}

errors::Status mergeValuesFile(const HelmState& st, const std::string& path,
                               const ReadFileFn& readFile, value::Map& acc) {
  auto bytes = valuesFileBytes(envFilePath(st, path), readFile);
  errors::Status s = bytes ? mergeYaml(*bytes, acc) : errors::fail(bytes.error());
  if (!s)
    return errors::fail(
        errors::Errorf("failed to load environment values file \"{}\": {}", path, s.error()));
  return {};
}

// The YAML reader's messages quote the text they stumbled on; of decrypted
// content only the line is told.
std::string undecodableSecret(std::string_view readerMessage) {
  std::string line;
  if (size_t at = readerMessage.find("line "); at != std::string_view::npos) {
    size_t digits = at + 5;
    while (digits < readerMessage.size() &&
           std::isdigit(static_cast<unsigned char>(readerMessage[digits])))
      ++digits;
    if (digits > at + 5) line = fmt::format(" at {}", readerMessage.substr(at, digits - at));
  }
  return fmt::format(
      "the decrypted content does not decode as a map of values{} (the reader's message is "
      "withheld, "
      "as it may quote secret values)",
      line);
}

// Reads the decrypted copy and removes it at once, whatever the read gave, so
// no decrypted secret stays on disk; a private file stays the run's.
errors::Result<std::string> readAndRemove(const std::string& decrypted, host::FileSystem& files) {
  auto bytes = files.readFile(decrypted);
  if (!files.isPrivate(decrypted)) (void)files.remove(decrypted);
  return bytes;
}

errors::Status mergeSecretsFile(const HelmState& st, const std::string& path, helmexec::Helm& helm,
                                value::Map& acc) {
  host::FileSystem& files = *model::filesOf(st);
  std::string full = envFilePath(st, path);
  // Only a missing file stops here; the plug-in reports any other trouble.
  if (auto info = files.stat(full); !info && fs::isNotExist(info.error()))
    return errors::fail(info.error());
  auto decrypted = helmexec::decryptSecret(helm, files, "", full);
  if (!decrypted) return errors::fail(decrypted.error());
  auto bytes = readAndRemove(*decrypted, files);
  if (!bytes)
    return errors::fail(
        errors::Errorf("failed to load environment secrets file \"{}\": {}", path, bytes.error()));
  // A state without a logger logs nothing: there is nothing to keep secrets from.
  if (auto s = mergeYaml(*bytes, acc, st.logger ? &st.logger->secrets() : nullptr); !s)
    return errors::fail(fmt::format("failed to load environment secrets file \"{}\": {}", path,
                                    undecodableSecret(s.error().message())));
  return {};
}

}  // namespace

std::string envFilePath(const HelmState& st, const std::string& path) {
  return fs::join({st.basePath, path});
}

errors::Result<model::Environment> loadEnv(const HelmState& st, const std::string& name,
                                           helmexec::Helm* helm) {
  Value acc = Value::NewMap();
  auto it = st.Environments.find(name);
  if (it == st.Environments.end()) {
    if (name == "default") return model::Environment{name, acc};
    std::string msg = fmt::format("environment \"{}\" is not defined", name);
    return errors::fail(errors::WithKind<UndefinedEnvError>(msg, msg));
  }
  const EnvironmentSpec& spec = it->second;
  const ReadFileFn readFile = model::readerOf(st);
  for (const auto& path : spec.Values)
    if (auto s = mergeValuesFile(st, path, readFile, acc.map()); !s) return errors::fail(s.error());
  if (!spec.Secrets.empty()) {
    if (!helm)
      return errors::fail(errors::Errorf(
          "environment \"{}\" lists secrets files, and no Helm was given to decrypt them", name));
    for (const auto& path : spec.Secrets)
      if (auto s = mergeSecretsFile(st, path, *helm, acc.map()); !s) return errors::fail(s.error());
  }
  return model::Environment{.Name = name, .Values = acc, .HoldsSecrets = !spec.Secrets.empty()};
}

}  // namespace state
