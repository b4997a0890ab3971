// list: the selected releases of every state file, without running Helm.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cli/exit_error.h"
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "funcs/json.h"
#include "plan/plan.h"
#include "report/table.h"
#include "selection/needs.h"
#include "shard/shard.h"
#include "value/value.h"

namespace cmd {

namespace {

// One row of the listing, filled in by listReleases and read by all the output formats. The rows
// of a file stand together, and the numbers in needed count from that file's first row, not from
// the start of the whole list. The shard stays 0 unless slices were asked for.
struct listedRelease {
  std::string stateFile, name, ns, chart, version;
  bool installed = true;
  std::map<std::string, std::string> labels;
  std::vector<std::string> needs;                 // as written
  std::vector<int> needed;                        // the listed releases of the same file it needs
  int file = 0;                                   // which state file, counted from 0
  int shard = 0;                                  // with --shards: the slice, counted from 1
  std::string kubeContext = {}, kubeconfig = {};  // of a file naming clusters per release
};

bool anyNeeds(const std::vector<listedRelease>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const auto& r) { return !r.needs.empty(); });
}

// Field is a pointer to a member that has empty(), such as &listedRelease::kubeContext, so one
// helper serves both cluster columns.
template <class Field>
bool anySet(const std::vector<listedRelease>& rows, Field field) {
  return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return !(r.*field).empty(); });
}

std::string labelText(const std::map<std::string, std::string>& labels) {
  std::string out;
  // The map is sorted by key, so the text does not depend on the order in the state file:
  // tier=front and app=web give "app=web,tier=front". Without labels the cell is empty.
  for (const auto& [k, v] : labels) out += (out.empty() ? "" : ",") + k + "=" + v;
  return out;
}

// Builds the header first and then the rows. Each optional column is decided once for the whole
// listing, so every row has as many cells as the header.
std::string table(const std::vector<listedRelease>& rows, bool shards) {
  std::vector<std::vector<std::string>> cells{
      {"FILE", "NAME", "NAMESPACE", "CHART", "VERSION", "INSTALLED", "LABELS"}};
  // The column is there when a release has needs: listings of files
  // without any stay as they were.
  const bool needs = anyNeeds(rows);
  if (needs) cells[0].push_back("NEEDS");
  if (shards) cells[0].insert(cells[0].begin(), "SHARD");
  // Likewise the cluster of each release, when some release names one.
  const bool contexts = anySet(rows, &listedRelease::kubeContext);
  const bool kubeconfigs = anySet(rows, &listedRelease::kubeconfig);
  if (contexts) cells[0].push_back("KUBECONTEXT");
  if (kubeconfigs) cells[0].push_back("KUBECONFIG");
  // Optional cells must be added under the same conditions and in the same order as their headings
  // above, or values would land under the wrong column. The shard goes in front, the others at the
  // end.
  for (const auto& r : rows) {
    cells.push_back({r.stateFile, r.name, r.ns, r.chart, r.version, r.installed ? "true" : "false",
                     labelText(r.labels)});
    if (needs) cells.back().push_back(fmt::format("{}", fmt::join(r.needs, ",")));
    if (shards) cells.back().insert(cells.back().begin(), std::to_string(r.shard));
    if (contexts) cells.back().push_back(r.kubeContext);
    if (kubeconfigs) cells.back().push_back(r.kubeconfig);
  }
  return report::alignedTable(cells);
}

// The keys needs, kubeContext and kubeconfig are left out when they are empty, while labels is
// written even as an empty map. Readers of the output can therefore rely on labels but must allow
// for the other three being absent.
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
    if (!r.needs.empty()) {
      auto needs = value::Value::NewList();
      for (const auto& n : r.needs) needs.list().push_back(value::Value::String(n));
      m.map()["needs"] = needs;
    }
    if (!r.kubeContext.empty()) m.map()["kubeContext"] = value::Value::String(r.kubeContext);
    if (!r.kubeconfig.empty()) m.map()["kubeconfig"] = value::Value::String(r.kubeconfig);
    list.list().push_back(m);
  }
  auto text = funcs::toPrettyJson(list);
  if (!text) return errors::fail(text.error());
  return *text + "\n";
}

