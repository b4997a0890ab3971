// CreateFromYaml: one state file's rendered text to a HelmState.
#include "load/create.h"

#include <fmt/format.h>

#include "fs/path.h"
#include "load/environment_load.h"
#include "model/decode.h"

namespace state {

// The text is built before `msg` and `cause` are moved into the error's kind.
errors::Error NewStateLoadError(std::string msg, errors::Error cause) {
  std::string text = fmt::format("{}: {}", msg, cause.message());
  return errors::WithKind<StateLoadError>(std::move(text), std::move(msg), std::move(cause));
}

errors::Result<HelmState> CreateFromYaml(const DecodeOptions& c, std::string_view content,
                                         const std::string& file, const std::string& env) {
  // A relative `file` is resolved against the file system's working directory: "quaydeck.yaml" in
  // /work gives the base path /work.
  auto base = c.files->abs(fs::dir(file));
  if (!base)
    return errors::fail(NewStateLoadError(fmt::format("failed to read {}", file), base.error()));

  HelmState result;
  result.FilePath = file;
  result.basePath = *base;

  auto docs = c.EnvironmentOnly ? model::decodeEnvironmentDocuments(content)
                                : model::decodeDocuments(content, c.Strict);
  if (!docs)
    return errors::fail(NewStateLoadError(
        fmt::format("failed to read {}: reading document at index {}", file, docs.error().index),
        docs.error().cause));
  // Order counts: releases append, but an earlier document's namespace stays.
  for (auto& doc : *docs) model::mergeDocument(result, std::move(doc));

  // Checked on the merged state, so `charts` in one document and `releases` in another are refused
  // too.
  if (!result.DeprecatedReleases.empty()) {
    if (!result.Releases.empty())
      return errors::fail(fmt::format(
          "failed to parse {}: you can't specify both `charts` and `releases` sections", file));
    result.Releases = std::move(result.DeprecatedReleases);
    result.DeprecatedReleases.clear();
  }
  // The older key only fills a gap: `context` c1 beside kubeContext c2 leaves c2.
  if (!result.DeprecatedContext.empty() && result.HelmDefaults.KubeContext.empty())
    result.HelmDefaults.KubeContext = result.DeprecatedContext;

  // loadEnv reads through the state's files and registers secrets with its logger, so both are set
  // before it runs.
  result.logger = c.logger;
  result.files = c.files;
  // `env` is not looked up on this path, so an undeclared name raises no error here.
  if (c.loadedEnv) {
    result.Env = *c.loadedEnv;
    return result;
  }
  auto loaded = loadEnv(result, env, c.secretsHelm.get());
  if (!loaded)
    return errors::fail(NewStateLoadError(fmt::format("failed to read {}", file), loaded.error()));
  result.Env = std::move(*loaded);
  return result;
}

}  // namespace state
