/*
 * Decides which Helm version is being played and turns down options that this version does not
 * know. The version text comes from the environment at each call, and the major and minor numbers
 * are parsed from it, so all three agree as long as the variable stays the same. The refusal check
 * works on the parsed invocation: it prints the first problem it meets and hands back an exit
 * status, or returns nothing so that the command can go on. Deprecation notices go to stderr
 * without stopping the call.
 */
#include "dialect.h"

#include <cstdio>
#include <cstdlib>

namespace standin {

namespace {

int refuse(const std::string& msg) {
  std::fprintf(stderr, "Error: %s\n", msg.c_str());
  return 1;
}

// Helm 2 takes whole seconds; Helm 3 and 4 a Go duration such as 300s or 5m.
std::optional<std::string> badTimeout(const std::string& v, int major) {
  // `digits` means an optional minus sign followed by one or more digits: "300" and "-5" qualify,
  // while "", "-" and "5m" do not.
  bool digits = !v.empty();
  size_t start = v.starts_with("-") ? 1 : 0;
  if (start == v.size()) digits = false;
  for (size_t i = start; i < v.size(); ++i) digits = digits && v[i] >= '0' && v[i] <= '9';
  if (major == 2) {
    if (digits) return std::nullopt;
    return "invalid argument \"" + v + "\" for \"--timeout\" flag: strconv.ParseInt: parsing \"" +
           v + "\": invalid syntax";
  }
  if (!digits) {
    size_t unit = v.find_first_not_of("-0123456789.");
    // A number must stand before the unit: in "5m" the unit starts at 1, past start 0, and is
    // accepted, while in "-s" both are 1 and the value is refused.
    bool known = unit != std::string::npos && unit > start;
    std::string suffix = known ? v.substr(unit) : "";
    if (known && (suffix == "s" || suffix == "m" || suffix == "h" || suffix == "ms"))
      return std::nullopt;
    return "invalid argument \"" + v + "\" for \"--timeout\" flag: time: invalid duration \"" + v +
           "\"";
  }
  if (v == "0") return std::nullopt;  // Go takes a bare zero
  return "invalid argument \"" + v +
         "\" for \"--timeout\" flag: time: missing unit in duration \"" + v + "\"";
}

// An option lands in `options` when it has a value and in `switches` when it has none, so both are
// searched to catch "--force" as well as "--force=true".
bool given(const Invocation& inv, const std::string& opt) {
  return inv.has(opt) || inv.options.count(opt) > 0;
}

}  // namespace

std::string versionText() {
  const char* env = std::getenv("HELM_STAND_IN_VERSION");
  // An empty variable counts as unset, so v has at least one character when v[0] is read below.
  std::string v = env && *env ? env : "v2.17.0";
  // "3" and "v3" stand for v3.0.0.
  if (v[0] >= '0' && v[0] <= '9') v = "v" + v;
  if (v.find('.') == std::string::npos) v += ".0.0";
  return v;
}

int majorVersion() {
  std::string v = versionText();
  // Reads a single digit between 'v' and '.': "v3.12.1" gives 3, while "v2.17.0" and text of
  // another shape fall through to 2.
  if (v.size() > 2 && v[0] == 'v' && v[2] == '.' && v[1] >= '3' && v[1] <= '9') return v[1] - '0';
  return 2;
}

// The minor version of versionText(): 0 when it does not read as vN.M.
int minorVersion() {
  std::string v = versionText();
  size_t dot = v.find('.');
  // atoi stops at the next dot, so "v3.13.2" gives 13.
  return dot == std::string::npos ? 0 : std::atoi(v.c_str() + dot + 1);
}

// The order of the checks decides which message a call with several refused options gets, as the
// first refusal returns.
std::optional<int> refusedForm(const std::string& word, const Invocation& inv, int major) {
  // --dry-run took a mode (client, server, none) in Helm 3.13; before, it was a switch.
  if (auto it = inv.options.find("--dry-run"); it != inv.options.end())
    if (major == 2 || (major == 3 && minorVersion() < 13))
      return refuse("invalid argument \"" + it->second +
                    "\" for \"--dry-run\" flag: strconv.ParseBool: parsing \"" + it->second +
                    "\": invalid syntax");
  if (major == 2) {
    for (const char* later :
         {"--create-namespace", "--keep-history", "--force-replace", "--password-stdin"})
      if (given(inv, later)) return refuse(std::string("unknown flag: ") + later);
  } else {
    // What Helm 3 and 4 answer to the Helm 2 forms.
    for (const char* gone : {"--tiller-namespace", "--purge", "--cleanup"})
      if (given(inv, gone)) return refuse(std::string("unknown flag: ") + gone);
    if (word == "template" && given(inv, "--name")) return refuse("unknown flag: --name");
    // Major 3 prints the notice and carries on to the remaining checks; from 4 on the option is
    // refused.
    if (given(inv, "--recreate-pods")) {
      if (major >= 4) return refuse("unknown flag: --recreate-pods");
      std::fprintf(
          stderr,
          "Flag --recreate-pods has been deprecated, functionality will no longer be updated. "
          "Consult the documentation for other methods to recreate pods\n");
    }
    // --force and --force-replace swap roles between the majors: 4 takes both and warns about the
    // first, 3 takes --force silently and refuses the other.
    if (major >= 4 && given(inv, "--force"))
      std::fprintf(stderr, "Flag --force has been deprecated, use --force-replace instead\n");
    if (major == 3 && given(inv, "--force-replace")) return refuse("unknown flag: --force-replace");
    // Helm 4 dropped `version --client` (its version never asks a server).
    if (major >= 4 && word == "version" && given(inv, "--client"))
      return refuse("unknown flag: --client");
  }
  if (auto it = inv.options.find("--timeout"); it != inv.options.end())
    if (auto bad = badTimeout(it->second, major)) return refuse(*bad);
  return std::nullopt;
}

}  // namespace standin
