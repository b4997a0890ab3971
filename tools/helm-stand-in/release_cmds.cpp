// upgrade, status, delete, diff and test against the simulated cluster.
#include <cctype>
#include <cstdio>

#include "commands.h"
#include "fs/file.h"
#include "home.h"
#include "value/json_string.h"

namespace standin {

namespace {
std::string notFound(const std::string& name) { return "release: \"" + name + "\" not found"; }

constexpr const char* kPending = "another operation (install/upgrade/rollback) is in progress";

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// From Helm 3 on a release lives in a namespace, and a command finds it only
// in the one it names (--namespace, else "default").
std::string requestedNamespace(const Call& c) { return c.inv.option("--namespace", "default"); }

std::optional<Release> findRelease(const Call& c, const std::string& name) {
  auto r = validName(name) ? loadRelease(c.home, name) : std::nullopt;
  if (r && c.major >= 3 && r->namespace_ != requestedNamespace(c)) return std::nullopt;
  return r;
}

// A chart reference that names a path must be a chart directory; "repo/chart"
// and plain names are taken as repository charts and not checked.
std::optional<std::string> checkChart(const std::string& chart) {
  bool looksLocal = chart.starts_with("/") || chart.starts_with(".") || fs::dirExists(chart);
  if (!looksLocal) return std::nullopt;
  if (!fs::dirExists(chart)) return "path \"" + chart + "\" not found";
  if (!fs::fileExists(chart + "/Chart.yaml")) return "Chart.yaml file is missing in " + chart;
  return std::nullopt;
}

// The installed form of a release: what diff compares, so that the same
// command line run twice compares equal whatever temporary paths it used.
struct Desired {
  std::string spec;
  std::optional<std::string> error;
};
Desired desiredSpec(const Invocation& inv, const std::string& chart) {
  if (auto bad = checkChart(chart)) return {"", bad};
  auto values = renderValues(inv);
  if (values.error) return {"", values.error};
  std::string version = inv.option("--version");
  return {"chart: " + chart + "\nversion: " + (version.empty() ? "(latest)" : version) + "\n" +
              values.text,
          {}};
}
}  // namespace

// What `upgrade --dry-run=server --output json` prints: the release it would make.
void printDryRun(const Call& c, const std::string& name, const std::string& chart,
                 const Release& r) {
  std::string out =
      "{\"name\":" + value::jsonString(name) +
      ",\"info\":{\"status\":\"pending-upgrade\"},\"chart\":{\"metadata\":{\"name\":" +
      value::jsonString(chartField(chart, "name")) +
      "}},\"manifest\":" + value::jsonString(r.manifest) +
      ",\"version\":" + std::to_string(r.revision) +
      ",\"namespace\":" + value::jsonString(r.namespace_) + "}";
  if (c.inv.option("--output") == "json")
    std::printf("%s\n", out.c_str());
  else
    std::printf("NAME: %s\nSTATUS: pending-upgrade\nMANIFEST:\n%s", name.c_str(),
                r.manifest.c_str());
}

int upgradeCmd(const Call& c) {
  const std::string name = c.inv.arg(0), chart = c.inv.arg(1);
  if (!validName(name) || chart.empty()) return fail("upgrade needs a release name and a chart");
  auto want = desiredSpec(c.inv, chart);
  if (want.error) return fail(*want.error);
  auto current = loadRelease(c.home, name);
  if (!current && !c.inv.has("--install")) return fail("\"" + name + "\" has no deployed releases");
  // An OCI chart is installed from the directory that serves it.
  std::string source = chart;
  if (auto oci = parseOciRef(chart)) {
    auto dir = ociChartDir(c, *oci, c.inv.option("--version"));
    if (!dir) return fail(dir.error().message());
    source = *dir;
  }
  Release r;
  r.spec = want.spec;
  r.manifest = manifestFor(name, source, want.spec);
  r.namespace_ = c.inv.option("--namespace", current ? current->namespace_ : "default");
  if (c.inv.options.count("--dry-run") || c.inv.has("--dry-run")) {
    r.revision = current ? current->revision + 1 : 1;
    printDryRun(c, name, source, r);
    return 0;
  }
  // A release left pending by an operation that never finished blocks the next.
  if (c.major >= 3 && current && current->status.starts_with("pending-"))
    return fail("UPGRADE FAILED: " + std::string(kPending));
  if (c.major >= 3) {
    // The stand-in keeps one release per name, whatever its namespace.
    if (current && current->namespace_ != requestedNamespace(c))
      return fail("cannot re-use a name that is still in use");
    if (!namespaceExists(c.home, r.namespace_)) {
      if (!c.inv.has("--create-namespace"))
        return fail("create: failed to create: namespaces \"" + r.namespace_ + "\" not found");
      if (auto st = createNamespace(c.home, r.namespace_); !st) return fail(st.error().message());
    }
  }
  r.revision = current ? current->revision + 1 : 1;
  if (auto st = saveRelease(c.home, name, r); !st) return fail(st.error().message());
  if (current)
    std::printf("Release \"%s\" has been upgraded.\n", name.c_str());
  else
    std::printf("Release \"%s\" does not exist. Installing it now.\n", name.c_str());
  std::printf("NAME:   %s\nNAMESPACE: %s\nSTATUS: DEPLOYED\nREVISION: %d\n", name.c_str(),
              r.namespace_.c_str(), r.revision);
  return 0;
}

int statusCmd(const Call& c) {
  const std::string name = c.inv.arg(0);
  auto r = findRelease(c, name);
  if (!r) return fail(notFound(name));
  std::printf("NAME: %s\nNAMESPACE: %s\nSTATUS: %s\nREVISION: %d\n\n%s", name.c_str(),
              r->namespace_.c_str(), upper(r->status).c_str(), r->revision, r->spec.c_str());
  return 0;
}

// history NAME --max 1 --output json: the last revision and its state.
int historyCmd(const Call& c) {
  const std::string name = c.inv.arg(0);
  auto r = findRelease(c, name);
  if (!r) return fail("release: not found");
  if (c.inv.option("--output") != "json")
    return fail("the stand-in prints history only with --output json");
  std::printf("[{\"revision\":%d,\"status\":%s,\"description\":\"stand-in\"}]\n", r->revision,
              value::jsonString(r->status).c_str());
  return 0;
}

int deleteCmd(const Call& c) {
  const std::string name = c.inv.arg(0);
  if (!findRelease(c, name)) return fail(notFound(name));
  if (auto st = removeRelease(c.home, name); !st) return fail(st.error().message());
  std::printf("release \"%s\" %s\n", name.c_str(), c.major == 2 ? "deleted" : "uninstalled");
  return 0;
}

int diffCmd(const Call& c) {
  const std::string name = c.inv.arg(0), chart = c.inv.arg(1);
  if (!validName(name) || chart.empty())
    return fail("diff upgrade needs a release name and a chart");
  auto want = desiredSpec(c.inv, chart);
  if (want.error) return fail(*want.error);
  auto current = loadRelease(c.home, name);
  if (!current && !c.inv.has("--allow-unreleased")) return fail(notFound(name));
  bool changed = !current || current->spec != want.spec;
  if (!current)
    std::printf("%s: new release\n%s", name.c_str(), lineDiff("", want.spec).c_str());
  else if (changed)
    std::printf("%s: changed\n%s", name.c_str(), lineDiff(current->spec, want.spec).c_str());
  else
    std::printf("%s: no changes\n", name.c_str());
  return changed && c.inv.has("--detailed-exitcode") ? 2 : 0;
}

int rollbackCmd(const Call& c) {
  const std::string name = c.inv.arg(0);
  auto r = findRelease(c, name);
  if (!r) return fail(notFound(name));
  // No revision (or 0): the one before the current.
  int to = c.inv.arg(1).empty() ? 0 : std::atoi(c.inv.arg(1).c_str());
  if (to == 0) to = r->revision - 1;
  auto kept = to > 0 && to < r->revision ? loadRevision(c.home, name, to) : std::nullopt;
  if (!kept) return fail("release has no " + std::to_string(to) + " version");
  r->spec = kept->spec;
  r->manifest = kept->manifest;
  r->revision += 1;
  r->status = "deployed";
  if (auto st = saveRelease(c.home, name, *r); !st) return fail(st.error().message());
  std::printf("Rollback was a success! Happy Helming!\n");
  return 0;
}

int testCmd(const Call& c) {
  const std::string name = c.inv.arg(0);
  if (!findRelease(c, name)) return fail(notFound(name));
  std::printf("RUNNING: %s-test\nPASSED: %s-test\n", name.c_str(), name.c_str());
  if (c.inv.has("--cleanup")) std::printf("cleaned up %s-test\n", name.c_str());
  return 0;
}

}  // namespace standin
