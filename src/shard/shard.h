// Slices of a run for CI matrices: which releases the K-th of N jobs works on.
// Pure: it sees release identities and the needs between them, nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace shard {

/// The K-th of N slices (1 <= index <= count).
struct Slice {
  int index = 1, count = 1;
  bool operator==(const Slice&) const = default;
};

/// Reads "K/N" as given to --shard (or QUAYDECK_SHARD); `from` names the
/// source in the error.
errors::Result<Slice> parseSlice(std::string_view text, std::string_view from = "--shard");
/// Reads a slice count as given to --shards.
errors::Result<int> parseCount(std::string_view text, std::string_view from = "--shards");

/// FNV-1a over the bytes, mixed once more: the same on every machine and build.
uint64_t stableHash(std::string_view bytes);

/// The identity of a release in a run: its state file (as shown, relative to
/// where the tool was started), namespace and name, joined unambiguously.
std::string releaseIdentity(std::string_view stateFile, std::string_view ns, std::string_view name);

/// Connected components of an undirected graph over 0..n-1 given by edges
/// (either direction): the component of each node, numbered in order of
/// their lowest node.
std::vector<int> components(size_t n, const std::vector<std::pair<int, int>>& edges);

/// The slice (0-based) of each group, a group being the identities of
/// releases that must stay together. A group's slice is a function of the
/// group alone: the smallest stable hash of its members, scaled to
/// [0, count). So the slices depend on the identities, never on the order
/// they are given in, and adding or removing a release moves only its own
/// group (which it may join, split or leave); no other group moves.
/// Balance: a slice's release count is a sum of independent draws; with
/// single releases it follows a binomial law around T/count, and stays
/// within 3·sqrt(T/count) of it but for about one slice in 700.
std::vector<int> assign(const std::vector<std::vector<std::string>>& groups, int count);

}  // namespace shard
