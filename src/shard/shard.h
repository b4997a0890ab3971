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
/// releases that must stay together. The rule:
///   - groups are put in one line, ordered by the smallest stable hash of
///     their members (ties by the smallest identity), so the order depends on
///     the identities alone, never on the order they are given in;
///   - the line is cut into `count` runs of about equal release count: a group
///     whose first release stands at position p (of T) goes to slice
///     floor(p * count / T).
/// Bounds: a slice holds at most ceil(T/count) + G - 1 releases, G being the
/// largest group (so with single releases the slices differ by at most one).
/// Adding or removing a group of s releases moves every other group by at
/// most one slice, and only groups whose first release lies within s releases
/// of a cut: at most s + 1 groups per cut.
std::vector<int> assign(const std::vector<std::vector<std::string>>& groups, int count);

}  // namespace shard
