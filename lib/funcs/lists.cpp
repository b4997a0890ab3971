// List functions. Each accepts any list kind ([]interface {}, []string ...)
// and returns a fresh []interface {}; a non-list fails with the function's
// "Cannot ... on type" message, and nil with a nil dereference, as the
// library users know it does.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "funcs/support.h"

namespace funcs {

namespace {

// The list behind `v`, or the failure that `verb` gives for anything else.
errors::Result<const value::List*> needList(const Value& v, const char* verb) {
  if (v.isNil()) return nilPointer();
  if (!v.isList()) return failWith(std::string("Cannot ") + verb + " on type " + kindForMessage(v));
  return &v.list();
}

Value anyList(value::List items) { return Value::FromList(std::move(items)); }

bool contains(const value::List& l, const Value& x) {
  for (const Value& e : l)
    if (deepEqual(e, x)) return true;
  return false;
}

using ListFn = Result (*)(const value::List&, Args rest);

void defList(gotmpl::FuncMap& m, const std::string& name, const char* verb, ListFn f) {
  def(m, name, {P::Any}, [verb, f](Args a) -> Result {
    auto l = needList(a[0], verb);
    if (!l) return std::unexpected(l.error());
    return f(**l, a.subspan(1));
  });
}

std::unexpected<errors::Error> badLength() {
  return failWith("runtime error: makeslice: len out of range");
}

// Go's conversion of a float to int on this platform: out of range is the minimum.
int64_t floatToInt(double f) {
  if (!(f < 9.2233720368547758e18 && f >= -9.2233720368547758e18))
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(f);
}

// Lists of `size` elements, the last one shorter, in a [][]interface {}; the sizes are worked out
// in floating point as the library users know it does, so a size below one fails.
Result chunk(int64_t size, const Value& list) {
  if (list.isNil()) return nilPointer();
  if (!list.isList()) return failWith("Cannot chunk type " + kindForMessage(list));
  const value::List& items = list.list();
  auto n = static_cast<int64_t>(items.size());
  int64_t count =
      floatToInt(std::floor(static_cast<double>(n - 1) / static_cast<double>(size)) + 1);
  if (count < 0 || count > n + 1) return badLength();
  value::List out;
  for (int64_t i = 0; i < count; ++i) {
    int64_t len = size;
    if (i == count - 1) {
      len = floatToInt(std::floor(std::fmod(static_cast<double>(n), static_cast<double>(size))));
      if (len == 0) len = size;
    }
    if (len < 0 || len > n) return badLength();
    value::List part;
    for (int64_t j = 0; j < len; ++j) {
      int64_t at = i * size + j;
      if (at < 0 || at >= n)
        return failWith(
            fmt::format("runtime error: index out of range [{}] with length {}", at, n));
      part.push_back(items[static_cast<size_t>(at)]);
    }
    out.push_back(anyList(std::move(part)));
  }
  return Value::FromList(std::move(out), value::GoType::InterfaceSlice);
}

Result concat(Args lists) {
  value::List out;
  for (const Value& l : lists) {
    if (l.isNil()) return nilPointer();
    if (!l.isList()) return failWith("Cannot concat type " + kindForMessage(l) + " as list");
    out.insert(out.end(), l.list().begin(), l.list().end());
  }
  // Lists that hold nothing between them join into a nil slice.
  if (out.empty()) return Value::NilList();
  return anyList(std::move(out));
}

// slice over any list kind: a start and an end bound (later ones ignored), the
// list's own type kept, and nil for an empty list whatever the bounds.
Result slice(Args a) {
  const Value& l = a[0];
  if (l.isNil()) return nilPointer();
  if (!l.isList())
    return failWith("list should be type of slice or array but " + kindForMessage(l));
  const value::List& items = l.list();
  if (items.empty()) return Value();
  int64_t from = a.size() > 1 ? toInt64(a[1]) : 0;
  int64_t to = a.size() > 2 ? toInt64(a[2]) : static_cast<int64_t>(items.size());
  if (from < 0 || to < from || to > static_cast<int64_t>(items.size()))
    return failWith("reflect.Value.Slice: slice index out of bounds");
  return Value::FromList(value::List(items.begin() + from, items.begin() + to), l.goType());
}

}  // namespace

void registerLists(gotmpl::FuncMap& m) {
  for (const char* name : {"list", "tuple"})
    defVariadic(m, name, {}, P::Any,
                [](Args a) -> Result { return anyList(value::List(a.begin(), a.end())); });
  for (const char* name : {"append", "push"})
    def(m, name, {P::Any, P::Any}, [](Args a) -> Result {
      auto l = needList(a[0], "push");
      if (!l) return std::unexpected(l.error());
      value::List out(**l);
      out.push_back(a[1]);
      return anyList(std::move(out));
    });
  def(m, "prepend", {P::Any, P::Any}, [](Args a) -> Result {
    auto l = needList(a[0], "prepend");
    if (!l) return std::unexpected(l.error());
    value::List out{a[1]};
    out.insert(out.end(), (*l)->begin(), (*l)->end());
    return anyList(std::move(out));
  });
  defList(m, "first", "find first",
          [](const value::List& l, Args) -> Result { return l.empty() ? Value() : l.front(); });
  defList(m, "last", "find last",
          [](const value::List& l, Args) -> Result { return l.empty() ? Value() : l.back(); });
  defList(m, "rest", "find rest", [](const value::List& l, Args) -> Result {
    // Nothing to drop from gives a nil slice (JSON null).
    if (l.empty()) return Value::NilList();
    return anyList(value::List(l.begin() + 1, l.end()));
  });
  defList(m, "initial", "find initial", [](const value::List& l, Args) -> Result {
    if (l.empty()) return Value::NilList();
    return anyList(value::List(l.begin(), l.end() - 1));
  });
  defList(m, "reverse", "find reverse", [](const value::List& l, Args) -> Result {
    return anyList(value::List(l.rbegin(), l.rend()));
  });
  defList(m, "uniq", "find uniq", [](const value::List& l, Args) -> Result {
    value::List out;
    // Texts are equal exactly when their bytes are: a list of texts only is
    // kept apart by a set instead of comparing each with all kept so far.
    if (std::all_of(l.begin(), l.end(), [](const Value& e) { return e.isString(); })) {
      std::unordered_set<std::string_view> seen;
      seen.reserve(l.size());
      for (const Value& e : l)
        if (seen.insert(e.asString()).second) out.push_back(e);
      return anyList(std::move(out));
    }
    for (const Value& e : l)
      if (!contains(out, e)) out.push_back(e);
    return anyList(std::move(out));
  });
  defList(m, "compact", "compact", [](const value::List& l, Args) -> Result {
    value::List out;
    for (const Value& e : l)
      if (!isEmpty(e)) out.push_back(e);
    return anyList(std::move(out));
  });
  defVariadic(m, "without", {P::Any}, P::Any, [](Args a) -> Result {
    auto l = needList(a[0], "find without");
    if (!l) return std::unexpected(l.error());
    value::List omit(a.begin() + 1, a.end());
    value::List out;
    for (const Value& e : **l)
      if (!contains(omit, e)) out.push_back(e);
    return anyList(std::move(out));
  });
  def(m, "has", {P::Any, P::Any}, [](Args a) -> Result {
    if (a[1].isNil()) return Value::Bool(false);
    auto l = needList(a[1], "find has");
    if (!l) return std::unexpected(l.error());
    return Value::Bool(contains(**l, a[0]));
  });
  for (const char* name : {"chunk", "mustChunk"})
    def(m, name, {P::Int, P::Any}, [](Args a) { return chunk(a[0].asInt(), a[1]); });
  defVariadic(m, "concat", {}, P::Any, concat);
  defVariadic(m, "mustSlice", {P::Any}, P::Any, slice);
  // The forms that report failures: these list functions report them already.
  for (const char* name : {"append", "prepend", "first", "rest", "last", "initial", "reverse",
                           "uniq", "compact", "without", "has"}) {
    std::string must = std::string("must") + static_cast<char>(name[0] - 'a' + 'A') + (name + 1);
    m[must] = m[name];
  }
}

}  // namespace funcs
