#include "plan/values.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>

#include "fs/error.h"
#include "fs/path.h"
#include "helmexec/decrypt_secret.h"
#include "helmexec/redact.h"
#include "load/environment_load.h"
#include "plan/paths.h"
#include "tmpl/data.h"
#include "tmpl/file_renderer.h"
#include "yaml/yaml.h"

namespace state {

namespace {

using helmexec::Flags;

// Writes `bytes` to a fresh values temp file and returns its path. A file that
// cannot be written is removed at once by writeTemp: it is not recorded anywhere.
errors::Result<std::string> writeValuesTemp(const HelmState& st, std::string_view bytes) {
  return model::filesOf(st)->writeTemp("values", bytes);
}

// ---- the missing-file rule ----

// Only a not-found answer counts: a path that cannot be examined is left to
// the reading that follows to report.
bool isMissing(const HelmState& st, const std::string& path) {
  auto fi = model::filesOf(st)->stat(path);
  return !fi && fs::isNotExist(fi.error());
}

// An error when the release wants missing files to fail it; otherwise the
// message is logged at the release's chosen level and the entry is skipped.
errors::Status onMissing(const HelmState& st, const ReleaseSpec& r, const std::string& path,
                         std::string_view what) {
  const std::string handler = r.MissingFileHandler.value_or("Error");
  if (handler == "Error") return errors::fail(fs::pathError("stat", path, ENOENT));
  helmexec::Level level = handler == "Warn"   ? helmexec::Level::Warn
                          : handler == "Info" ? helmexec::Level::Info
                                              : helmexec::Level::Debug;
  if (st.logger && st.logger->enabled(level))
    st.logger->log(level, fmt::format("skipping missing {} file \"{}\"", what, path));
  return {};
}

// ---- the steps ----

errors::Status valuesEntry(const HelmState& st, const ReleaseSpec& r, const value::Value& entry,
                           Flags& flags) {
  std::string generated;
  if (entry.isAnyMapKind()) {
    auto doc = yaml::toYaml(entry);
    if (!doc) return errors::fail(doc.error());
    auto path = writeValuesTemp(st, *doc);
    if (!path) return errors::fail(path.error());
    generated = *path;
  } else if (entry.isString()) {
    const std::string& written = entry.asString();
    std::string path = normalizePath(st, r.ValuesPathPrefix + written);
    if (isMissing(st, path)) return onMissing(st, r, path, "values");
    auto bytes = RenderValuesFileToBytes(st, path);
    if (!bytes)
      return errors::fail(
          errors::Errorf("failed to render values files \"{}\": {}", written, bytes.error()));
    // Helm reads no NUL byte in a values file as what the template meant.
    if (bytes->find('\0') != std::string::npos)
      return errors::fail(errors::Errorf(
          "failed to render values files \"{}\": a text holding a NUL byte cannot be passed on to "
          "Helm or written to a file",
          written));
    auto tmp = writeValuesTemp(st, *bytes);
    if (!tmp) return errors::fail(tmp.error());
    if (st.logger && st.logger->enabled(helmexec::Level::Debug)) {
      // A template may turn a secret into any other text (quote, b64enc, a
      // number): no masking of known texts would catch that.
      if (st.Env.HoldsSecrets && tmpl::isTemplateFile(path))
        st.logger->debugf("successfully generated the value file at {}. produced: {}", path,
                          helmexec::kWithheldRendering);
      else
        st.logger->debugf("successfully generated the value file at {}. produced:\n{}", path,
                          st.logger->secrets().redact(*bytes));
    }
    generated = *tmp;
  } else {
    return {};  // numbers, booleans, lists, empty entries: nothing to pass
  }
  r.generatedValues->add(generated);
  flags.push_back("--values");
  flags.push_back(std::move(generated));
  return {};
}

errors::Status secretsEntry(const HelmState& st, helmexec::Helm& helm, const ReleaseSpec& r,
                            const std::string& entry, Flags& flags) {
  std::string path = normalizePath(st, r.ValuesPathPrefix + entry);
  if (isMissing(st, path)) return onMissing(st, r, path, "secrets");
  host::FileSystem& files = *model::filesOf(st);
  auto decrypted = helmexec::decryptSecret(helm, files, r.Name, path);
  if (!decrypted) return errors::fail(decrypted.error());
  // A private file is the run's to keep (and reuse), not the release's.
  if (!files.isPrivate(*decrypted)) r.generatedValues->add(*decrypted);
  // Helm may echo these values back (a diff of the objects they end up in).
  if (st.logger)
    if (auto bytes = files.readFile(*decrypted)) registerSecretTexts(*bytes, st.logger->secrets());
  flags.push_back("--values");
  flags.push_back(std::move(*decrypted));
  return {};
}

void setEntry(const HelmState& st, const SetValue& s, Flags& flags) {
  if (!s.Value.empty()) {
    flags.push_back("--set");
    flags.push_back(fmt::format("{}={}", escape(s.Name), escape(s.Value)));
  } else if (!s.File.empty()) {
    flags.push_back("--set-file");
    flags.push_back(fmt::format("{}={}", escape(s.Name), normalizePath(st, s.File)));
  } else if (!s.Values.empty()) {
    std::string joined;
    for (const auto& v : s.Values) joined += (joined.empty() ? "" : ",") + escape(v);
    flags.push_back("--set");
    flags.push_back(fmt::format("{}={{{}}}", escape(s.Name), joined));
  }
}

// A name holding "=" or a NUL byte names no variable; getenv would match a
// prefix of another one ("A=B" finds A when A's value begins with "B=").
const char* lookupEnv(const std::string& name) {
  if (name.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return nullptr;
  return std::getenv(name.c_str());
}

// The values of env overrides never reach the logs. They are registered before
// anything of the release is logged: a values template may read the same
// variable. The raw form may turn up in rendered values, the escaped one in
// the --set pair of the trace.
void registerEnvOverrides(helmexec::Secrets& secrets, const std::vector<SetValue>& env) {
  for (const auto& e : env) {
    const char* v = lookupEnv(e.Value);
    if (v == nullptr) continue;
    secrets.add(v);
    secrets.add(escape(v));
  }
}

errors::Status envEntries(const std::vector<SetValue>& env, Flags& flags) {
  if (env.empty()) return {};
  std::vector<std::string> pairs, missing;
  for (const auto& e : env) {
    const char* v = lookupEnv(e.Value);
    if (v == nullptr)
      missing.push_back("\t" + e.Value);
    else
      pairs.push_back(fmt::format("{}={}", escape(e.Name), escape(v)));
  }
  if (!missing.empty())
    return errors::fail(errors::Errorf(
        "Environment Variables not found. Please make sure they are set and try again:\n{}",
        fmt::join(missing, "\n")));
  flags.push_back("--set");
  flags.push_back(fmt::format("{}", fmt::join(pairs, ",")));
  return {};
}

}  // namespace

std::string escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '{' || c == '}' || c == ',') out += '\\';
    out += c;
  }
  return out;
}

