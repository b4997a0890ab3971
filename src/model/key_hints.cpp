/*
 * Adds spelling suggestions to decoding errors about unknown keys. withKeyHints goes through the
 * message line by line; a line that reports an unknown field is split into key and type, the type
 * selects a key list taken from the schemas, and closestKey picks the nearest key by edit
 * distance. Whenever a step finds nothing, or two keys tie, the line stays without a hint.
 */
#include "model/key_hints.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <vector>

#include "model/schemas.h"

namespace model {

namespace {

// Edits between a and b, a swap of two neighbours counting as one.
size_t distance(std::string_view a, std::string_view b) {
  // d[i][j] is the number of edits between the first i bytes of a and the first j of b; row and
  // column 0 are pure insertions or deletions. Case counts as a difference.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Undoes a swap by stepping back two in both texts: for "evn" and "env", d[3][3] becomes
      // d[1][1] + 1 = 1, where single edits alone give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

template <class R>
void addKeys(std::map<std::string, std::vector<std::string>, std::less<>>& out,
             const std::string& as = {}) {
  const auto& s = schema<R>();
  auto& keys = out[as.empty() ? s.yaml().typeName() : as];
  // Fields without a YAML key, such as a state's basePath, cannot be what the user meant to write
  // and are left out.
  for (const auto& f : s.fields())
    if (f.yaml && !f.yaml->key.empty()) keys.push_back(f.yaml->key);
}

// The keys of every record, by the type name decoding messages give it.
const std::map<std::string, std::vector<std::string>, std::less<>>& recordKeys() {
  // Built on first use and only read afterwards. The transparent std::less<> lets hintFor look up
  // a string_view without making a string.
  static const auto keys = [] {
    std::map<std::string, std::vector<std::string>, std::less<>> m;
    addKeys<HelmState>(m);
    addKeys<HelmSpec>(m);
    addKeys<RepositorySpec>(m);
    addKeys<ReleaseSpec>(m);
    addKeys<SetValue>(m);
    addKeys<Hook>(m);
    addKeys<EnvironmentSpec>(m);
    // A template's keys are a release's, written inline.
    addKeys<ReleaseSpec>(m, schema<TemplateSpec>().yaml().typeName());
    return m;
  }();
  return keys;
}

// The hint for one problem line, or empty.
std::string hintFor(std::string_view line) {
  constexpr std::string_view field = "field ", notFound = " not found in type ";
  size_t at = line.find(field);
  size_t mid = line.find(notFound);
  if (at == std::string_view::npos || mid == std::string_view::npos || mid < at) return {};
  std::string_view key = line.substr(at + field.size(), mid - at - field.size());
  // The type is the whole rest of the line and must equal a name in the table; a record not added
  // in recordKeys gets no hints.
  std::string_view type = line.substr(mid + notFound.size());
  auto it = recordKeys().find(type);
  if (it == recordKeys().end()) return {};
  std::string close = closestKey(key, it->second);
  if (close.empty()) return {};
  // Repeats the line's leading spaces, so the hint is indented like the problem it belongs to.
  return fmt::format("{}did you mean \"{}\"?", line.substr(0, line.find_first_not_of(' ')), close);
}

}  // namespace

std::string closestKey(std::string_view key, std::span<const std::string> known) {
  // One edit, two in a longer key: "nope" is no misspelling of "name".
  const size_t limit = key.size() >= 6 ? 2 : 1;
  // Starting one above the limit lets the first acceptable key win; count then tells how many
  // share the best distance. A key listed twice in known would tie with itself and give no hint.
  size_t best = limit + 1, count = 0;
  std::string found;
  for (const std::string& k : known) {
    size_t d = distance(key, k);
    if (d == 0 || d > limit) continue;
    if (d < best) {
      best = d;
      found = k;
      count = 1;
    } else if (d == best) {
      ++count;
    }
  }
  return count == 1 ? found : std::string();
}

errors::Error withKeyHints(errors::Error err) {
  const std::string& msg = err.message();
  std::string out;
  bool hinted = false;
  // The <= also visits an empty last line, and start = end + 1 then ends the loop. A newline is
  // written back only where one was found, so the original lines keep their text.
  for (size_t start = 0; start <= msg.size();) {
    size_t end = msg.find('\n', start);
    if (end == std::string::npos) end = msg.size();
    std::string_view line(msg.data() + start, end - start);
    out.append(line);
    if (std::string hint = hintFor(line); !hint.empty()) {
      out += "\n" + hint;
      hinted = true;
    }
    if (end < msg.size()) out += '\n';
    start = end + 1;
  }
  // The new error takes over the kind of the old one, so a caller that tells errors apart by kind
  // sees no difference.
  return hinted ? errors::Error(std::move(out), err.kindPtr()) : err;
}

}  // namespace model
