// What a state may not hand to Helm, to a child process or to a file: texts
// that would arrive as something else than what the state file says.
#include "load/handover_checks.h"

#include <fmt/format.h>

#include "model/schemas.h"
#include "value/format.h"

namespace state {

namespace {

using value::Value;

bool holdsNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

std::string keyPath(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

// The path of the first text holding a NUL byte below `v` (map keys count,
// as they are written to values files too), or nothing.
std::optional<std::string> firstNul(const Value& v, const std::string& path) {
  switch (v.kind()) {
    case value::Kind::String:
      if (holdsNul(v.asString())) return path;
      return std::nullopt;
    case value::Kind::List:
      for (size_t i = 0; i < v.list().size(); ++i)
        if (auto p = firstNul(v.list()[i], fmt::format("{}[{}]", path, i))) return p;
      return std::nullopt;
    case value::Kind::Map:
      for (const auto& [k, e] : v.map()) {
        if (holdsNul(k)) return keyPath(path, value::quote(k));
        if (auto p = firstNul(e, keyPath(path, k))) return p;
      }
      return std::nullopt;
    case value::Kind::AnyMap:
      for (const auto& [k, e] : v.anyMap().entries()) {
        std::string key = k.isString() ? k.asString() : value::toString(k);
        if (holdsNul(key)) return keyPath(path, value::quote(key));
        if (auto p = firstNul(e, keyPath(path, key))) return p;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Helm takes a positional argument that begins with "-" for an option
// ("--dry-run" as a release name turns an upgrade into a dry run).
errors::Status optionLike(std::string_view what, const std::string& owner, const std::string& field,
                          const std::string& text) {
  if (text.empty() || text.front() != '-') return {};
  return errors::fail(
      fmt::format("{} {}: {} {} begins with \"-\", which Helm would read as an option", what,
                  value::quote(owner), field, value::quote(text)));
}

std::string nulError(const std::string& path) {
  return fmt::format(
      "{}: a text holding a NUL byte cannot be passed on to Helm or written to a file", path);
}

}  // namespace

// The releases' texts are checked for NUL bytes too unless `nulsChecked`.
static errors::Status checkReleases(const std::vector<ReleaseSpec>& releases, bool nulsChecked) {
  for (size_t i = 0; i < releases.size(); ++i) {
    const ReleaseSpec& r = releases[i];
    // The record is encoded only to name the path of a NUL it is known to hold.
    if (!nulsChecked && yaml::anyTextIn(r, holdsNul))
      if (auto path = firstNul(yaml::encodeRecord(r), fmt::format("releases[{}]", i)))
        return errors::fail(nulError(*path));
    if (auto s = optionLike("release", r.Name, "name", r.Name); !s) return s;
    if (auto s = optionLike("release", r.Name, "chart", r.Chart); !s) return s;
  }
  return {};
}

errors::Status CheckReleasesHandOver(const std::vector<ReleaseSpec>& releases) {
  return checkReleases(releases, false);
}

errors::Status CheckHandOver(const HelmState& st) {
  // The state's own walk covers its releases, at the same paths.
  if (yaml::anyTextIn(st, holdsNul))
    if (auto path = firstNul(yaml::encodeRecord(st), "")) return errors::fail(nulError(*path));
  if (auto s = checkReleases(st.Releases, true); !s) return s;
  for (const auto& r : st.Repositories) {
    if (auto s = optionLike("repository", r.Name, "name", r.Name); !s) return s;
    if (auto s = optionLike("repository", r.Name, "url", r.URL); !s) return s;
  }
  return {};
}

}  // namespace state
