// What a release deploys (its manifest), `get manifest`, and the plug-ins
// the stand-in has installed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "fs/file.h"
#include "home.h"

namespace standin {

namespace {

// Puts pad before each non-empty line and ends every line with a newline. Empty lines get no pad,
// so the result carries no trailing blanks there.
std::string indented(const std::string& text, const std::string& pad) {
  std::string out;
  for (const auto& line : lines(text)) out += line.empty() ? "\n" : pad + line + "\n";
  return out;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  // Stepping past the inserted text keeps a replacement that itself contains `from` from being
  // matched again without end. `from` must not be empty.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// Default: both plug-ins, the secrets one of the generation before 4.0.0.
std::vector<std::pair<std::string, std::string>> plugins() {
  // Unset gives the default list; set but empty gives no plug-ins at all.
  const char* env = std::getenv("HELM_STAND_IN_PLUGINS");
  std::string spec = env ? env : "diff=3.9.14,secrets=3.15.0";
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = 0;
  // at equals the size for an empty spec or after a trailing comma; substr then yields an empty
  // entry, which is skipped.
  while (at <= spec.size()) {
    size_t comma = spec.find(',', at);
    if (comma == std::string::npos) comma = spec.size();
    std::string entry = spec.substr(at, comma - at);
    if (!entry.empty()) {
      size_t eq = entry.find('=');
      // An entry without "=" is all name, with an empty version. Without the npos check, eq + 1
      // would wrap to 0 and repeat the name as the version.
      out.emplace_back(entry.substr(0, eq), eq == std::string::npos ? "" : entry.substr(eq + 1));
    }
    at = comma + 1;
  }
  return out;
}

}  // namespace

bool pluginInstalled(const std::string& name) {
  auto all = plugins();
  return std::any_of(all.begin(), all.end(), [&](const auto& p) { return p.first == name; });
}

std::string pluginVersion(const std::string& name) {
  // The first entry wins when a name is listed twice. An empty result means either not listed or
  // listed without a version; pluginInstalled tells the two apart.
  for (const auto& [n, version] : plugins())
    if (n == name) return version;
  return "";
}

std::string manifestFor(const std::string& release, const std::string& chart,
                        const std::string& installed) {
  std::string chartName = chartField(chart, "name");
  // Falls back to the last path element: "repo/web" gives "web". Without a slash, npos + 1 is 0
  // and the whole reference is kept.
  if (chartName.empty()) chartName = chart.substr(chart.rfind('/') + 1);
  std::string out =
      "---\n# Source: " + chartName +
      "/templates/values.yaml\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: " + release +
      "-values\ndata:\n  values.yaml: |\n" + indented(installed, "    ");
  auto names = fs::readDirNames(chart + "/templates");
  // A chart without a readable templates directory still gets the ConfigMap above as its manifest.
  if (!names) return out;
  // Sorted so that the manifest does not depend on the order of the directory listing.
  std::sort(names->begin(), names->end());
  for (const auto& n : *names) {
    if (!n.ends_with(".yaml")) continue;
    auto text = fs::readFile(chart + "/templates/" + n);
    if (!text) continue;
    std::string body = replaceAll(*text, "RELEASE-NAME", release);
    // Keeps the next "---" on a line of its own.
    if (!body.empty() && body.back() != '\n') body += '\n';
    out += "---\n# Source: " + chartName + "/templates/" + n + "\n" + body;
  }
  return out;
}

int getManifestCmd(const Call& c) {
  const std::string name = c.inv.arg(0);
  auto r = validName(name) ? loadRelease(c.home, name) : std::nullopt;
  // Below major version 3 the namespace is ignored and the name alone decides.
  if (r && c.major >= 3 && r->namespace_ != c.inv.option("--namespace", "default")) r.reset();
  if (!r) return fail("release: not found");
  std::fputs(r->manifest.c_str(), stdout);
  return 0;
}

int pluginListCmd(const Call&) {
  std::printf("NAME   \tVERSION\tDESCRIPTION\n");
  for (const auto& [name, version] : plugins())
    std::printf("%-7s\t%-7s\t%s\n", name.c_str(), version.c_str(),
                name == "diff" ? "Preview helm upgrade changes as a diff" : "a stand-in plug-in");
  return 0;
}

}  // namespace standin
