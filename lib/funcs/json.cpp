#include "funcs/json.h"

#include <fmt/format.h>

#include <cmath>

#include "funcs/go_time.h"
#include "funcs/semver.h"
#include "value/format.h"
#include "value/json_string.h"
#include "value/limits.h"

namespace funcs {

namespace {

void appendJsonString(std::string& out, std::string_view s, bool escapeHtml) {
  value::appendJsonString(out, s, escapeHtml);
}

errors::Status appendFloat(std::string& out, double f) {
  if (std::isnan(f) || std::isinf(f))
    return errors::fail("json: unsupported value: " + value::formatFloat(f, 'g', -1));
  double a = std::fabs(f);
  // Zero and magnitudes from 1e-6 up to, but not including, 1e21 are written without an exponent.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    std::string e = value::formatFloat(f, 'e', -1);
    // Go writes e-07 as e-7.
    size_t n = e.size();
    if (n >= 4 && e[n - 4] == 'e' && e[n - 3] == '-' && e[n - 2] == '0') e.erase(n - 2, 1);
    out += e;
  } else {
    out += value::formatFloat(f, 'f', -1);
  }
  return {};
}

struct Writer {
  bool pretty;
  bool escapeHtml;
  std::string out;
  value::NestingPath path = {};

  void newline(int depth) {
    if (!pretty) return;
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
  }

  template <class Items, class Each>
  errors::Status container(const value::Value& v, char open, char close, const Items& items,
                           int depth, Each each) {
    if (!path.enter(v)) {
      if (path.cyclic())
        return errors::fail("json: unsupported value: encountered a cycle via " + v.typeName());
      return errors::fail(
          fmt::format("json: unsupported value: nested deeper than {} levels", value::kMaxNesting));
    }
    auto st = elements(open, close, items, depth, each);
    path.leave();
    return st;
  }

  template <class Items, class Each>
  errors::Status elements(char open, char close, const Items& items, int depth, Each each) {
    out += open;
    bool first = true;
    for (const auto& item : items) {
      if (out.size() > value::kMaxTextSize)
        return errors::fail("json: " + value::textTooLarge(out.size()));
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      if (auto st = each(item); !st) return st;
    }
    if (!first) newline(depth);
    out += close;
    return {};
  }

  errors::Status key(const std::string& k) {
    appendJsonString(out, k, escapeHtml);
    out += pretty ? ": " : ":";
    return {};
  }

  errors::Status write(const value::Value& v, int depth) {
    using value::Kind;
    switch (v.kind()) {
      case Kind::Null:
        out += "null";
        return {};
      case Kind::Bool:
        out += v.asBool() ? "true" : "false";
        return {};
      case Kind::Int:
        out += std::to_string(v.asInt());
        return {};
      case Kind::Uint:
        out += std::to_string(v.asUint());
        return {};
      case Kind::Float:
        return appendFloat(out, v.asFloat());
      case Kind::String:
        appendJsonString(out, v.asString(), escapeHtml);
        return {};
      case Kind::Time:
        appendJsonString(out, formatGoTime(v.time(), "2006-01-02T15:04:05.999999999Z07:00"),
                         escapeHtml);
        return {};
      case Kind::List:
        if (v.isNilList()) {
          out += "null";
          return {};
        }
        return container(v, '[', ']', v.list(), depth,
                         [&](const value::Value& e) { return write(e, depth + 1); });
      case Kind::Map:
        if (v.isNilMap()) {
          out += "null";
          return {};
        }
        return container(v, '{', '}', v.map(), depth, [&](const auto& kv) {
          key(kv.first);
          return write(kv.second, depth + 1);
        });
      case Kind::AnyMap:
        return errors::fail("json: unsupported type: map[interface {}]interface {}");
      case Kind::Complex:
        return errors::fail("json: unsupported type: complex128");
      case Kind::Record: {
        const value::Record& r = v.record();
        if (r.typeName == "semver.Version") {
          appendJsonString(out, semverText(r), escapeHtml);
          return {};
        }
        return container(v, '{', '}', r.fields, depth, [&](const auto& kv) {
          key(kv.first);
          return write(kv.second, depth + 1);
        });
      }
    }
    return {};
  }
};

errors::Result<std::string> encode(const value::Value& v, bool pretty, bool escapeHtml = true) {
  Writer w{pretty, escapeHtml, {}};
  if (auto st = w.write(v, 0); !st) return std::unexpected(st.error());
  return std::move(w.out);
}

}  // namespace

errors::Result<std::string> toJson(const value::Value& v) { return encode(v, false); }
errors::Result<std::string> toPrettyJson(const value::Value& v) { return encode(v, true); }
errors::Result<std::string> toRawJson(const value::Value& v) { return encode(v, false, false); }

}  // namespace funcs
