#include "plan/values.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "fs/error.h"
#include "fs/path.h"
#include "helmexec/decrypt_secret.h"
#include "helmexec/redact.h"
#include "load/environment_load.h"
#include "plan/paths.h"
#include "plan/set_args.h"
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

// One --set or --set-file argument the release asks for, in order.
struct SetArg {
  std::string option;  // "--set" or "--set-file"
  std::string text;    // NAME=VALUE as Helm gets it as an argument
  std::string name;    // the entry's name, for messages
  bool env = false;    // an env override: the non-secret ones share one --set
  bool secret = false;
};

std::optional<SetArg> setArg(const HelmState& st, const SetValue& s) {
  if (!s.Value.empty())
    return SetArg{"--set", fmt::format("{}={}", escape(s.Name), escape(s.Value)), s.Name};
  if (!s.File.empty())
    return SetArg{"--set-file", fmt::format("{}={}", escape(s.Name), normalizePath(st, s.File)),
                  s.Name};
  if (!s.Values.empty()) {
    std::string joined;
    for (const auto& v : s.Values) joined += (joined.empty() ? "" : ",") + escape(v);
    return SetArg{"--set", fmt::format("{}={{{}}}", escape(s.Name), joined), s.Name};
  }
  return std::nullopt;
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

// Each env override is a pair of its own; an empty value is no secret.
errors::Status envArgs(const std::vector<SetValue>& env, std::vector<SetArg>& args) {
  std::vector<std::string> missing;
  for (const auto& e : env) {
    const char* v = lookupEnv(e.Value);
    if (v == nullptr)
      missing.push_back("\t" + e.Value);
    else
      args.push_back(SetArg{"--set", fmt::format("{}={}", escape(e.Name), escape(v)), e.Name, true,
                            *v != '\0'});
  }
  if (!missing.empty())
    return errors::fail(errors::Errorf(
        "Environment Variables not found. Please make sure they are set and try again:\n{}",
        fmt::join(missing, "\n")));
  return {};
}

// The arguments as Helm has always got them (one --set for all env
// overrides); those holding a secret are also added to `visible`.
void appendSetArgs(const std::vector<SetArg>& args, Flags& flags, Flags& visible) {
  std::vector<std::string> envPairs;
  bool envSecret = false;
  for (const auto& a : args) {
    if (a.env) {
      envPairs.push_back(a.text);
      envSecret = envSecret || a.secret;
      continue;
    }
    flags.push_back(a.option);
    flags.push_back(a.text);
    if (a.secret) visible.push_back(a.text);
  }
  if (envPairs.empty()) return;
  flags.push_back("--set");
  flags.push_back(fmt::format("{}", fmt::join(envPairs, ",")));
  if (envSecret) visible.push_back(flags.back());
}

errors::Error cannotHandOver(const std::string& name, std::string_view why) {
  return errors::Errorf(
      "cannot pass set value \"{}\" to Helm: it holds a secret, which Helm gets in a values file "
      "instead of its command line, and {}",
      name, why);
}

// The secret --set arguments as one values document. Helm applies every
// --set after every values file, so the file (placed after the others) wins
// over them as the arguments would; a plain --set of the same value before a
// secret one would now win over it, so it goes in the file too, before it.
// What a values file cannot say fails the release clearly.
errors::Result<std::string> secretSetsDocument(std::vector<SetArg>& args) {
  std::vector<std::vector<SetPiece>> pieces(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // A --set-file's path is no value: only its name is read.
    const std::string text = args[i].option == "--set-file"
                                 ? args[i].text.substr(0, args[i].text.find('=') + 1)
                                 : args[i].text;
    auto read = readSetArgument(text);
    if (read) {
      pieces[i] = std::move(*read);
    } else if (args[i].secret) {
      return errors::fail(cannotHandOver(args[i].name, read.error().message()));
    }
  }
  auto overlapsLater = [&](size_t j) {
    for (size_t i = j + 1; i < args.size(); ++i)
      if (args[i].secret)
        for (const auto& a : pieces[j])
          for (const auto& b : pieces[i])
            if (overlaps(a, b)) return args[i].name;
    return std::string();
  };
  for (size_t j = args.size(); j-- > 0;) {
    if (args[j].secret) continue;
    std::string later = overlapsLater(j);
    if (later.empty()) continue;
    if (args[j].option == "--set-file" ||
        std::ranges::any_of(pieces[j], [](const SetPiece& p) { return p.indexed; }))
      return errors::fail(cannotHandOver(
          later, fmt::format("set value \"{}\" before it names the same value; put that one "
                             "after it",
                             args[j].name)));
    args[j].secret = true;
  }
  value::Map values;
  for (size_t i = 0; i < args.size(); ++i) {
    if (!args[i].secret) continue;
    for (const auto& piece : pieces[i]) {
      if (piece.indexed)
        return errors::fail(cannotHandOver(
            args[i].name,
            "a values file cannot set one element of a list; set the whole list, or put the "
            "value in a secrets file"));
      setPiece(values, piece);
    }
  }
  return yaml::toYaml(asValuesFileValue(value::Value::FromMap(std::move(values))));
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

errors::Result<ValuesArgs> valuesFlags(const HelmState& st, helmexec::Helm& helm,
                                       const ReleaseSpec& release) {
  // A state without a logger logs nothing: there is nothing to keep secrets from.
  if (st.logger) registerEnvOverrides(st.logger->secrets(), release.EnvValues);
  ValuesArgs out;
  for (const auto& entry : release.Values)
    if (auto ok = valuesEntry(st, release, entry, out.flags); !ok) return errors::fail(ok.error());
  for (const auto& entry : release.Secrets)
    if (auto ok = secretsEntry(st, helm, release, entry, out.flags); !ok)
      return errors::fail(ok.error());
  std::vector<SetArg> args;
  for (const auto& s : release.SetValues)
    if (auto a = setArg(st, s)) args.push_back(std::move(*a));
  if (st.logger) {
    helmexec::Secrets& secrets = st.logger->secrets();
    for (auto& a : args) {
      // A set value of a state rendered over decrypted secrets may be one of
      // them in another form: no trace shows it.
      if (st.Env.HoldsSecrets && a.option == "--set") secrets.addAssignment(a.text);
      // What the trace would mask is what no other user may read either.
      a.secret = a.option == "--set" && secrets.maskArg(a.text) != a.text;
    }
  }
  if (auto ok = envArgs(release.EnvValues, args); !ok) return errors::fail(ok.error());
  const bool anySecret = std::ranges::any_of(args, [](const SetArg& a) { return a.secret; });
  // Helm 2 gets them as it always has (its forms stay as they were): they are
  // only visible.
  if (!anySecret || helm.version() == 2) {
    appendSetArgs(args, out.flags, out.visible);
    return out;
  }
  auto doc = secretSetsDocument(args);
  if (!doc) return errors::fail(doc.error());
  // One private file per content a run: each holds a descriptor for the
  // rest of the run, and releases often share their env overrides. Kept
  // with the run's decrypted texts, under a key no path can be.
  host::FileSystem& files = *model::filesOf(st);
  auto file = helm.decryptions().once(std::string("\0set values\0", 12) + *doc,
                                      [&] { return files.writePrivate("values", *doc); });
  if (!file) return errors::fail(file.error());
  std::erase_if(args, [](const SetArg& a) { return a.secret; });
  appendSetArgs(args, out.flags, out.visible);
  out.secretSets = {"--values", std::move(*file)};
  return out;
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
