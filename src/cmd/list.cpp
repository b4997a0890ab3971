// list: the selected releases of every state file, without running Helm.
#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "cli/exit_error.h"
#include "cmd/cmd.h"
#include "funcs/json.h"
#include "state/flags.h"
#include "value/value.h"

namespace cmd {

namespace {

struct listedRelease {
  std::string stateFile, name, ns, chart, version;
  bool installed = true;
  std::map<std::string, std::string> labels;
};

std::string labelText(const std::map<std::string, std::string>& labels) {
  std::string out;
  for (const auto& [k, v] : labels) out += (out.empty() ? "" : ",") + k + "=" + v;
  return out;
}

std::string table(const std::vector<listedRelease>& rows) {
  std::vector<std::vector<std::string>> cells{
      {"FILE", "NAME", "NAMESPACE", "CHART", "VERSION", "INSTALLED", "LABELS"}};
  for (const auto& r : rows)
    cells.push_back({r.stateFile, r.name, r.ns, r.chart, r.version, r.installed ? "true" : "false",
                     labelText(r.labels)});
  std::vector<size_t> width(cells[0].size(), 0);
  for (const auto& row : cells)
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  std::string out;
  for (const auto& row : cells) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      std::string cell = row[i];
      if (i + 1 < row.size()) cell.resize(width[i] + 2, ' ');
      line += cell;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

errors::Result<std::string> json(const std::vector<listedRelease>& rows) {
  auto list = value::Value::NewList();
  for (const auto& r : rows) {
    auto m = value::Value::NewMap();
    m.map()["stateFile"] = value::Value::String(r.stateFile);
    m.map()["name"] = value::Value::String(r.name);
    m.map()["namespace"] = value::Value::String(r.ns);
    m.map()["chart"] = value::Value::String(r.chart);
    m.map()["version"] = value::Value::String(r.version);
    m.map()["installed"] = value::Value::Bool(r.installed);
    auto labels = value::Value::NewMap();
    for (const auto& [k, v] : r.labels) labels.map()[k] = value::Value::String(v);
    m.map()["labels"] = labels;
    list.list().push_back(m);
  }
  auto text = funcs::toPrettyJson(list);
  if (!text) return errors::fail(text.error());
  return *text + "\n";
}

}  // namespace

errors::Status listCommand(cli::Context& c) {
  const std::string output = c.String("output").empty() ? "table" : c.String("output");
  if (output != "table" && output != "json")
    return errors::fail(cli::NewExitError(
        fmt::format("unknown output format \"{}\": use table or json", output), 1));
  auto entry = InitAppEntry(c, false);
  if (!entry) return errors::fail(entry.error());
  auto& [a, fileOrDir] = *entry;
  std::vector<listedRelease> rows;
  auto visited = a.VisitDesiredStatesWithReleasesFiltered(
      fileOrDir, [&rows](model::HelmState& st, helmexec::Interface&) -> errors::Errors {
        for (const auto& r : st.Releases)
          rows.push_back({shownStateFile(st), r.Name, state::releaseNamespace(st, r), r.Chart,
                          r.Version, !r.Installed.has_value() || *r.Installed, r.Labels});
        return {};
      });
  if (!visited) return toCliError(visited);
  if (output == "json") {
    auto text = json(rows);
    if (!text) return errors::fail(cli::NewExitError(text.error().message(), 1));
    helmexec::writeStdout(*text);
  } else {
    helmexec::writeStdout(table(rows));
  }
  return {};
}

}  // namespace cmd
