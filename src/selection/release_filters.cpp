// Label selectors: parsing selector groups and reducing a state's releases.
#include "selection/release_filters.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "helmexec/logger.h"
#include "selection/needs.h"

namespace state {

namespace {

// A key or value: a non-empty run of ASCII letters, digits, "_" and "-".
bool isLabelWord(std::string_view s) {
  // all_of is true for an empty range, so emptiness is tested separately; this is what rejects
  // "tier=" and "=x".
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// Splits `piece` at `op` when both sides are label words.
std::optional<std::pair<std::string, std::string>> splitCondition(std::string_view piece,
                                                                  std::string_view op) {
  // Only the first operator splits. In "a=b=c" the value becomes "b=c", which is no label word, so
  // the piece is refused.
  size_t at = piece.find(op);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view k = piece.substr(0, at), v = piece.substr(at + op.size());
  if (!isLabelWord(k) || !isLabelWord(v)) return std::nullopt;
  return std::pair{std::string(k), std::string(v)};
}

// A missing key counts as not holding, so it fails a positive condition and satisfies a negative
// one.
bool holds(const std::map<std::string, std::string>& labels, const std::string& k,
           const std::string& v) {
  auto it = labels.find(k);
  return it != labels.end() && it->second == v;
}

}  // namespace

errors::Result<LabelFilter> ParseLabels(const std::string& label) {
  LabelFilter f;
  size_t start = 0;
  while (true) {
    size_t comma = label.find(',', start);
    std::string_view piece = std::string_view(label).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    // The two forms cannot be confused: "k!=v" cut at "=" would leave the key "k!", which is no
    // label word.
    if (auto neg = splitCondition(piece, "!=")) {
      f.negativeLabels.push_back(std::move(*neg));
    } else if (auto pos = splitCondition(piece, "=")) {
      f.positiveLabels.push_back(std::move(*pos));
    } else {
      return errors::fail(
          fmt::format("Malformed label: {}. Expected label in form k=v or k!=v", piece));
    }
    // The end is tested after the piece is parsed, so "a=b," still yields a last, empty piece and
    // fails, as does an empty group.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return f;
}

std::map<std::string, std::string> releaseLabels(const ReleaseSpec& r) {
  auto labels = r.Labels;
  labels["name"] = r.Name;
  labels["namespace"] = r.Namespace;
  // "stable/nginx" gives "nginx", and a chart without a slash is kept whole. One ending in "/"
  // gives an empty label, which no positive condition can match because a value cannot be empty.
  size_t slash = r.Chart.rfind('/');
  labels["chart"] = slash == std::string::npos ? r.Chart : r.Chart.substr(slash + 1);
  return labels;
}

bool LabelFilter::Match(const ReleaseSpec& r) const {
  auto labels = releaseLabels(r);
  for (const auto& [k, v] : positiveLabels)
    if (!holds(labels, k, v)) return false;
  for (const auto& [k, v] : negativeLabels)
    if (holds(labels, k, v)) return false;
  return true;
}

errors::Status FilterReleases(HelmState& st, const std::vector<std::string>& labels,
                              bool includeNeeds) {
  // No selector means no filtering, not "select nothing".
  if (labels.empty()) return {};
  // Every group is parsed before the state is touched, so a malformed one leaves the releases as
  // they were.
  std::vector<LabelFilter> filters;
  for (const auto& group : labels) {
    auto f = ParseLabels(group);
    if (!f) return errors::fail(f.error());
    filters.push_back(std::move(*f));
  }
  // File order is kept; a release is taken once however many groups match it.
  std::vector<int> picked;
  for (size_t i = 0; i < st.Releases.size(); ++i) {
    if (std::any_of(filters.begin(), filters.end(),
                    [&](const LabelFilter& f) { return f.Match(st.Releases[i]); }))
      picked.push_back(static_cast<int>(i));
  }
  // The graph is built over the full list so that its positions agree with those in picked. It has
  // to come before the loop below, which moves the releases out and leaves their names and needs
  // unspecified.
  if (includeNeeds) picked = chan::withNeeds(needsGraph(st.Releases), picked);
  std::vector<ReleaseSpec> selected;
  // Each position may appear only once, since a second move would take an emptied release. The
  // order of picked becomes the order of the releases.
  for (int i : picked) selected.push_back(std::move(st.Releases[static_cast<size_t>(i)]));
  st.Releases = std::move(selected);
  // The count is taken after the replacement, so with includeNeeds it also covers releases that
  // match no group themselves.
  if (st.logger)
    st.logger->debugf("{} release(s) matching {} found in {}\n", st.Releases.size(),
                      fmt::join(labels, ","), st.FilePath);
  return {};
}

}  // namespace state
