// The manual pages: quaydeck(1) from the option and command tables plus the
// texts below, and the state-file reference, quaydeck(5).
#include <fmt/format.h>

#include <ostream>

#include "cmd/completion.h"
#include "reference/state_reference.h"

namespace cmd {

// Writes one of two manuals to the application's writer. Without arguments it is the command page,
// built from the application's own tables and manualTexts; with state-file it is the reference, as
// a manual page or as Markdown.
errors::Status manualCommand(cli::Context& c) {
  const auto& args = c.Args();
  const std::string usage = fmt::format("usage: {} manual [--markdown] [state-file]", c.app().Name);
  std::ostream& out = *c.app().Writer;
  // Markdown exists only for the state-file reference: "manual --markdown" alone matches neither
  // branch and ends in the usage error, as do an unknown word or a second argument.
  if (args.size() == 1 && args[0] == "state-file") {
    out << (c.Bool("markdown") ? reference::StateFileMarkdown()
                               : reference::StateFileManPage(c.app().Version));
  } else if (args.empty() && !c.Bool("markdown")) {
    out << cli::ManPageText(c.app(), manualTexts());
  } else {
    return errors::fail(usage);
  }
  // The page is pushed out before success is returned, so it does not linger in the stream's
  // buffer.
  out.flush();
  return {};
}

// Supplies only the prose of the page. The options and commands are not repeated here, because
// manualCommand passes the application itself to cli::ManPageText along with these texts.
cli::ManPage manualTexts() {
  cli::ManPage page;
  page.summary = "deploy declared Helm releases";
  // Each element is one paragraph made of adjacent literals, which the language joins with nothing
  // between them. The space at the end of a piece is therefore needed, and a comma between pieces
  // would start a new paragraph.
  page.description = {
      "quaydeck reads declarative state files (YAML rendered as Go templates) that list Helm "
      "repositories and releases with their charts, values and labels, and drives the helm "
      "program, one child process per action, to bring clusters in line with them. It never "
      "talks to a cluster itself.",
      "Without --file, the state file is quaydeck.yaml in the working directory, or every "
      "quaydeck.d/*.yaml in turn. Global options come before the command, or after it (sync -l "
      "tier=web), where no option of the command has the same name; command options come after "
      "it. An option takes one or two leading dashes; its value follows after = or as the next "
      "argument.",
      "Messages, Helm's output among them, go to standard output, but for the commands whose "
      "output is data (template, list, completion, manual): these write only the data there "
      "(the rendered manifests, the listing, the script, the page) and their messages to "
      "standard error, so that quaydeck template > out.yaml is clean YAML.",
      "Shell completion: source <(quaydeck completion bash) in bash, quaydeck completion fish | "
      "source in fish; for zsh, install the output of quaydeck completion zsh as _quaydeck in a "
      "directory of $fpath. Packages install all three where the shells look for them.",
  };
  // Each section has a title, a text and a list of terms with their explanations. SEE ALSO uses
  // the text and has no list, while the others put their content in the list. These are plain
  // words that nothing checks against the code: a changed exit status, such as the 1 that list
  // returns for an unknown output format, or a changed variable has to be updated here by hand.
  page.after = {
      {"ENVIRONMENT",
       "",
       {{"PATH",
         "searched for helm (unless --helm-binary names it) and for the commands of hooks "
         "and of the exec template function"},
        {"QUAYDECK_HELM_VERSION",
         "the Helm major version whose command forms to use (2, 3, 4 or auto) when "
         "--helm-version is not given"},
        {"TMPDIR", "directory of the temporary values files and directories (default /tmp)"},
        {"TZ, ZONEINFO", "time zone and zone data of the template functions that handle times"},
        {"other variables",
         "read by the env entries of release values and by the env and requiredEnv template "
         "functions; the environment is passed on unchanged to helm and hooks"}}},
      {"EXIT STATUS",
       "",
       {{"0", "success"},
        {"1",
         "an error while processing the state files or releases, a --kube-context or "
         "--namespace clash with a state file, or a failed confirmation read"},
        {"2",
         "no release matched the selectors and environment in any state file; or diff "
         "--detailed-exitcode found changes"},
        {"3",
         "an unknown or malformed option, an unknown command or log level, or arguments "
         "after a command"},
        {"130, 143",
         "interrupted by SIGINT or SIGTERM: running children were stopped and "
         "temporary files removed"},
        {"other",
         "the exit status of a helm run that failed (255 when it was killed by a "
         "signal)"}}},
      {"FILES",
       "",
       {{"quaydeck.yaml", "the default state file, in the working directory"},
        {"charts.yaml", "the default state file when quaydeck.yaml does not exist (deprecated)"},
        {"quaydeck.d/*.yaml",
         "the default state files, in name order, when neither of the above exists (a "
         "quaydeck.d beside one of them is an error)"}}},
      {"SEE ALSO", "quaydeck(5) (quaydeck manual state-file), helm(1)", {}},
  };
  return page;
}

}  // namespace cmd
