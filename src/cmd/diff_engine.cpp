/*
 * Settles which engine compares releases and, for the built-in one, connects its results to the
 * run report and to a shared document. Options are read first, then narrowed to one engine name,
 * checked against the Helm version and the wish for JSON. The callback built at the end fills the
 * document release by release under a mutex, and the JSON is rendered from what has been gathered
 * by then.
 */
#include "cmd/diff_engine.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>

#include "cmd/cmd.h"
#include "helmexec/decryptions.h"
#include "value/format.h"

namespace cmd {

void DiffDocument::add(diff::ReleaseDiff r) {
  std::lock_guard lock(mu_);
  releases_.push_back(std::move(r));
}

std::string DiffDocument::json() const {
  // Rendering holds the lock too, so an add from another thread waits until the text is complete.
  std::lock_guard lock(mu_);
  return diff::renderJson(releases_);
}

bool listsPlugin(const std::string& pluginList, const std::string& name) {
  return helmexec::pluginVersion(pluginList, name).has_value();
}

DiffEngineOptions DiffEngineOptions::of(const cli::Context& c) {
  DiffEngineOptions o;
  o.engine = c.String("diff-engine");
  o.from = "--diff-engine";
  // An empty value counts as not given, so the variable is asked next; when that is unset as well,
  // the engine stays empty and chooseDiffEngine picks the default.
  if (o.engine.empty()) {
    const char* env = std::getenv("QUAYDECK_DIFF_ENGINE");
    o.engine = env ? env : "";
    o.from = "QUAYDECK_DIFF_ENGINE";
  }
  o.context = static_cast<int>(c.Int("context"));
  o.report = reportOf(c);
  return o;
}

cli::Flag diffEngineFlag() {
  return cli::StringFlag("diff-engine", "",
                         "compare with `ENGINE`: plugin (Helm's diff plug-in), builtin (a "
                         "dry-run upgrade, Helm 3.13 or later) or auto (the plug-in when "
                         "installed); default $QUAYDECK_DIFF_ENGINE, else auto (plugin with "
                         "Helm 2)");
}

cli::Flag contextFlag() {
  return cli::IntFlag("context", "", "lines of context around each change (builtin engine)", 5);
}

errors::Result<std::optional<state::BuiltinDiff>> chooseDiffEngine(
    const DiffEngineOptions& o, const model::HelmState& st, helmexec::Helm& helm,
    std::shared_ptr<DiffDocument> doc) {
  std::string engine = o.engine;
  if (!engine.empty() && engine != "auto" && engine != "plugin" && engine != "builtin")
    return errors::fail(errors::Errorf("{}: unknown diff engine {} (want auto, plugin or builtin)",
                                       o.from, value::quote(engine)));
  const int version = helm.version();
  const bool json = doc != nullptr;
  if (engine.empty()) engine = version == 2 ? "plugin" : "auto";
  if (engine == "auto") {
    if (version == 2) {
      engine = "plugin";
    } else if (json) {
      engine = "builtin";  // only the built-in engine tells the changes object by object
    } else {
      // Once a run (shared with the secrets plug-in's check); a Helm that
      // cannot list its plug-ins keeps the plug-in, as before.
      auto list = helm.pluginList();
      engine = !list || listsPlugin(*list, "diff") ? "plugin" : "builtin";
    }
  }
  if (engine == "plugin") {
    // The plug-in's path returns no callback, so nothing would ever reach the document.
    if (json)
      return errors::fail(errors::New(
          "--output json needs the built-in diff engine: use --diff-engine builtin or auto"));
    // This is a success holding an empty optional, which callers must tell apart from an error.
    return std::optional<state::BuiltinDiff>{};
  }
  // With Helm 2 only an explicit builtin gets this far, since both the default and auto have
  // become plugin above.
  if (version == 2)
    return errors::fail(errors::New(
        "the built-in diff engine needs Helm 3.13 or later (or Helm 4), and this run writes Helm "
        "2's command forms: use --diff-engine plugin with Helm's diff plug-in"));
  state::BuiltinDiff b;
  b.context = o.context;
  b.color = colorOn(STDOUT_FILENO);
  // With a document, the engine's own printing is off, so that its text does not mix with the
  // JSON.
  b.print = !json;
  auto rep = o.report;
  if (rep || doc)
    b.onRelease = [rep, doc, file = shownStateFile(st)](const diff::ReleaseDiff& r) {
      if (rep) {
        std::vector<report::ObjectChangeRow> rows;
        for (const auto& ch : r.changes)
          rows.push_back({ch.key.group, ch.key.kind, ch.key.ns, ch.key.name,
                          std::string(diff::changeName(ch.change)), ch.diff});
        rep->objectChanges(r.name, std::move(rows));
      }
      if (doc) {
        // The result is const here, so a copy takes the state file's name for the document.
        diff::ReleaseDiff shown = r;
        shown.stateFile = file;
        doc->add(std::move(shown));
      }
    };
  return std::optional<state::BuiltinDiff>{std::move(b)};
}

}  // namespace cmd
