// Sharded runs: the whole selection is loaded and sliced first, so that every
// job of a CI matrix agrees on the slices, then only this job's slice runs.
#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "app/app.h"
#include "app/errors.h"
#include "fs/path.h"
#include "plan/plan.h"
#include "selection/needs.h"

namespace app {

namespace {

// The state file as the listing and the report show it: below `top`, the
// directory the run started in, relative to it.
std::string shownFrom(const model::HelmState& st, const std::string& top) {
  std::string file = fs::isAbs(st.FilePath) ? st.FilePath : fs::join({st.basePath, st.FilePath});
  if (!top.empty() && file.starts_with(top + "/")) file = file.substr(top.size() + 1);
  return file;
}

}  // namespace

std::string App::identityOf(const model::HelmState& st, const model::ReleaseSpec& r,
                            const std::string& top) const {
  return shard::releaseIdentity(shownFrom(st, top), state::releaseNamespace(st, r), r.Name);
}

errors::Result<ShardPlan> App::PlanShards(const std::string& fileOrDir, int count) {
  const std::string top = host.files->getwd().value_or("");
  ShardPlan plan;
  plan.count = count;
  std::vector<std::string> ids, inputs;
  std::vector<std::pair<int, int>> edges;
  auto visited = visitFiltered(
      fileOrDir,
      [&](model::HelmState& st, const OpenHelmFn&) -> errors::Errors {
        const int first = static_cast<int>(ids.size());
        const chan::Dag g = state::needsGraph(st.Releases);
        for (size_t i = 0; i < st.Releases.size(); ++i) {
          const auto& r = st.Releases[i];
          const std::string file = shownFrom(st, top);
          const std::string ns = state::releaseNamespace(st, r);
          plan.releases.push_back({file, ns, r.Name, 0});
          ids.push_back(shard::releaseIdentity(file, ns, r.Name));
          inputs.push_back(fmt::format("{}\n{}\n{}\n{}", ids.back(), r.Chart, r.Version,
                                       !r.Installed.has_value() || *r.Installed));
          for (int n : g.needs[i]) edges.emplace_back(first + static_cast<int>(i), first + n);
        }
        return {};
      },
      nullptr);
  if (!visited) return errors::fail(visited.error());
  auto comp = shard::components(ids.size(), edges);
  std::vector<std::vector<std::string>> groups;
  for (size_t i = 0; i < comp.size(); ++i) {
    if (static_cast<size_t>(comp[i]) >= groups.size()) groups.resize(comp[i] + 1);
    groups[static_cast<size_t>(comp[i])].push_back(ids[i]);
  }
  auto slices = shard::assign(groups, count);
  for (size_t i = 0; i < comp.size(); ++i)
    plan.releases[i].slice = slices[static_cast<size_t>(comp[i])];
  std::sort(inputs.begin(), inputs.end());
  std::string all = Env;
  for (const auto& in : inputs) all += "\n\n" + in;
  plan.selection = fmt::format("{:016x}", shard::stableHash(all));
  return plan;
}

errors::Status App::visitShard(const std::string& fileOrDir, const FilteredConvergeFn& converge) {
  auto plan = PlanShards(fileOrDir, Shard->count);
  if (!plan) return errors::fail(plan.error());
  if (onShardPlan) onShardPlan(*plan);
  std::set<std::string> mine;
  for (const auto& r : plan->releases)
    if (r.slice == Shard->index - 1) mine.insert(shard::releaseIdentity(r.stateFile, r.ns, r.name));
  if (mine.empty()) {
    noteEmptySlice(plan->releases.size());
    return {};
  }
  return visitFiltered(fileOrDir, converge, &mine);
}

void App::noteEmptySlice(size_t selected) const {
  // A job of a matrix that drew no releases has nothing to do, which is no
  // failure of the job: it says so and succeeds.
  if (host.logger && Shard)
    host.logger->infof("shard {}/{} has no releases: the {} selected are in other slices",
                       Shard->index, Shard->count, selected);
}

}  // namespace app
