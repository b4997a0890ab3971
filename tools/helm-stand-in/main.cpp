// helm-stand-in: answers the Helm command forms quaydeck uses against a
// simulated cluster in $HELM_STAND_IN_HOME, logs every call to
// $HELM_STAND_IN_LOG and injects faults on request (see README.md).
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "call_log.h"
#include "commands.h"
#include "dialect.h"
#include "faults.h"
#include "fs/file.h"
#include "home.h"

namespace standin {
namespace {

struct Form {
  std::vector<std::string> words;  ///< the command words, e.g. {"repo", "add"}
  std::function<int(const Call&)> run;
  int since = 2;  ///< the first Helm major version that has the command
};

// All of standard input, one trailing line feed (and a carriage return
// before it) dropped, as Helm reads --password-stdin.
std::string passwordFromStdin() {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(0, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  return text;
}

int versionCmd(const Call& c) {
  if (c.inv.has("--short"))
    std::printf("%s\n", versionText().c_str());
  else
    std::printf("Client: helm-stand-in\n");
  return 0;
}

const std::vector<Form>& forms() {
  static const std::vector<Form> table = {
      {{"upgrade"}, upgradeCmd},
      {{"status"}, statusCmd},
      {{"history"}, historyCmd},
      {{"delete"}, deleteCmd},
      {{"uninstall"}, deleteCmd, 3},
      {{"diff", "upgrade"}, diffCmd},
      {{"test"}, testCmd},
      {{"rollback"}, rollbackCmd},
      {{"repo", "add"}, repoAddCmd},
      {{"repo", "update"}, repoUpdateCmd},
      {{"dependency", "build"}, [](const Call& c) { return dependencyCmd(c, "build"); }},
      {{"dependency", "update"}, [](const Call& c) { return dependencyCmd(c, "update"); }},
      {{"fetch"}, fetchCmd},
      {{"pull"}, fetchCmd, 3},
      {{"template"}, templateCmd},
      {{"lint"}, lintCmd},
      {{"secrets", "decrypt"}, secretsDecryptCmd},
      {{"secrets", "dec"}, secretsDecCmd},
      {{"secrets", "enc"}, secretsEncCmd},
      {{"version"}, versionCmd},
      {{"plugin", "list"}, pluginListCmd},
      {{"get", "manifest"}, getManifestCmd},
      {{"registry", "login"}, registryLoginCmd, 3},
  };
  return table;
}

const Form* findForm(const std::vector<std::string>& args, int major) {
  for (const auto& f : forms()) {
    if (args.size() < f.words.size() || major < f.since) continue;
    if (std::equal(f.words.begin(), f.words.end(), args.begin())) return &f;
  }
  return nullptr;
}

int run(const std::vector<std::string>& args) {
  logCall(args);
  const int major = majorVersion();
  const Form* form = findForm(args, major);
  if (form == nullptr) {
    std::string words =
        args.empty() ? "" : args[0] + (args.size() > 1 && args[1][0] != '-' ? " " + args[1] : "");
    return fail("unknown command \"" + words + "\" for \"helm\"");
  }
  // Plug-in commands exist only while the plug-in is installed.
  if ((form->words[0] == "diff" || form->words[0] == "secrets") && !pluginInstalled(form->words[0]))
    return fail("unknown command \"" + form->words[0] + "\" for \"helm\"");
  Call call;
  call.major = major;
  call.inv =
      parseInvocation(std::vector<std::string>(args.begin() + form->words.size(), args.end()));
  if (auto refused = refusedForm(form->words[0], call.inv, major)) return *refused;
  if (auto injected = applyFaults(form->words[0], call.inv.arg(0))) return *injected;
  if (call.inv.has("--password-stdin")) call.password = passwordFromStdin();
  std::vector<std::optional<std::string>> values;
  for (const auto& v : call.inv.values)
    if (v.kind == "values") {
      auto content = fs::readFile(v.text);
      values.push_back(content ? std::optional<std::string>(*content) : std::nullopt);
    }
  logReceived(args, call.password, values);
  auto h = home();
  if (!h) return fail(h.error().message());
  call.home = *h;
  return form->run(call);
}

}  // namespace
}  // namespace standin

int main(int argc, char** argv) {
  // Line buffering keeps stdout and stderr in order for a merged capture.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::vector<std::string> args(argv + 1, argv + argc);
  standin::logTimeline("start", args);
  standin::waitUntilSeen();
  int rc = standin::run(args);
  standin::logTimeline("end", args);
  std::fflush(stdout);
  return rc;
}
