// dependency build|update, fetch, template and lint: commands on chart directories.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "commands.h"
#include "fs/error.h"
#include "fs/file.h"
#include "fs/path.h"
#include "fs/walk.h"
#include "home.h"

namespace standin {

namespace {
bool isChart(const std::string& dir) { return fs::fileExists(dir + "/Chart.yaml"); }

// Copies the tree at src to dst (which must not exist yet); links are copied as links.
errors::Status copyTree(const std::string& src, const std::string& dst) {
  // One callback serves the whole tree, and whatever error it returns is what the caller of
  // copyTree reports. What was copied before a failure stays at dst, since nothing here removes
  // it.
  return fs::walk(
      src, [&](const std::string& path, bool isDir, const errors::Error* err) -> errors::Status {
        if (err) return errors::fail(*err);
        // Swaps the src prefix for dst: with src "/r/app" and dst "./app",
        // "/r/app/templates/a.yaml" becomes "./app/templates/a.yaml". For src itself the remainder
        // is empty, so the target is dst.
        std::string target = dst + path.substr(src.size());
        if (isDir) return makeDirs(target);
        // lstat describes a link itself rather than what it points to, which the symlink branch
        // below depends on.
        auto info = fs::lstat(path);
        if (!info) return errors::fail(info.error());
        if (info->isSymlink) {
          char buf[4096];
          ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
          // readlink adds no terminating NUL, so the string is built from the returned length. A
          // negative n ends the condition before that string is built, and errno then belongs to
          // whichever of the two calls failed.
          if (n < 0 || ::symlink(std::string(buf, n).c_str(), target.c_str()) != 0) {
            return errors::fail(fs::pathError("symlink", target, errno));
          }
          return {};
        }
        auto content = fs::readFile(path);
        if (!content) return errors::fail(content.error());
        // The mask keeps the permission bits, so an executable script stays executable, and drops
        // the file type and set-id bits.
        return fs::writeFile(target, *content, info->mode & 0777);
      });
}
}  // namespace

// Both subcommands run the same steps; `sub` matters just for the error text. No chart is
// downloaded: the visible effect is the messages and, when requirements.yaml exists, a charts
// directory.
int dependencyCmd(const Call& c, const std::string& sub) {
  const std::string chart = c.inv.arg(0);
  if (chart.empty()) return fail("dependency " + sub + " needs a chart directory");
  if (!isChart(chart)) return fail("chart directory \"" + chart + "\" has no Chart.yaml");
  std::string charts = fs::join({chart, "charts"});
  if (fs::fileExists(chart + "/requirements.yaml")) {
    if (auto st = makeDirs(charts); !st) return fail(st.error().message());
    std::printf(
        "Hang tight while we grab the latest from your chart repositories...\n"
        "Saving dependencies to %s\nDeleting outdated charts\n",
        charts.c_str());
  } else {
    std::printf("No requirements found in %s.\n", charts.c_str());
  }
  return 0;
}

namespace {
// The chart at `src` copied to UNTARDIR/CHART, as --untar leaves it.
int untarInto(const Call& c, const std::string& src, const std::string& chart) {
  std::string dst = fs::join({c.inv.option("--untardir", "."), chart});
  // copyTree needs a target that does not exist; without this check a second fetch would mix two
  // versions of a chart in one directory.
  if (fs::pathExists(dst))
    return fail("failed to untar: a file or directory with the name " + dst + " already exists");
  // Makes the parent, that is the --untardir directory, and leaves dst itself for copyTree to
  // create.
  if (auto st = makeDirs(fs::dir(dst)); !st) return fail(st.error().message());
  if (auto st = copyTree(src, dst); !st) return fail(st.error().message());
  return 0;
}
}  // namespace

int fetchCmd(const Call& c) {
  const std::string ref = c.inv.arg(0), version = c.inv.option("--version");
  if (ref.empty()) return fail("fetch needs a chart reference");
  if (!c.inv.has("--untar")) return fail("the stand-in only fetches with --untar");
  // Tested before the split at '/', which would take "oci:" for a repository name.
  if (auto oci = parseOciRef(ref)) {
    if (c.major < 3) return fail("invalid chart URL format: " + ref);
    auto dir = ociChartDir(c, *oci, version);
    if (!dir) return fail(dir.error().message());
    return untarInto(c, *dir, oci->name);
  }
  size_t slash = ref.find('/');
  // "stable/nginx" gives repository "stable" and chart "nginx". Without a slash the whole
  // reference is the repository name and the chart stays empty.
  std::string repoName = ref.substr(0, slash),
              chart = slash == std::string::npos ? "" : ref.substr(slash + 1);
  // The name becomes part of a path below the home directory, so validName has to pass before
  // loadRepo uses it.
  auto repo = validName(repoName) ? loadRepo(c.home, repoName) : std::nullopt;
  if (!repo) return fail("repo " + repoName + " not found");
  std::string src = repo->dir + "/" + chart;
  // The order matters: a repository without a local directory or a chart name that validName
  // rejects ends the test before the file system is asked about src.
  bool found = !repo->dir.empty() && validName(chart) && isChart(src);
  // Versions are compared as plain text, so "1.2" does not match a chart at "1.2.0" and ranges are
  // not resolved. Without --version whatever version the directory holds is accepted.
  if (found && !version.empty() && chartField(src, "version") != version) found = false;
  if (!found) {
    std::string matching = version.empty() ? "" : " matching " + version;
    return fail("chart \"" + chart + "\"" + matching + " not found in " + repoName + " index");
  }
  return untarInto(c, src, chart);
}

int templateCmd(const Call& c) {
  // Helm 2: template CHART --name NAME; Helm 3 and 4: template [NAME] CHART.
  const bool named = c.major >= 3 && c.inv.positional.size() >= 2;
  // With major 3, `template web ./app` has two positionals, so the chart is "./app" and the
  // release "web". With one positional, or with major 2, the chart is the first and the name comes
  // from --name or the default below.
  const std::string chart = c.inv.arg(named ? 1 : 0);
  const std::string release =
      named ? c.inv.arg(0) : c.inv.option("--name", c.major >= 3 ? "release-name" : "RELEASE-NAME");
  if (!isChart(chart)) return fail("could not find Chart.yaml in \"" + chart + "\"");
  // Values are read before the first printf, so an unreadable file leaves stdout empty instead of
  // half a manifest.
  auto values = renderValues(c.inv);
  if (values.error) return fail(*values.error);
  std::string name = chartField(chart, "name");
  std::printf(
      "---\n# Source: %s/templates/stand-in.yaml\n# release: %s\n# namespace: %s\n# chart: %s "
      "%s\n%s",
      name.c_str(), release.c_str(), c.inv.option("--namespace", "default").c_str(), name.c_str(),
      chartField(chart, "version").c_str(), values.text.c_str());
  return 0;
}

int lintCmd(const Call& c) {
  const std::string chart = c.inv.arg(0);
  // Printed ahead of the checks, so a failed lint also shows which chart it was about.
  std::printf("==> Linting %s\n", chart.c_str());
  if (!isChart(chart)) {
    std::printf("[ERROR] Chart.yaml: file does not exist\n\n");
    return fail("1 chart(s) linted, 1 chart(s) failed");
  }
  // The rendered text is dropped; the call is made to find a values file that cannot be read.
  if (auto values = renderValues(c.inv); values.error) return fail(*values.error);
  std::printf("Lint OK\n\n1 chart(s) linted, no failures\n");
  return 0;
}

}  // namespace standin
