// Copying a value as writing it and reading it back would give, without the
// text in between. Cloning a release does this for every inline values map,
// and a YAML round trip costs an emitter, a parser and a node tree per copy.
#include "yaml/read_back.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "value/format.h"
#include "yaml/key_sort.h"

namespace yaml {
namespace {

using value::Kind;
using value::Value;

constexpr int kMaxCopyDepth = 512;

// Texts the writer and reader give back unchanged: valid UTF-8, and no line
// break other than "\n" (a literal block would normalise "\r" and the
// Unicode breaks).
bool textSurvives(std::string_view s) {
  // Most texts are short ASCII: eight bytes at a time until a byte that is
  // not ASCII or might be a '\r', then byte by byte from that word on.
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    uint64_t cr = w ^ (kOnes * '\r');
    if (((w | ((cr - kOnes) & ~cr)) & kHigh) != 0) break;
  }
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\r') return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t at = i;
    bool bad = false;
    char32_t r = value::decodeUtf8(s, i, &bad);
    if (bad || i == at || r == 0x85 || r == 0x2028 || r == 0x2029) return false;
  }
  return true;
}

// Scalars that come back as they are (apart from integer types becoming int).
bool scalarSurvives(const Value& v) {
  switch (v.kind()) {
    case Kind::Uint:
      return v.asUint() <= uint64_t(INT64_MAX);
    case Kind::Float: {
      // Whole numbers are written without a point and come back as ints;
      // float32 is written at its own precision.
      double f = v.asFloat();
      return v.goType() == value::GoType::Float64 && std::isfinite(f) && f != std::trunc(f);
    }
    case Kind::String:
      return textSurvives(v.asString());
    case Kind::Record:
    case Kind::Time:
    case Kind::Complex:
      return false;
    default:
      return true;
  }
}

std::optional<Value> copy(const Value& v, int depth);

std::optional<Value> copyAnyMapEntries(const std::vector<std::pair<Value, Value>>& in, int depth) {
  std::vector<value::AnyMap::Entry> out;
  out.reserve(in.size());
  for (const auto& [k, x] : in) {
    auto ck = copy(k, depth);
    if (!ck || ck->isList() || ck->isAnyMapKind()) return std::nullopt;
    auto cx = copy(x, depth);
    if (!cx) return std::nullopt;
    out.emplace_back(std::move(*ck), std::move(*cx));
  }
  // The writer puts keys in its order; the reader keeps the order it meets.
  // Mappings written by a program mostly come in that order already; others
  // are put in order through their positions, each entry moved once.
  auto less = [](const auto& a, const auto& b) { return keyLess(a.first, b.first); };
  if (!std::is_sorted(out.begin(), out.end(), less)) {
    std::vector<uint32_t> order(out.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keyLess(out[a].first, out[b].first); });
    std::vector<value::AnyMap::Entry> sorted;
    sorted.reserve(out.size());
    for (uint32_t i : order) sorted.push_back(std::move(out[i]));
    out = std::move(sorted);
  }
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i - 1].first.sameAs(out[i].first)) return std::nullopt;
  return Value::FromAnyMap(value::AnyMap(std::move(out)));
}

std::optional<Value> copy(const Value& v, int depth) {
  if (depth > kMaxCopyDepth) return std::nullopt;
  switch (v.kind()) {
    case Kind::Int:
      return Value::Int(v.asInt());
    case Kind::Uint:
      if (!scalarSurvives(v)) return std::nullopt;
      return Value::Int(int64_t(v.asUint()));
    case Kind::List: {
      value::List out;
      out.reserve(v.list().size());
      for (const Value& x : v.list()) {
        auto c = copy(x, depth + 1);
        if (!c) return std::nullopt;
        out.push_back(std::move(*c));
      }
      return Value::FromList(std::move(out));
    }
    case Kind::Map: {
      std::vector<std::pair<Value, Value>> entries;
      entries.reserve(v.map().size());
      for (const auto& [k, x] : v.map()) entries.emplace_back(Value::String(k), x);
      return copyAnyMapEntries(entries, depth + 1);
    }
    case Kind::AnyMap:
      return copyAnyMapEntries(v.anyMap().entries(), depth + 1);
    default:
      // Texts are immutable: sharing one is copying it.
      if (!scalarSurvives(v)) return std::nullopt;
      return v;
  }
}

bool survives(const Value& v, int depth) {
  if (depth > kMaxCopyDepth) return false;
  switch (v.kind()) {
    case Kind::List:
      for (const Value& x : v.list())
        if (!survives(x, depth + 1)) return false;
      return true;
    case Kind::Map:
      for (const auto& [k, x] : v.map())
        if (!textSurvives(k) || !survives(x, depth + 1)) return false;
      return true;
    case Kind::AnyMap:
      for (const auto& [k, x] : v.anyMap().entries())
        if (k.isList() || k.isAnyMapKind() || !survives(k, depth) || !survives(x, depth + 1))
          return false;
      return true;
    default:
      return scalarSurvives(v);
  }
}

}  // namespace

std::optional<Value> readBackCopy(const Value& v) { return copy(v, 0); }

bool readsBackAlike(const Value& v) { return survives(v, 0); }

bool textReadsBack(std::string_view s) { return textSurvives(s); }

}  // namespace yaml
