// Selectors: each input line is one --selector group, parsed and applied to a
// small state; filtering keeps a subset of the releases, in order.
#include <algorithm>
#include <set>

#include "input.h"
#include "selection/release_filters.h"

namespace {

model::HelmState sampleState() {
  model::HelmState st;
  auto release = [](std::string name, std::string ns, std::string chart,
                    std::map<std::string, std::string> labels) {
    model::ReleaseSpec r;
    r.Name = std::move(name);
    r.Namespace = std::move(ns);
    r.Chart = std::move(chart);
    r.Labels = std::move(labels);
    return r;
  };
  st.Releases = {release("web", "front", "stable/nginx", {{"tier", "frontend"}, {"app", "web"}}),
                 release("db", "", "bitnami/postgresql", {{"tier", "backend"}, {"name", "x"}}),
                 release("", "", "", {}),
                 release("web", "front", "stable/nginx", {{"=", "!"}, {"", ""}})};
  return st;
}

std::string key(const model::ReleaseSpec& r) {
  return r.Name + '\0' + r.Namespace + '\0' + r.Chart;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto groups = fuzz::split(fuzz::asText(data, size), '\n');
  static const model::HelmState base = sampleState();
  std::vector<state::LabelFilter> filters;
  for (const auto& g : groups)
    if (auto f = state::ParseLabels(g)) filters.push_back(std::move(*f));
  // The selected releases are exactly those some group matches, each once
  // (their order is free).
  model::HelmState st = base;
  if (auto s = state::FilterReleases(st, groups); s) {
    std::multiset<std::string> expected, got;
    for (const auto& r : base.Releases)
      if (std::ranges::any_of(filters, [&](const auto& f) { return f.Match(r); }))
        expected.insert(key(r));
    for (const auto& r : st.Releases) got.insert(key(r));
    if (got != expected) fuzz::violated("filtering kept other releases than the groups match");
  } else if (filters.size() == groups.size()) {
    fuzz::violated("filtering failed although every group parses");
  }
  return 0;
}
