// The tool's own template functions, bound to one template context.
#include <fmt/format.h>

#include "fs/file.h"
#include "fs/path.h"
#include "proc/look_path.h"
#include "proc/proc.h"
#include "tmpl/context.h"
#include "tmpl/get_or_nil.h"
#include "value/format.h"
#include "yaml/yaml.h"

namespace tmpl {

namespace {

using gotmpl::Param;
using value::Value;
using Args = std::span<const Value>;
using Result = errors::Result<Value>;

std::string joinArgs(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += args[i];
  }
  return out;
}

// The argument list as texts, or the message naming the first non-text element.
errors::Result<std::vector<std::string>> argTexts(const Value& list) {
  std::vector<std::string> out;
  if (list.isNil()) return out;
  for (size_t i = 0; i < list.list().size(); ++i) {
    const Value& a = list.list()[i];
    if (!a.isString()) {
      std::string kind = a.isNil() ? "%!s(<nil>)" : a.typeName();
      return errors::fail(fmt::format("unexpected type of arg \"{}\" in args {} at index {}", kind,
                                      value::toString(list), i));
    }
    out.push_back(a.asString());
  }
  return out;
}

// Runs the command without a shell in `dir`: stdout is the result, stderr is
// dropped. Input, when given, is fed by the process runner while it drains the
// output, so neither side can block the other whatever the sizes.
Result execCommand(const std::string& dir, Args a) {
  const std::string& cmd = a[0].asString();
  auto args = argTexts(a[1]);
  if (!args) return std::unexpected(args.error());
  auto failed = [&](std::string_view reason) {
    return errors::fail(
        fmt::format("exec cmd={} args=[{}] failed: {}", cmd, joinArgs(*args), reason));
  };
  if (cmd.empty()) return failed("exec: no command");
  // An argument list is a list of C strings: a NUL would cut an argument short
  // and run something else than what the template asked for.
  for (const auto& arg : *args) {
    if (arg.find('\0') == std::string::npos) continue;
    auto path = proc::lookPath(cmd);
    if (!path) return failed(path.error().message());
    return failed(fmt::format("fork/exec {}: invalid argument", *path));
  }
  proc::Options opts;
  opts.dir = dir;
  opts.capture = proc::Capture::StdoutOnly;
  if (a.size() > 2 && !a[2].asString().empty()) opts.input = a[2].asString();
  proc::Outcome out = proc::run(cmd, *args, opts);
  if (!out.status) return failed(out.status.error().message());
  // A command that succeeds without reading all of its input has still done its
  // job: its closed stdin (a broken pipe) is not a failure of the call.
  if (out.inputError && out.inputError->message().find("broken pipe") == std::string::npos)
    return errors::fail(fmt::format("failed while writing {} bytes to stdin of \"{}\": {}",
                                    opts.input->size(), cmd, out.inputError->message()));
  return Value::String(std::move(out.output));
}

Result readFileAt(const Context& ctx, const std::string& path) {
  std::string full = (!path.empty() && path[0] == '/') ? path : fs::join({ctx.basePath, path});
  auto data = ctx.readFile ? ctx.readFile(full) : fs::readFile(full);
  if (!data) return std::unexpected(data.error());
  return Value::String(std::move(*data));
}

// Sets `path` (dot-separated; the last piece is the key) inside existing maps.
Result setValueAtPath(const std::string& path, const Value& v, const Value& values) {
  std::vector<std::string> keys;
  size_t start = 0;
  for (size_t dot; (dot = path.find('.', start)) != std::string::npos; start = dot + 1)
    keys.push_back(path.substr(start, dot - start));
  std::string last = path.substr(start);
  Value cur = values;
  for (const std::string& k : keys) {
    const Value* next = cur.kind() == value::Kind::Map
                            ? (cur.map().contains(k) ? &cur.map().at(k) : nullptr)
                        : cur.kind() == value::Kind::AnyMap ? cur.anyMap().findText(k)
                                                            : nullptr;
    if (!next)
      return errors::fail(fmt::format(
          "failed to set value at path \"{}\": value for key \"{}\" does not exist", path, k));
    if (!next->isAnyMapKind())
      return errors::fail(fmt::format(
          "failed to set value at path \"{}\": value for key \"{}\" was not a map", path, k));
    cur = *next;
  }
  if (cur.isNil() || cur.isNilMap()) return errors::fail("assignment to entry in nil map");
  if (cur.kind() == value::Kind::Map)
    cur.map()[last] = v;
  else
    cur.anyMap().set(Value::String(last), v);
  return values;
}

void add(gotmpl::FuncMap& m, const std::string& name, std::vector<Param> params,
         std::optional<Param> tail, std::function<Result(Args)> fn) {
  m[name] = gotmpl::Func{std::move(params), tail, std::move(fn)};
}

}  // namespace

gotmpl::FuncMap Context::createFuncMap() const {
  gotmpl::FuncMap m;
  if (preRender) {
    // The first pass must not run commands or read files: same signatures, no effect.
    auto inert = [](Args) -> Result { return Value::String(""); };
    add(m, "exec", {Param::String, Param::List}, Param::String, inert);
    add(m, "readFile", {Param::String}, std::nullopt, inert);
  } else {
    std::string dir = basePath;
    add(m, "exec", {Param::String, Param::List}, Param::String,
        [dir](Args a) { return execCommand(dir, a); });
    Context copy = *this;  // the function table may outlive the caller's context object
    add(m, "readFile", {Param::String}, std::nullopt,
        [copy](Args a) { return readFileAt(copy, a[0].asString()); });
  }
  add(m, "toYaml", {Param::Any}, std::nullopt, [](Args a) -> Result {
    auto y = yaml::toYaml(a[0]);
    if (!y) return std::unexpected(y.error());
    return Value::String(std::move(*y));
  });
  add(m, "fromYaml", {Param::String}, std::nullopt, [](Args a) -> Result {
    auto mp = yaml::fromYaml(a[0].asString());
    if (!mp) return std::unexpected(mp.error());
    return std::move(*mp);
  });
  add(m, "setValueAtPath", {Param::String, Param::Any, Param::Map}, std::nullopt,
      [](Args a) { return setValueAtPath(a[0].asString(), a[1], a[2]); });
  add(m, "requiredEnv", {Param::String}, std::nullopt, [](Args a) -> Result {
    const char* v = std::getenv(a[0].asString().c_str());
    if (!v || !*v)
      return errors::fail(fmt::format("required env var `{}` is not set", a[0].asString()));
    return Value::String(v);
  });
  add(m, "get", {Param::String, Param::Any}, std::nullopt,
      [](Args a) { return get(a[0].asString(), a[1]); });
  add(m, "getOrNil", {Param::String, Param::Any}, std::nullopt,
      [](Args a) { return getOrNil(a[0].asString(), a[1]); });
  return m;
}

}  // namespace tmpl