// The plan of a sharded run, one entry per slice (empty ones too), for a
// workflow to fan out over: GitHub Actions' fromJSON, Argo's withParam.
errors::Result<std::string> shardsJson(const std::vector<listedRelease>& rows, int count) {
  auto list = value::Value::NewList();
  for (int k = 1; k <= count; ++k) {
    auto m = value::Value::NewMap();
    // With a count of 3 the second entry says "2/3", the K/N form that --shard takes, so a job can
    // pass it on as it is.
    m.map()["shard"] = value::Value::String(fmt::format("{}/{}", k, count));
    m.map()["index"] = value::Value::Int(k);
    m.map()["count"] = value::Value::Int(count);
    auto releases = value::Value::NewList();
    for (const auto& r : rows) {
      // All rows are gone through again for each slice, which keeps the releases of a slice in
      // listing order and leaves an empty list where none match.
      if (r.shard != k) continue;
      auto rel = value::Value::NewMap();
      rel.map()["stateFile"] = value::Value::String(r.stateFile);
      rel.map()["name"] = value::Value::String(r.name);
      rel.map()["namespace"] = value::Value::String(r.ns);
      releases.list().push_back(rel);
    }
    m.map()["releases"] = releases;
    list.list().push_back(m);
  }
  auto text = funcs::toJson(list);
  if (!text) return errors::fail(text.error());
  return *text + "\n";
}

// Makes a DOT string: quotes and backslashes get a backslash in front, and a line break becomes
// the two characters \n, so that a name cannot end the string early.
std::string dotQuoted(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  }
  return out + "\"";
}

// The graph in Graphviz's DOT language: one cluster per state file, an edge
// from each release to every release it needs.
std::string dot(const std::vector<listedRelease>& rows) {
  std::string out = "digraph needs {\n";
  std::vector<size_t> firstOfFile;  // the row where each file's releases begin
  // A new file begins where the file number changes, which works because rows are appended file by
  // file. A file without releases has no row and gets no cluster: file numbers 0, 0, 2 give the
  // starts 0 and 2.
  for (size_t i = 0; i < rows.size(); ++i)
    if (i == 0 || rows[i].file != rows[i - 1].file) firstOfFile.push_back(i);
  // The row number makes the id unique even when two releases share a name; the readable name is
  // in the label alone.
  auto id = [&](size_t row) { return dotQuoted(fmt::format("{}:{}", rows[row].file, row)); };
  for (size_t f = 0; f < firstOfFile.size(); ++f) {
    const size_t end = f + 1 < firstOfFile.size() ? firstOfFile[f + 1] : rows.size();
    out += fmt::format("  subgraph {} {{\n    label={};\n", dotQuoted(fmt::format("cluster_{}", f)),
                       dotQuoted(rows[firstOfFile[f]].stateFile));
    for (size_t i = firstOfFile[f]; i < end; ++i) {
      const auto& r = rows[i];
      out += fmt::format("    {} [label={}];\n", id(i),
                         dotQuoted(r.ns.empty() ? r.name : r.ns + "/" + r.name));
    }
    out += "  }\n";
  }
  // The edges follow once all clusters are written. Adding the file's first row turns a position
  // within the file into a row of the list: in a file beginning at row 4, a needed value of 1
  // points to row 5.
  for (size_t f = 0; f < firstOfFile.size(); ++f) {
    const size_t end = f + 1 < firstOfFile.size() ? firstOfFile[f + 1] : rows.size();
    for (size_t i = firstOfFile[f]; i < end; ++i)
      for (int n : rows[i].needed)
        out += fmt::format("  {} -> {};\n", id(i), id(firstOfFile[f] + static_cast<size_t>(n)));
  }
  return out + "}\n";
}

