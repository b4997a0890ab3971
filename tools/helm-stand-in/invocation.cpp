/*
 * Turns raw arguments into positionals, switches, options and an ordered list of values sources,
 * then renders those sources as one comparable text. Parsing never fails: an unknown option
 * becomes a switch, or an option if it is written with '='. File contents are not touched until
 * rendering, which stops at the first unreadable file and reports it through the error field.
 */
#include "invocation.h"

#include <algorithm>
#include <set>

#include "commands.h"
#include "fs/file.h"

namespace standin {

namespace {
// An option missing from this set leaves its separate argument behind as a positional, which
// shifts what arg(0) returns. Add new value options here.
const std::set<std::string>& valueOptions() {
  static const std::set<std::string> names = {
      "--values",      "-f",          "--set",          "--set-string", "--set-file",
      "--version",     "--namespace", "--kube-context", "--kubeconfig", "--tiller-namespace",
      "--timeout",     "--name",      "--untardir",     "--keyring",    "--username",
      "--password",    "--cert-file", "--key-file",     "--ca-file",    "--home",
      "--history-max", "--repo",      "--description",  "--output",     "-o",
      "--destination", "-d",
  };
  return names;
}

void take(Invocation& inv, std::string name, std::string value) {
  if (name == "-f") name = "--values";
  if (name == "--values" || name == "--set" || name == "--set-string" || name == "--set-file") {
    // Repeated values options all stay in this list in their order, while the map below keeps the
    // last one. The kind is the name without its two dashes, so "-f" has to be renamed first.
    inv.values.push_back({name.substr(2), value});
  }
  inv.options[name] = std::move(value);
}

std::string indent(const std::string& text) {
  std::string out;
  for (const auto& line : lines(text)) out += "    " + line + "\n";
  return out;
}
}  // namespace

bool Invocation::has(const std::string& sw) const {
  return std::find(switches.begin(), switches.end(), sw) != switches.end();
}

std::string Invocation::option(const std::string& name, const std::string& fallback) const {
  auto it = options.find(name);
  return it == options.end() ? fallback : it->second;
}

Invocation parseInvocation(const std::vector<std::string>& args) {
  Invocation inv;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument and a lone "-" count as positionals.
    if (a.size() < 2 || a[0] != '-') {
      inv.positional.push_back(a);
      continue;
    }
    // Splits at the first '=', so "--set=a=b" gives the name "--set" and the value "a=b".
    size_t eq = a.find('=');
    if (eq != std::string::npos) {
      take(inv, a.substr(0, eq), a.substr(eq + 1));
    } else if (valueOptions().count(a) && i + 1 < args.size()) {
      // The next argument is taken even if it starts with a dash. A value option at the very end
      // has nothing to take and becomes a switch.
      take(inv, a, args[++i]);
    } else {
      inv.switches.push_back(a);
    }
  }
  return inv;
}

Rendered renderValues(const Invocation& inv) {
  Rendered r;
  int n = 0;
  for (const auto& v : inv.values) {
    if (v.kind == "values") {
      auto content = fs::readFile(v.text);
      if (!content) {
        r.error = content.error().message();
        return r;
      }
      // Files are numbered instead of named, so the same content read from another path renders
      // the same. The indent sets file lines apart from the headings.
      r.text += "values file " + std::to_string(++n) + ":\n" + indent(*content);
    } else if (v.kind == "set-file") {
      size_t eq = v.text.find('=');
      std::string path = eq == std::string::npos ? "" : v.text.substr(eq + 1);
      auto content = fs::readFile(path);
      if (!content) {
        r.error = content.error().message();
        return r;
      }
      // Keeps the key and the content but leaves out the path: "cfg=/tmp/a" is headed "set-file
      // cfg:".
      r.text += "set-file " + v.text.substr(0, eq) + ":\n" + indent(*content);
    } else {
      r.text += v.kind + " " + v.text + "\n";
    }
  }
  return r;
}

}  // namespace standin
