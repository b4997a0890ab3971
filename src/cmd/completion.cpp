#include "cmd/completion.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>

#include "app/app.h"
#include "cli/completion.h"
#include "cli/manpage.h"
#include "fs/path.h"
#include "model/environment.h"
#include "tmpl/context.h"
#include "tmpl/data.h"
#include "tmpl/file_renderer.h"
#include "yaml/yaml.h"

namespace cmd {

namespace {

// The scripts' own way back into the program for option values: one value a
// line for people and fish (which offers no value holding a line break), one
// value a NUL-terminated record for bash and zsh, which offer any text.
const cli::ListCommand kList = {"completion", "list"};
const cli::ListCommand kList0 = {"completion", "list0"};

errors::Status completionCommand(cli::Context& c) {
  const auto& args = c.Args();
  std::ostream& out = *c.app().Writer;
  if (args.size() == 2 && (args[0] == kList[1] || args[0] == kList0[1])) {
    auto values = cli::ListValues(c, args[1]);
    if (!values) return errors::fail(values.error());
    const char end = args[0] == kList0[1] ? '\0' : '\n';
    for (const auto& v : *values) out << v << end;
    out.flush();
    return {};
  }
  if (args.size() != 1)
    return errors::fail(fmt::format("usage: {} completion bash|zsh|fish", c.app().Name));
  const std::string& shell = args[0];
  if (shell == "bash")
    out << cli::BashCompletion(c.app(), kList0);
  else if (shell == "zsh")
    out << cli::ZshCompletion(c.app(), kList0);
  else if (shell == "fish")
    out << cli::FishCompletion(c.app(), kList);
  else
    return errors::fail(fmt::format("unknown shell \"{}\": choose bash, zsh or fish", shell));
  out.flush();
  return {};
}

// The keys of every top-level `environments` mapping of the rendered text.
void collectEnvironmentNames(std::string_view rendered, std::vector<std::string>& names) {
  auto docs = yaml::parseDocuments(rendered);
  if (!docs) return;
  for (const auto& doc : *docs) {
    const yaml::Node& top = doc.resolved();
    if (top.kind != yaml::NodeKind::Mapping) continue;
    for (size_t i = 0; i < top.pairCount(); ++i) {
      if (!top.key(i).isScalar() || top.key(i).value != "environments") continue;
      const yaml::Node& envs = top.val(i).resolved();
      if (envs.kind != yaml::NodeKind::Mapping) continue;
      for (size_t j = 0; j < envs.pairCount(); ++j) {
        const yaml::Node& k = envs.key(j).resolved();
        if (!k.isScalar() || k.isMergeKey()) continue;
        if (std::find(names.begin(), names.end(), k.value) == names.end()) names.push_back(k.value);
      }
    }
  }
}

}  // namespace

errors::Result<std::vector<std::string>> environmentNames(const cli::Context& c) {
  app::App a;
  auto files = a.findDesiredStateFiles(c.GlobalString("file"));
  if (!files) return errors::fail(files.error());
  std::string envName = c.GlobalString("environment");
  if (envName.empty()) envName = "default";
  const model::Environment nameOnly{envName, std::nullopt};
  const value::Value data = tmpl::EnvironmentTemplateData(nameOnly, c.GlobalString("namespace"));
  std::vector<std::string> names;
  for (const auto& file : *files) {
    auto content = a.host.files->readFile(file);
    if (!content) continue;
    // The lenient pass: missing keys are empty, exec and readFile inert.
    tmpl::ReadFileFn reader = [&a](const std::string& p) { return a.host.files->readFile(p); };
    tmpl::Context ctx{true, fs::dir(file), reader};
    tmpl::FileRenderer r{reader, &ctx, data};
    tmpl::RenderResult rendered = r.RenderTemplateContentToBuffer(*content);
    if (rendered.error && rendered.noBuffer) continue;
    collectEnvironmentNames(rendered.output, names);
  }
  return names;
}

std::vector<cli::Command> toolingCommands() {
  cli::Command completion;
  completion.Name = "completion";
  completion.Usage = "print a completion script for bash, zsh or fish";
  completion.ArgsUsage = "bash|zsh|fish";
  completion.ArgWords = {"bash", "zsh", "fish"};
  completion.Action = completionCommand;
  cli::Command manual;
  manual.Name = "manual";
  manual.Usage =
      "print this manual page (roff), e.g. for man -l -; state-file: the state-file "
      "reference, quaydeck(5)";
  manual.ArgsUsage = "[state-file]";
  manual.ArgWords = {"state-file"};
  manual.Flags = {cli::BoolFlag("markdown", "", "print the state-file reference in Markdown")};
  manual.Action = manualCommand;
  return {completion, manual};
}

}  // namespace cmd
