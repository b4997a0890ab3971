#include "load/two_pass_renderer.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <set>

#include "fs/path.h"
#include "helmexec/redact.h"
#include "load/create.h"
#include "load/environment_load.h"
#include "model/decode.h"
#include "tmpl/data.h"
#include "tmpl/file_renderer.h"

namespace state {

namespace {

tmpl::RenderResult render(std::string_view content, const tmpl::ReadFileFn& reader,
                          const model::Environment& env, const std::string& ns,
                          const std::string& filename, bool preRender, tmpl::KeptParse& parsed) {
  tmpl::Context ctx{preRender, fs::dir(filename), reader};
  ctx.kept = &parsed;
  tmpl::FileRenderer r{reader, &ctx, tmpl::EnvironmentTemplateData(env, ns)};
  return r.RenderTemplateContentToBuffer(content);
}

// The environment names the first pass's output defines, sorted, joined by ", ".
std::string definedNames(std::string_view firstPass) {
  std::set<std::string> names;
  if (auto docs = model::decodeEnvironmentDocuments(firstPass))
    for (const auto& doc : *docs)
      for (const auto& [name, spec] : doc.Environments) names.insert(name);
  return fmt::format("{}", fmt::join(names, ", "));
}

// The cause of a first pass that decoded but could not load the environment
// (not defined, a values or secrets file missing or unreadable); none for a
// text that did not decode, which the second pass reports itself.
std::optional<std::string> loadFailure(const errors::Error& err, std::string_view firstPass,
                                       const std::string& filename) {
  const auto* le = errors::errorAs<StateLoadError>(err);
  if (!le || le->msg != fmt::format("failed to read {}", filename)) return std::nullopt;
  if (errors::errorAs<UndefinedEnvError>(le->Cause))
    return fmt::format("{} (defined: {})", err.message(), definedNames(firstPass));
  return err.message();
}

}  // namespace

std::string prependLineNumbers(std::string_view text) {
  std::string out;
  int index = 0;
  for (;;) {
    size_t nl = text.find('\n');
    out += fmt::format("{:2d}: {}\n", index++, text.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    text.remove_prefix(nl + 1);
  }
}

void TwoPassRenderer::debug(std::string_view prefix, std::string_view text) const {
  if (logger && logger->enabled(helmexec::Level::Debug))
    logger->debug(fmt::format("{} of \"{}\":\n{}", prefix, filename,
                              prependLineNumbers(logger->secrets().redact(text))));
}

model::Environment TwoPassRenderer::renderEnvironment(std::string_view content) const {
  const model::Environment nameOnly{env, std::nullopt};
  // The first pass reads no files (readFile and exec are inert).
  const tmpl::ReadFileFn reader = host::readerOf(files);
  tmpl::RenderResult first = render(content, reader, nameOnly, namespace_, filename, true, parsed);
  if (first.error) {
    debug("first-pass rendering input", content);
    // A template that does not parse produces nothing; a failed execution
    // leaves what was written before it (perhaps nothing), and that is
    // decoded like any output.
    if (first.noBuffer) {
      if (logger) logger->debugf("template syntax error: {}", first.error->message());
      return nameOnly;
    }
  }
  DecodeOptions c{logger, files, false, true, secretsHelm, std::nullopt};
  auto st = CreateFromYaml(c, first.output, filename, env);
  if (!st) {
    environmentCause = loadFailure(st.error(), first.output, filename);
    if (logger && errors::errorAs<StateLoadError>(st.error()))
      logger->infof(
          "could not deduce `environment:` block, configuring only .Environment.Name. error: {}",
          st.error().message());
    debug("error in first-pass rendering: result", first.output);
    return nameOnly;
  }
  // "default" need not be declared; when others are, a failing second pass
  // most likely wanted one of them.
  if (!st->Environments.empty() && !st->Environments.contains(env))
    environmentCause = fmt::format("environment \"{}\" is not defined (defined: {})", env,
                                   definedNames(first.output));
  loadedEnv = st->Env;
  return std::move(st->Env);
}

errors::Result<std::string> TwoPassRenderer::renderTemplate(std::string_view content) const {
  loadedEnv.reset();
  environmentCause.reset();
  model::Environment e = renderEnvironment(content);
  // The state keeps the environment as loaded: what the second pass's
  // templates do to their data (set, unset) must not reach it.
  if (loadedEnv) {
    loadedEnv = model::isolated(e);
    loadedEnv->HoldsSecrets = e.HoldsSecrets;
  }
  tmpl::RenderResult second =
      render(content, host::readerOf(files), e, namespace_, filename, false, parsed);
  // No third rendering follows: the parse goes before the result is decoded.
  parsed = tmpl::KeptParse();
  if (second.error) {
    debug("second-pass rendering failed, input", content);
    return errors::fail(std::move(*second.error));
  }
  // The data may hold decrypted secrets, and the template may have turned them
  // into any other text: the result is not shown at all then.
  if (e.HoldsSecrets) {
    if (logger && logger->enabled(helmexec::Level::Debug))
      logger->debugf("second-pass rendering result of \"{}\": {}", filename,
                     helmexec::kWithheldRendering);
  } else {
    debug("second-pass rendering result", second.output);
  }
  return std::move(second.output);
}

}  // namespace state
