#include "shard/shard.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <numeric>
#include <optional>

namespace shard {

namespace {

std::optional<int> positive(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < 1) return std::nullopt;
  return v;
}

}  // namespace

errors::Result<Slice> parseSlice(std::string_view text, std::string_view from) {
  auto bad = [&] {
    return errors::fail(errors::Errorf(
        "{}: \"{}\" is not a slice: write K/N with 1 <= K <= N, for example 2/8", from, text));
  };
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return bad();
  auto k = positive(text.substr(0, slash)), n = positive(text.substr(slash + 1));
  if (!k || !n || *k > *n) return bad();
  return Slice{*k, *n};
}

errors::Result<int> parseCount(std::string_view text, std::string_view from) {
  auto n = positive(text);
  if (!n)
    return errors::fail(
        errors::Errorf("{}: \"{}\" is not a slice count: write a whole number from 1", from, text));
  return *n;
}

uint64_t stableHash(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // FNV alone leaves similar names close together; the finaliser spreads them.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::string releaseIdentity(std::string_view stateFile, std::string_view ns,
                            std::string_view name) {
  // Length-prefixed, so no choice of names makes two identities equal.
  return fmt::format("{}:{}{}:{}{}:{}", stateFile.size(), stateFile, ns.size(), ns, name.size(),
                     name);
}

std::vector<int> components(size_t n, const std::vector<std::pair<int, int>>& edges) {
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int x) {
    while (parent[static_cast<size_t>(x)] != x) {
      auto& p = parent[static_cast<size_t>(x)];
      p = parent[static_cast<size_t>(p)];
      x = p;
    }
    return x;
  };
  for (auto [a, b] : edges) {
    if (a < 0 || b < 0 || static_cast<size_t>(a) >= n || static_cast<size_t>(b) >= n) continue;
    int ra = find(a), rb = find(b);
    // The lower root wins, so a component is named by its lowest node.
    if (ra != rb) parent[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
  }
  std::vector<int> comp(n), number(n, -1);
  int next = 0;
  for (size_t i = 0; i < n; ++i) {
    auto root = static_cast<size_t>(find(static_cast<int>(i)));
    if (number[root] < 0) number[root] = next++;
    comp[i] = number[root];
  }
  return comp;
}

std::vector<int> assign(const std::vector<std::vector<std::string>>& groups, int count) {
  std::vector<int> slice(groups.size(), 0);
  if (count < 1) return slice;
  for (size_t g = 0; g < groups.size(); ++g) {
    // The group's place comes from its members alone, not its size or its
    // neighbours: a release joining a group seldom moves it (only when it
    // hashes lower), and nothing else moves it.
    uint64_t least = UINT64_MAX;
    for (const auto& id : groups[g]) least = std::min(least, stableHash(id));
    // The high word of hash × count: an even spread over the slices.
    slice[g] = static_cast<int>(
        (static_cast<unsigned __int128>(least) * static_cast<unsigned>(count)) >> 64);
  }
  return slice;
}

}  // namespace shard
