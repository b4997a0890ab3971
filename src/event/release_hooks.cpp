// Hook commands and arguments are templates over the environment, the event
// and the caller's context; the rendered command runs without a shell.
#include "event/release_hooks.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fs/file.h"
#include "tmpl/context.h"
#include "tmpl/file_renderer.h"

namespace event {

namespace {

using value::Value;

// Shown at every log level, so it bypasses the logger.
void writeStderr(std::string_view s) { (void)fs::writeAll(STDERR_FILENO, s); }

Value eventRecord(const std::string& evt) {
  return Value::FromRecord(
      value::Record{.typeName = "event.event", .fields = {{"Name", Value::String(evt)}}});
}

Value templateData(const ReleaseHooks& bus, const std::string& evt, const value::Map& context) {
  // Hooks of different releases render side by side: each changes only its own copy.
  value::Map data{{"Environment", model::toValue(model::isolated(bus.Env))},
                  {"Namespace", Value::String(bus.Namespace)},
                  {"Event", eventRecord(evt)}};
  for (const auto& [k, v] : context) data[k] = v;
  return Value::FromMap(std::move(data));
}

bool listensTo(const model::Hook& h, const std::string& evt) {
  return std::find(h.Events.begin(), h.Events.end(), evt) != h.Events.end();
}

}  // namespace

errors::Result<bool> ReleaseHooks::Trigger(const std::string& evt, const value::Map& context) {
  if (!Runner) {
    auto shell = std::make_shared<helmexec::ShellRunner>(BasePath);
    shell->Env = Variables;
    Runner = std::move(shell);
  }
  bool executed = false;
  for (const auto& hook : Hooks) {
    if (!listensTo(hook, evt)) continue;
    const std::string& name = hook.Name.empty() ? hook.Command : hook.Name;
    writeStderr(fmt::format("{}: basePath={}\n", StateFilePath, BasePath));

    tmpl::Context ctx{.preRender = false, .basePath = BasePath, .readFile = ReadFile};
    tmpl::templateTextRenderer renderer{
        .ReadText = ReadFile, .context = &ctx, .Data = templateData(*this, evt, context)};
    if (Logger) Logger->debugf("hook[{}]: triggered by event \"{}\"\n", name, evt);

    auto fail = [&](const errors::Error& e) {
      return errors::fail(errors::Errorf("hook[{}]: {}", name, e));
    };
    auto command = renderer.RenderTemplateText(hook.Command);
    if (!command) return fail(command.error());
    std::vector<std::string> args;
    for (const auto& a : hook.Args) {
      auto arg = renderer.RenderTemplateText(a);
      if (!arg) return fail(arg.error());
      args.push_back(std::move(*arg));
    }

    auto out = Runner->Execute(*command, args);
    if (Logger) Logger->debugf("hook[{}]: {}\n", name, out.out);
    if (!out.status)
      return errors::fail(
          errors::Errorf("hook[{}]: command `{}` failed: {}", name, *command, out.status.error()));
    executed = true;
  }
  return executed;
}

}  // namespace event