errors::Result<std::string> RenderValuesFileToBytes(const HelmState& st, const std::string& path) {
  tmpl::ReadFileFn read = model::readerOf(st);
  tmpl::Context ctx;
  ctx.basePath = fs::dir(path);
  ctx.readFile = read;
  // Releases render their values files side by side: each works on its own copy
  // of the environment's values, so no rendering sees another's changes.
  tmpl::FileRenderer renderer{read, &ctx,
                              tmpl::EnvironmentTemplateData(model::isolated(st.Env), st.Namespace)};
  return renderer.RenderToBytes(path);
}

errors::Result<Flags> valuesFlags(const HelmState& st, helmexec::Helm& helm,
                                  const ReleaseSpec& release) {
  // A state without a logger logs nothing: there is nothing to keep secrets from.
  if (st.logger) registerEnvOverrides(st.logger->secrets(), release.EnvValues);
  Flags flags;
  for (const auto& entry : release.Values)
    if (auto ok = valuesEntry(st, release, entry, flags); !ok) return errors::fail(ok.error());
  for (const auto& entry : release.Secrets)
    if (auto ok = secretsEntry(st, helm, release, entry, flags); !ok)
      return errors::fail(ok.error());
  const size_t setsFrom = flags.size();
  for (const auto& s : release.SetValues) setEntry(st, s, flags);
  // A set value of a state rendered over decrypted secrets may be one of them
  // in another form: no trace shows it.
  if (st.Env.HoldsSecrets && st.logger)
    for (size_t i = setsFrom; i + 1 < flags.size(); ++i)
      if (flags[i] == "--set") st.logger->secrets().addAssignment(flags[i + 1]);
  if (auto ok = envEntries(release.EnvValues, flags); !ok) return errors::fail(ok.error());
  return flags;
}

errors::Errors Clean(const HelmState& st) {
  errors::Errors errs;
  host::FileSystem& files = *model::filesOf(st);
  for (const auto& r : st.Releases) {
    if (!r.generatedValues) continue;
    for (const auto& path : r.generatedValues->snapshot())
      if (auto removed = files.remove(path); !removed) errs.push_back(removed.error());
  }
  return errs;
}

}  // namespace state
