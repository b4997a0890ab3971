#include "event/release_hooks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fs/file.h"
#include "fs/temp.h"
#include "model/decode.h"
#include "tmpl/data.h"

namespace event {
namespace {

using value::Value;

struct Run {
  std::string command;
  std::vector<std::string> args;
};

// Records what it was asked to run; commands listed in `failing` exit 1.
class FakeRunner : public helmexec::Runner {
 public:
  std::vector<Run> runs;
  std::map<std::string, std::string> failing;  // command -> its output

  helmexec::Output Execute(const std::string& command,
                           const std::vector<std::string>& args) override {
    runs.push_back({command, args});
    if (auto it = failing.find(command); it != failing.end())
      return {it->second, errors::fail("exit status 1")};
    return {"ran " + command, {}};
  }
};

// What one call wrote to standard error and to the logger.
struct Captured {
  errors::Result<bool> result;
  std::string stderrText;
  std::string logText;
};

std::string readBack(FILE* f) {
  std::string out;
  char buf[4096];
  ssize_t n;
  off_t off = 0;
  while ((n = ::pread(fileno(f), buf, sizeof buf, off)) > 0) out.append(buf, n), off += n;
  return out;
}

// Triggers `evt` on the hooks with a logger at `level`, capturing both streams.
Captured trigger(ReleaseHooks& bus, const std::string& evt, const value::Map& context = {},
                 helmexec::Level level = helmexec::Level::Debug) {
  FILE* err = std::tmpfile();
  FILE* log = std::tmpfile();
  bus.Logger = std::make_shared<helmexec::Logger>(fileno(log), level);
  std::fflush(stderr);
  int saved = ::dup(2);
  ::dup2(fileno(err), 2);
  Captured c{bus.Trigger(evt, context), "", ""};
  ::dup2(saved, 2);
  ::close(saved);
  c.stderrText = readBack(err);
  c.logText = readBack(log);
  std::fclose(err);
  std::fclose(log);
  return c;
}

ReleaseHooks busWith(std::vector<model::Hook> hooks, std::shared_ptr<FakeRunner> runner) {
  ReleaseHooks b;
  b.Runner = std::move(runner);
  b.Hooks = std::move(hooks);
  b.BasePath = "/work/app";
  b.StateFilePath = "quaydeck.yaml";
  b.Namespace = "team";
  Value values = Value::NewMap();
  values.map()["region"] = Value::String("eu");
  b.Env = {"prod", values};
  b.ReadFile = fs::readFile;
  return b;
}

// What the release operations pass: the release record and the command's name.
value::Map releaseContext(const std::string& name) {
  model::ReleaseSpec r;
  r.Name = name;
  return {{"Release", model::toValue(r)}, {"QuaydeckCommand", Value::String("sync")}};
}

TEST(Trigger, RunsMatchingHooksWithRenderedCommandAndArgs) {
  auto runner = std::make_shared<FakeRunner>();
  ReleaseHooks bus = busWith(
      {
          {"notify",
           {"prepare", "cleanup"},
           "notify-{{ .Release.Name }}",
           {"{{ .Event.Name }}", "{{ .Environment.Name }}/{{ .Environment.Values.region }}",
            "{{ .Namespace }}", "{{ .QuaydeckCommand }}", "two words"}},
          {"", {"cleanup"}, "echo", {"only at cleanup"}},
          {"", {"Prepare"}, "echo", {"letter case counts"}},
      },
      runner);
  auto c = trigger(bus, "prepare", releaseContext("web"));
  ASSERT_TRUE(c.result.has_value()) << c.result.error().message();
  EXPECT_TRUE(*c.result);
  ASSERT_EQ(runner->runs.size(), 1u);
  EXPECT_EQ(runner->runs[0].command, "notify-web");
  EXPECT_EQ(runner->runs[0].args,
            (std::vector<std::string>{"prepare", "prod/eu", "team", "sync", "two words"}));
  EXPECT_EQ(c.stderrText, "quaydeck.yaml: basePath=/work/app\n");
  EXPECT_EQ(c.logText,
            "hook[notify]: triggered by event \"prepare\"\n\n"
            "hook[notify]: ran notify-web\n\n");

  // The same hook fires again for its second event, after the cleanup-only one.
  auto again = trigger(bus, "cleanup", releaseContext("web"));
  ASSERT_TRUE(again.result.has_value());
  ASSERT_EQ(runner->runs.size(), 3u);
  EXPECT_EQ(runner->runs[1].args[0], "cleanup");
  EXPECT_EQ(runner->runs[2].args, std::vector<std::string>{"only at cleanup"});
}

TEST(Trigger, HookForOtherEventsIsIgnoredSilently) {
  auto runner = std::make_shared<FakeRunner>();
  ReleaseHooks bus = busWith({{"x", {"cleanup"}, "echo", {}}}, runner);
  auto c = trigger(bus, "prepare", {});
  ASSERT_TRUE(c.result.has_value());
  EXPECT_FALSE(*c.result);
  EXPECT_TRUE(runner->runs.empty());
  EXPECT_EQ(c.stderrText, "");
  EXPECT_EQ(c.logText, "");
}

TEST(Trigger, ContextEntriesReplaceBuiltIns) {
  auto runner = std::make_shared<FakeRunner>();
  ReleaseHooks bus = busWith({{"", {"prepare"}, "echo", {"{{ .Namespace }}"}}}, runner);
  ASSERT_TRUE(
      trigger(bus, "prepare", {{"Namespace", Value::String("override")}}).result.has_value());
  ASSERT_EQ(runner->runs.size(), 1u);
  EXPECT_EQ(runner->runs[0].args, std::vector<std::string>{"override"});
}

TEST(Trigger, FailuresNameTheHookAndStopTheEvent) {
  struct Case {
    std::vector<model::Hook> hooks;
    std::string wantPrefix;  // of the error message
    size_t wantRuns;
  };
  const Case cases[] = {
      // A hook without a name is shown by its unrendered command.
      {{{"", {"prepare"}, "echo {{ .Release.Missing }}", {}}},
       "hook[echo {{ .Release.Missing }}]: template: stringTemplate:",
       0},
      {{{"named", {"prepare"}, "echo", {"ok", "{{ .Nope }}"}}},
       "hook[named]: template: stringTemplate:",
       0},
      {{{"first", {"prepare"}, "fail-{{ .Release.Name }}", {}},
        {"second", {"prepare"}, "echo", {}}},
       "hook[first]: command `fail-web` failed: exit status 1",
       1},
      {{{"ok", {"prepare"}, "echo", {}}, {"", {"prepare"}, "fail-web", {}}},
       "hook[fail-web]: command `fail-web` failed: exit status 1",
       2},
  };
  for (const auto& c : cases) {
    auto runner = std::make_shared<FakeRunner>();
    runner->failing["fail-web"] = "boom";
    ReleaseHooks bus = busWith(c.hooks, runner);
    auto got = trigger(bus, "prepare", releaseContext("web")).result;
    ASSERT_FALSE(got.has_value()) << c.wantPrefix;
    EXPECT_TRUE(got.error().message().starts_with(c.wantPrefix)) << got.error().message();
    EXPECT_EQ(runner->runs.size(), c.wantRuns) << c.wantPrefix;
  }
}

TEST(Trigger, FailingCommandOutputIsLoggedAtDebug) {
  auto runner = std::make_shared<FakeRunner>();
  runner->failing["check"] = "not ready";
  ReleaseHooks bus = busWith({{"check", {"prepare"}, "check", {}}}, runner);
  auto c = trigger(bus, "prepare", {});
  ASSERT_FALSE(c.result.has_value());
  EXPECT_NE(c.logText.find("hook[check]: not ready\n"), std::string::npos) << c.logText;
}

TEST(Trigger, BasePathLineIsShownAtWarnLevel) {
  auto runner = std::make_shared<FakeRunner>();
  ReleaseHooks bus = busWith({{"x", {"prepare"}, "echo", {}}}, runner);
  auto c = trigger(bus, "prepare", {}, helmexec::Level::Warn);
  ASSERT_TRUE(c.result.has_value());
  EXPECT_EQ(c.stderrText, "quaydeck.yaml: basePath=/work/app\n");
  EXPECT_EQ(c.logText, "");
}

TEST(Trigger, WithoutRunnerCommandsRunInTheStateDirectory) {
  auto dir = fs::makeTempDir("", "hookdir");
  ASSERT_TRUE(dir.has_value());
  ReleaseHooks bus = busWith({{"where", {"prepare"}, "pwd", {}}}, nullptr);
  bus.BasePath = *dir;
  auto c = trigger(bus, "prepare", {});
  (void)fs::removeAll(*dir);
  ASSERT_TRUE(c.result.has_value()) << c.result.error().message();
  EXPECT_TRUE(*c.result);
  EXPECT_NE(c.logText.find("hook[where]: " + *dir + "\n"), std::string::npos) << c.logText;
  EXPECT_NE(bus.Runner, nullptr);
}

}  // namespace
}  // namespace event
