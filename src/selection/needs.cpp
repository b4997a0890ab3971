/*
 * Turns the names in each release's Needs into positions in the release list, and builds both the
 * load-time errors and the dependency graph from them. CheckNeeds rejects a reference that matches
 * no release or several before it looks for a cycle. needsGraph uses the same lookup without those
 * checks, so an unmatched reference adds no edge and an ambiguous one adds an edge to each match.
 * The pointer lists borrow from the caller's vector, while the graph holds only positions.
 */
#include "selection/needs.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <utility>

namespace state {

namespace {

// The releases a reference can name, by name and by namespace and name.
class Index {
 public:
  explicit Index(const std::vector<const ReleaseSpec*>& releases) {
    for (size_t i = 0; i < releases.size(); ++i) {
      byName_[releases[i]->Name].push_back(static_cast<int>(i));
      byQualified_[{releases[i]->Namespace, releases[i]->Name}].push_back(static_cast<int>(i));
    }
  }

  // "NAMESPACE/NAME" names the release of that own namespace; "NAME" any
  // release of that name.
  const std::vector<int>& find(const std::string& ref) const {
    // Static because the function returns a reference: the empty list must outlive the call.
    static const std::vector<int> none;
    const size_t slash = ref.find('/');
    if (slash == std::string::npos) {
      auto it = byName_.find(ref);
      return it == byName_.end() ? none : it->second;
    }
    // Cut at the first slash: "x/b" looks up {"x", "b"}, and "/b" finds a release b whose own
    // namespace is empty.
    auto it = byQualified_.find({ref.substr(0, slash), ref.substr(slash + 1)});
    return it == byQualified_.end() ? none : it->second;
  }

  // at() throws for a name that was not indexed, so pass only names of the indexed releases.
  bool nameIsUnique(const std::string& name) const { return byName_.at(name).size() == 1; }

 private:
  std::map<std::string, std::vector<int>> byName_;
  std::map<std::pair<std::string, std::string>, std::vector<int>> byQualified_;
};

// The pointers stay valid only while the vector is neither resized nor destroyed.
std::vector<const ReleaseSpec*> pointers(const std::vector<ReleaseSpec>& releases) {
  std::vector<const ReleaseSpec*> out;
  out.reserve(releases.size());
  for (const auto& r : releases) out.push_back(&r);
  return out;
}

std::string qualified(const ReleaseSpec& r) { return r.Namespace + "/" + r.Name; }

chan::Dag graphOver(const std::vector<const ReleaseSpec*>& releases, const Index& index) {
  chan::Dag g;
  g.needs.resize(releases.size());
  for (size_t i = 0; i < releases.size(); ++i) {
    auto& needs = g.needs[i];
    for (const auto& ref : releases[i]->Needs)
      for (int n : index.find(ref)) needs.push_back(n);
    // "b" and "x/b" can name the same release. unique drops only adjacent repeats, hence the sort:
    // {2, 1, 2} becomes {1, 2}.
    std::sort(needs.begin(), needs.end());
    needs.erase(std::unique(needs.begin(), needs.end()), needs.end());
  }
  return g;
}

}  // namespace

std::string SkippedRelease::reason() const {
  if (deleting) return fmt::format("\"{}\", which needs it, could not be deleted", failed);
  return fmt::format("needs \"{}\", which failed", failed);
}

errors::Error NewSkippedRelease(const std::string& release, const std::string& failed) {
  return errors::WithKind<SkippedRelease>(
      fmt::format("release \"{}\" skipped: it needs \"{}\", which failed", release, failed),
      release, failed);
}

errors::Error NewSkippedDeletion(const std::string& release, const std::string& failed) {
  return errors::WithKind<SkippedRelease>(
      fmt::format("release \"{}\" skipped: \"{}\", which needs it, could not be deleted", release,
                  failed),
      release, failed, true);
}

bool anyNeeds(const std::vector<ReleaseSpec>& releases) {
  return std::any_of(releases.begin(), releases.end(),
                     [](const ReleaseSpec& r) { return !r.Needs.empty(); });
}

errors::Status CheckNeeds(const std::vector<ReleaseSpec>& releases) {
  // Without needs there is nothing to resolve, so releases sharing a name pass here.
  if (!anyNeeds(releases)) return {};
  const auto all = pointers(releases);
  const Index index(all);
  for (const ReleaseSpec& r : releases) {
    for (const std::string& ref : r.Needs) {
      const auto& found = index.find(ref);
      if (found.empty())
        return errors::fail(errors::Errorf(
            "release \"{}\" needs \"{}\", which is no release of this state file", r.Name, ref));
      if (found.size() == 1) continue;
      std::vector<std::string> names;
      for (int i : found) names.push_back(fmt::format("\"{}\"", qualified(*all[size_t(i)])));
      // A reference with a slash already carries its namespace, so listing qualified names would
      // not tell the matches apart; the count is given instead.
      if (ref.find('/') != std::string::npos)
        return errors::fail(errors::Errorf("release \"{}\" needs \"{}\", which names {} releases",
                                           r.Name, ref, found.size()));
      return errors::fail(errors::Errorf(
          "release \"{}\" needs \"{}\", which names releases in several namespaces: write "
          "NAMESPACE/NAME, one of {}",
          r.Name, ref, fmt::join(names, ", ")));
    }
  }
  // Every reference now resolves to exactly one release, so no edge of the graph comes from an
  // ambiguous name.
  auto cycle = chan::findCycle(graphOver(all, index));
  if (cycle.empty()) return {};
  std::vector<std::string> names;
  for (int i : cycle) {
    const ReleaseSpec& r = *all[size_t(i)];
    // The namespace is added only where the bare name is shared, as in "a -> x/b -> a".
    names.push_back(index.nameIsUnique(r.Name) ? r.Name : qualified(r));
  }
  return errors::fail(errors::Errorf("needs form a cycle: {}", fmt::join(names, " -> ")));
}

chan::Dag needsGraph(const std::vector<const ReleaseSpec*>& releases) {
  // The temporary Index lives until graphOver returns, and the graph keeps none of its references.
  return graphOver(releases, Index(releases));
}

chan::Dag needsGraph(const std::vector<ReleaseSpec>& releases) {
  return needsGraph(pointers(releases));
}

}  // namespace state
