// helm-stand-in: answers the Helm command forms quaydeck uses against a
// simulated cluster in $HELM_STAND_IN_HOME, logs every call to
// $HELM_STAND_IN_LOG and injects faults on request (see README.md).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "call_log.h"
#include "commands.h"
#include "faults.h"
#include "home.h"

namespace standin {
namespace {

struct Form {
  std::vector<std::string> words;  ///< the command words, e.g. {"repo", "add"}
  std::function<int(const Call&)> run;
};

const std::vector<Form>& forms() {
  static const std::vector<Form> table = {
      {{"upgrade"}, upgradeCmd},
      {{"status"}, statusCmd},
      {{"delete"}, deleteCmd},
      {{"diff", "upgrade"}, diffCmd},
      {{"test"}, testCmd},
      {{"repo", "add"}, repoAddCmd},
      {{"repo", "update"}, repoUpdateCmd},
      {{"dependency", "build"}, [](const Call& c) { return dependencyCmd(c, "build"); }},
      {{"dependency", "update"}, [](const Call& c) { return dependencyCmd(c, "update"); }},
      {{"fetch"}, fetchCmd},
      {{"template"}, templateCmd},
      {{"lint"}, lintCmd},
      {{"secrets", "dec"}, secretsDecCmd},
      {{"secrets", "enc"}, secretsEncCmd},
      {{"version"}, [](const Call&) { return std::printf("Client: helm-stand-in\n"), 0; }},
  };
  return table;
}

const Form* findForm(const std::vector<std::string>& args) {
  for (const auto& f : forms()) {
    if (args.size() < f.words.size()) continue;
    if (std::equal(f.words.begin(), f.words.end(), args.begin())) return &f;
  }
  return nullptr;
}

int run(const std::vector<std::string>& args) {
  logCall(args);
  const Form* form = findForm(args);
  if (form == nullptr) {
    std::string words = args.empty() ? "" : args[0] + (args.size() > 1 && args[1][0] != '-' ? " " + args[1] : "");
    return fail("unknown command \"" + words + "\" for \"helm\"");
  }
  Call call;
  call.inv = parseInvocation(std::vector<std::string>(args.begin() + form->words.size(), args.end()));
  if (auto injected = applyFaults(form->words[0], call.inv.arg(0))) return *injected;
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
  int rc = standin::run(std::vector<std::string>(argv + 1, argv + argc));
  std::fflush(stdout);
  return rc;
}