// Checks the options before a state file is visited, gathers one row per release, numbers the
// slices if asked, and writes the chosen format. Output is written only at the end, so a failure
// on the way leaves no partial listing.
errors::Status listReleases(cli::Context& c) {
  const std::string output = c.String("output").empty() ? "table" : c.String("output");
  if (output != "table" && output != "json" && output != "dot")
    return errors::fail(cli::NewExitError(
        fmt::format(
            "unknown output format \"{}\": use table or json, or dot for the graph of needs",
            output),
        1));
  // Zero means that no slices were asked for, and the tests below rely on it.
  int shards = 0;
  if (!c.String("shards").empty()) {
    auto n = shard::parseCount(c.String("shards"));
    if (!n) return errors::fail(cli::NewExitError(n.error().message(), 1));
    if (output == "dot")
      return errors::fail(cli::NewExitError("--shards lists with --output table or json", 1));
    shards = *n;
  }
  auto entry = InitAppEntry(c, false);
  if (!entry) return errors::fail(entry.error());
  auto& [a, fileOrDir] = *entry;
  if (shards && a.Shard)
    return errors::fail(cli::NewExitError(
        "--shards lists every slice: it does not go with --shard or QUAYDECK_SHARD", 1));
  std::vector<listedRelease> rows;
  // The lambda is mutable because it keeps the file counter itself. It ignores the function that
  // opens Helm, so the listing starts no Helm process from here.
  auto visited = a.VisitDesiredStatesWithReleasesFiltered(
      fileOrDir,
      [&rows, files = 0](model::HelmState& st, const app::OpenHelmFn&) mutable -> errors::Errors {
        // The graph's numbers are positions in st.Releases. One row is pushed per release in that
        // same order, so they fit the file's rows as well.
        const chan::Dag g = state::needsGraph(st.Releases);
        for (size_t i = 0; i < st.Releases.size(); ++i) {
          const auto& r = st.Releases[i];
          // A release that does not say whether it is installed counts as installed.
          rows.push_back({shownStateFile(st), r.Name, state::releaseNamespace(st, r), r.Chart,
                          r.Version, !r.Installed.has_value() || *r.Installed, r.Labels, r.Needs,
                          g.needs[i], files});
          rows.back().kubeContext = r.KubeContext;
          rows.back().kubeconfig = r.Kubeconfig;
        }
        // The counter also moves on for a file without releases, so it numbers the files visited,
        // not those with rows.
        ++files;
        return {};
      });
  if (!visited) return toCliError(visited);
  if (shards) {
    // The plan comes from a separate call, so its releases are matched to the rows by state file,
    // namespace and name instead of by position.
    auto plan = a.PlanShards(fileOrDir, shards);
    if (!plan) return toCliError(errors::fail(plan.error()));
    std::map<std::string, int> sliceOf;
    for (const auto& r : plan->releases)
      sliceOf[shard::releaseIdentity(r.stateFile, r.ns, r.name)] = r.slice + 1;
    for (auto& r : rows) r.shard = sliceOf[shard::releaseIdentity(r.stateFile, r.ns, r.name)];
    // JSON with slices has its own shape, grouped by slice, and ends here; the table goes on below
    // and gains a SHARD column.
    if (output == "json") {
      auto text = shardsJson(rows, shards);
      if (!text) return errors::fail(cli::NewExitError(text.error().message(), 1));
      helmexec::writeStdout(*text);
      return {};
    }
  }
  if (output == "dot") {
    helmexec::writeStdout(dot(rows));
  } else if (output == "json") {
    auto text = json(rows);
    if (!text) return errors::fail(cli::NewExitError(text.error().message(), 1));
    helmexec::writeStdout(*text);
  } else {
    helmexec::writeStdout(table(rows, shards > 0));
  }
  return {};
}

}  // namespace

// The words offered for completion repeat those that listReleases accepts, so a new format has to
// be added in both places.
cli::Command listCommand() {
  return command(
      "list", "list releases from state file without running helm",
      {cli::CompleteWords(cli::StringFlag("output", "", "output format: table, json or dot"),
                          {"table", "json", "dot"}),
       cli::StringFlag("shards", "",
                       "with N: show which of N slices (--shard K/N) each release is in; with "
                       "--output json, the releases of each slice")},
      listReleases);
}

}  // namespace cmd
