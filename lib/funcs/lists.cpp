// List functions. Each accepts any list kind ([]interface {}, []string ...)
// and returns a fresh []interface {}; a non-list fails with the function's
// "Cannot ... on type" message, and nil with a nil dereference, as the
// library users know it does.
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

}  // namespace

void registerLists(gotmpl::FuncMap& m) {
  for (const char* name : {"list", "tuple"})
    defVariadic(m, name, {}, P::Any, [](Args a) -> Result { return anyList(value::List(a.begin(), a.end())); });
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
  defList(m, "first", "find first", [](const value::List& l, Args) -> Result {
    return l.empty() ? Value() : l.front();
  });
  defList(m, "last", "find last", [](const value::List& l, Args) -> Result {
    return l.empty() ? Value() : l.back();
  });
  defList(m, "rest", "find rest", [](const value::List& l, Args) -> Result {
    return anyList(l.empty() ? value::List{} : value::List(l.begin() + 1, l.end()));
  });
  defList(m, "initial", "find initial", [](const value::List& l, Args) -> Result {
    return anyList(l.empty() ? value::List{} : value::List(l.begin(), l.end() - 1));
  });
  defList(m, "reverse", "find reverse", [](const value::List& l, Args) -> Result {
    return anyList(value::List(l.rbegin(), l.rend()));
  });
  defList(m, "uniq", "find uniq", [](const value::List& l, Args) -> Result {
    value::List out;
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
}

}  // namespace funcs
