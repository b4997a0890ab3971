// The engine's built-in functions over raw values: and, or (in the caller),
// not, len, index, slice, call, the comparisons, printing and escaping.
#include <fmt/format.h>

#include "gotmpl/escape.h"
#include "gotmpl/exec.h"
#include "gotmpl/literal.h"
#include "value/format.h"

namespace gotmpl {

namespace {

// Failures leave the built-ins as a CallError holding only the bare message, without template name
// or position. Because it is noreturn, functions with a result may end in a call to it, and a
// switch case that calls it does not fall through.
[[noreturn]] void fail(std::string msg) { throw CallError{std::move(msg)}; }

// Invalid has two meanings here: a missing value, and a present value of a kind outside this list,
// such as a list, map, record or time. Code that must tell them apart has to look at Val::invalid
// as well.
enum class BasicKind : uint8_t { Invalid, Bool, Complex, Int, Uint, Float, String };

// Sorts a value into the groups that eq and the ordering functions can compare directly. It does
// not unbox, so callers pass the result of unboxed().
BasicKind basicKind(const Val& v) {
  if (v.invalid) return BasicKind::Invalid;
  switch (v.v.kind()) {
    case value::Kind::Bool:
      return BasicKind::Bool;
    case value::Kind::Int:
      return BasicKind::Int;
    case value::Kind::Uint:
      return BasicKind::Uint;
    case value::Kind::Float:
      return BasicKind::Float;
    case value::Kind::Complex:
      return BasicKind::Complex;
    case value::Kind::String:
      return BasicKind::String;
    default:
      return BasicKind::Invalid;
  }
}

// The first message is for two operands whose basic kinds differ, the second for an operand whose
// kind has no order, such as a bool or a list given to lt.
constexpr const char* kBadComparison = "incompatible types for comparison";
constexpr const char* kBadComparisonType = "invalid type for comparison";

// Formats one value through the library's own %s verb, so that error messages show it as a
// template's printf would.
std::string sprintS(const value::Value& v) {
  std::vector<value::Value> a{v};
  return value::sprintf("%s", a);
}

// Go's nil map and nil slice are nils too (the environment values of a rendering
// without any; a regex search that found nothing).
bool isNilVal(const Val& v) {
  return v.invalid || v.v.isNil() || v.v.isNilMap() || v.v.isNilList();
}

// len and index look through a pointer first, so their messages name the pointed-to type.
std::string pointeeTypeName(const value::Value& v) {
  // The type name of a pointer record carries a one-character prefix, which substr(1) drops. Other
  // values keep their name whole.
  std::string t = v.typeName();
  return v.kind() == value::Kind::Record && v.record().pointer ? t.substr(1) : t;
}

constexpr int kPointerKind = 100;  // pointers compare with pointers only

// Go's kind of a value for the comparability test: containers by shape.
int reflectKind(const Val& v) {
  // -1 marks a missing value. eqOther lets it meet any kind, so comparing a list with a missing
  // value is no type error.
  if (v.invalid) return -1;
  switch (v.v.kind()) {
    case value::Kind::AnyMap:
      // Both map representations count as one kind, and a time counts as a record, so eqOther's
      // kind test does not reject such a pair merely for how it is stored.
      return int(value::Kind::Map);
    case value::Kind::Time:
      return int(value::Kind::Record);
    case value::Kind::Record:
      return v.v.record().pointer ? kPointerKind : int(value::Kind::Record);
    default:
      return int(v.v.kind());
  }
}

bool recordEqual(const value::Value& a, const value::Value& b) {
  if (a.kind() == value::Kind::Time) {
    const auto &x = a.time(), &y = b.time();
    // Location and offset take part, so the same instant written in two zones is unequal. Only a
    // time reaches b.time() here: eqOther has already matched the kinds and handled records in its
    // own case.
    return x.sec == y.sec && x.nsec == y.nsec && x.offset == y.offset && x.location == y.location;
  }
  return a.sameAs(b);
}

// eq between two values of one non-basic kind, or with a missing value.
bool eqOther(const Val& a, const Val& b) {
  int k1 = reflectKind(a), k2 = reflectKind(b);
  // This test comes before the nil test, so a nil list against a nil map is an error, while a nil
  // list against a missing value goes on and compares as equal.
  if (k1 != k2 && k1 != -1 && k2 != -1)
    fail(fmt::format("non-comparable types {}: {}, {}: {}", sprintS(a.v), a.v.typeName(),
                     b.v.typeName(), value::toString(b.v)));
  // With a nil on either side the answer is whether both are nil. A nil list and a filled list
  // therefore give false without an error, although two non-nil lists cannot be compared.
  if (isNilVal(a) || isNilVal(b)) return isNilVal(a) == isNilVal(b);
  switch (b.v.kind()) {
    case value::Kind::List:
    case value::Kind::Map:
    case value::Kind::AnyMap:
    case value::Kind::Record:
      // Pointers are equal when they point to the same record.
      if (b.v.kind() == value::Kind::Record && b.v.record().pointer) return a.v.sameAs(b.v);
      // Records of this tool all hold maps or lists, which Go cannot compare.
      fail(fmt::format("non-comparable type {}: {}", sprintS(b.v), b.v.typeName()));
    default:
      return recordEqual(a.v, b.v);
  }
}

// Compares two unboxed values. k1 is the basic kind of `a`, passed in because eq tests the same
// first operand against several others.
bool eqPair(const Val& a, BasicKind k1, const Val& b) {
  BasicKind k2 = basicKind(b);
  if (k1 != k2) {
    // Signed and unsigned integers compare by their mathematical value. The sign test must come
    // before the cast: -1 cast to uint64_t would be 18446744073709551615 and equal that unsigned
    // number.
    if (k1 == BasicKind::Int && k2 == BasicKind::Uint)
      return a.v.asInt() >= 0 && uint64_t(a.v.asInt()) == b.v.asUint();
    if (k1 == BasicKind::Uint && k2 == BasicKind::Int)
      return b.v.asInt() >= 0 && a.v.asUint() == uint64_t(b.v.asInt());
    // Two present values of different basic kinds are an error, so the integer 1 against the float
    // 1.0 fails. If one of them is missing, the answer is just false.
    if (!a.invalid && !b.invalid) fail(kBadComparison);
    return false;
  }
  switch (k1) {
    case BasicKind::Bool:
      return a.v.asBool() == b.v.asBool();
    case BasicKind::Complex:
      return a.v.asComplex() == b.v.asComplex();
    case BasicKind::Float:
      return a.v.asFloat() == b.v.asFloat();
    case BasicKind::Int:
      return a.v.asInt() == b.v.asInt();
    case BasicKind::String:
      return a.v.asString() == b.v.asString();
    case BasicKind::Uint:
      return a.v.asUint() == b.v.asUint();
    case BasicKind::Invalid:
      return eqOther(a, b);
  }
  return false;
}

// True if the first argument equals at least one of the others: `eq 3 1 3` compares 3 with 1, then
// 3 with 3. The search ends at the first match, so a later argument of an incompatible kind raises
// no error then. args[0] is read before the count is checked, so at least one argument must be
// there.
Val eq(std::span<Val> args) {
  Val a = args[0].unboxed();
  if (args.size() < 2) fail("missing argument for comparison");
  BasicKind k1 = basicKind(a);
  for (size_t i = 1; i < args.size(); ++i)
    if (eqPair(a, k1, args[i].unboxed())) return Val::of(value::Value::Bool(true));
  return Val::of(value::Value::Bool(false));
}

// The single ordering primitive: callBuiltin builds lt, le, gt and ge from it, with eq supplying
// the equal case. Missing values and non-basic kinds are rejected before the kinds are compared
// with each other.
bool lessThan(const Val& x, const Val& y) {
  Val a = x.unboxed(), b = y.unboxed();
  BasicKind k1 = basicKind(a);
  if (k1 == BasicKind::Invalid) fail(kBadComparisonType);
  BasicKind k2 = basicKind(b);
  if (k2 == BasicKind::Invalid) fail(kBadComparisonType);
  if (k1 != k2) {
    // A negative signed number is below every unsigned one, so it is settled before the cast to
    // unsigned: -1 against 0 gives true. In the mirrored case below, a negative right side gives
    // false.
    if (k1 == BasicKind::Int && k2 == BasicKind::Uint)
      return a.v.asInt() < 0 || uint64_t(a.v.asInt()) < b.v.asUint();
    if (k1 == BasicKind::Uint && k2 == BasicKind::Int)
      return b.v.asInt() >= 0 && a.v.asUint() < uint64_t(b.v.asInt());
    fail(kBadComparison);
  }
  switch (k1) {
    // Bools can be tested for equality but have no order.
    case BasicKind::Bool:
      fail(kBadComparisonType);
    case BasicKind::Float:
      return a.v.asFloat() < b.v.asFloat();
    case BasicKind::Int:
      return a.v.asInt() < b.v.asInt();
    case BasicKind::String:
      // Strings are ordered by their bytes, not by the rules of a language: "Z" comes before "a".
      return a.v.asString() < b.v.asString();
    case BasicKind::Uint:
      return a.v.asUint() < b.v.asUint();
    default:
      fail(kBadComparisonType);
  }
}

bool equal2(std::span<Val> args) { return eq(args).v.asBool(); }

// Go's indexArg: an integer index within [0, cap].
int64_t indexArg(const Val& index, size_t cap) {
  Val i = index.unboxed();
  int64_t x;
  if (i.invalid) fail("cannot index slice/array with nil");
  if (i.v.kind() == value::Kind::Int)
    x = i.v.asInt();
  else if (i.v.kind() == value::Kind::Uint)
    x = int64_t(i.v.asUint());
  else
    fail(fmt::format("cannot index slice/array with type {}", i.v.typeName()));
  // An unsigned index above the int64_t range has turned negative in the cast and is caught by x <
  // 0. x equal to cap passes, and index then rejects it with another message: for a list of three,
  // 4 fails here and 3 fails there.
  if (x < 0 || uint64_t(x) > cap) fail(fmt::format("index out of range: {}", x));
  return x;
}

// One step of index into a map: the key must suit the map's key type.
Val indexMap(const value::Value& m, const Val& key) {
  if (m.kind() == value::Kind::AnyMap) {
    // An untyped nil key is the nil interface, which a map may hold as a key.
    static const value::Value nilKey{};
    const value::Value& k = key.invalid ? nilKey : key.v;
    switch (k.kind()) {
      case value::Kind::List:
      case value::Kind::Map:
      case value::Kind::AnyMap:
      case value::Kind::Record:
        // Go panics when such a value is used as a map key, so the lookup is refused with that
        // message instead of reporting the key as absent.
        fail(fmt::format("runtime error: hash of unhashable type {}", k.typeName()));
      default:
        break;
    }
    if (const value::Value* e = m.anyMap().find(k)) return Val::boxedOf(*e);
    // A key that is absent gives a boxed nil, not an error. In a map with a fixed element type the
    // result is that type's zero value, for example 0 for integers.
    return Val::boxedOf({});
  }
  if (key.invalid) fail("value is nil; should be of type string");
  if (key.v.kind() != value::Kind::String)
    fail(fmt::format("value has type {}; should be string", key.v.typeName()));
  auto& map = m.map();
  if (auto it = map.find(key.v.asString()); it != map.end())
    return Val::element(it->second, m.goType());
  return Val::element(zeroOf(m.goType()), m.goType());
}

// Applies the keys from left to right, each to the result of the one before: `index m "a" 1` looks
// up "a" in m and takes element 1 of what it finds. Without keys the item itself comes back.
Val index(std::span<Val> args) {
  Val item = args[0].unboxed();
  if (item.invalid) fail("index of untyped nil");
  for (size_t n = 1; n < args.size(); ++n) {
    Val key = args[n].unboxed();
    // An element taken in the previous round may be boxed, so it is opened again before its kind
    // is tested.
    item = item.unboxed();
    if (item.invalid || item.v.isNil()) fail("index of nil pointer");
    const value::Value& v = item.v;
    switch (v.kind()) {
      case value::Kind::List: {
        size_t len = v.list().size();
        int64_t x = indexArg(key, len);
        if (size_t(x) == len) fail("reflect: slice index out of range");
        item = Val::element(v.list()[size_t(x)], v.goType());
        break;
      }
      case value::Kind::String: {
        size_t len = v.asString().size();
        int64_t x = indexArg(key, len);
        if (size_t(x) == len) fail("reflect: string index out of range");
        // Strings are indexed by byte and give a number: `index "abc" 1` is 98. The cast to
        // unsigned char keeps bytes from 0x80 up from turning negative.
        item = Val::of(value::Value::Uint(static_cast<unsigned char>(v.asString()[size_t(x)]),
                                          value::GoType::Uint8));
        break;
      }
      case value::Kind::Map:
      case value::Kind::AnyMap:
        item = indexMap(v, key);
        break;
      default:
        fail(fmt::format("can't index item of type {}", item.v.kind() == value::Kind::Record
                                                            ? pointeeTypeName(item.v)
                                                            : item.typeName()));
    }
  }
  return item;
}

// A slice bound as the function library converts it: numbers truncated, a
// text read as a Go integer (anything else 0), true 1, everything else 0.
int64_t sliceBound(const Val& a) {
  Val b = a.unboxed();
  if (b.invalid) return 0;
  const value::Value& v = b.v;
  switch (v.kind()) {
    case value::Kind::Bool:
      return v.asBool() ? 1 : 0;
    case value::Kind::Int:
      return v.asInt();
    case value::Kind::Uint:
      return int64_t(v.asUint());
    case value::Kind::Float: {
      double f = v.asFloat();
      // Converting a double outside the int64_t range is undefined in C++, so the range is tested
      // first. The condition is written negated so that NaN, for which both comparisons are false,
      // also lands here. slice then rejects the result as a negative bound.
      if (!(f < 9.2233720368547758e18 && f >= -9.2233720368547758e18)) return INT64_MIN;
      return int64_t(f);
    }
    case value::Kind::String: {
      std::string_view t = v.asString();
      size_t dot = t.find('.');
      // A fraction made up only of zeros is cut off: "2.00" reads as 2. "2.5" and "2." stay as
      // they are, fail to parse as an integer and give 0.
      if (dot != t.npos && dot + 1 < t.size() && t.find_first_not_of('0', dot + 1) == t.npos)
        t = t.substr(0, dot);
      return parseGoInt(t).value_or(0);
    }
    default:
      return 0;
  }
}

// Every rendering carries the function library, whose slice replaces the
// engine's: lists only, a start and an end bound (later ones ignored), the
// list's own type kept, and nil for an empty list whatever the bounds.
Val slice(std::span<Val> args) {
  Val item = args[0].unboxed();
  if (item.invalid || item.v.isNil())
    fail("runtime error: invalid memory address or nil pointer dereference");
  if (item.v.kind() != value::Kind::List)
    fail(fmt::format("list should be type of slice or array but {}", item.v.kindName()));
  const value::List& l = item.v.list();
  // This comes before the bounds are read, so even bounds that would be out of range raise no
  // error on an empty list.
  if (l.empty()) return Val::boxedOf({});
  int64_t from = args.size() > 1 ? sliceBound(args[1]) : 0;
  int64_t to = args.size() > 2 ? sliceBound(args[2]) : int64_t(l.size());
  // The bounds are half-open and may equal the size: on a list of three, 1 and 2 give the second
  // element, and 3 and 3 give an empty list. The iterator arithmetic below relies on 0 <= from <=
  // to <= size.
  if (from < 0 || to < from || to > int64_t(l.size()))
    fail("reflect.Value.Slice: slice index out of bounds");
  return Val::of(
      value::Value::FromList(value::List(l.begin() + from, l.begin() + to), item.v.goType()));
}

Val len(std::span<Val> args) {
  const Val& a = args[0];
  // A missing argument is tested before unboxing, because it has a different message from a box
  // that turns out to hold nothing.
  if (a.invalid) fail("reflect: call of reflect.Value.Type on zero Value");
  Val item = a.unboxed();
  if (item.invalid || item.v.isNil()) fail("len of nil pointer");
  const value::Value& v = item.v;
  switch (v.kind()) {
    case value::Kind::List:
      return Val::of(value::Value::Int(int64_t(v.list().size())));
    case value::Kind::Map:
      return Val::of(value::Value::Int(int64_t(v.map().size())));
    case value::Kind::AnyMap:
      return Val::of(value::Value::Int(int64_t(v.anyMap().size())));
    case value::Kind::String:
      // The length of a string is its number of bytes: "é" in UTF-8 counts 2.
      return Val::of(value::Value::Int(int64_t(v.asString().size())));
    default:
      fail(fmt::format("len of type {}", pointeeTypeName(v)));
  }
}

// Takes the bare values out of their Val wrappers for the formatting functions. The invalid flag
// and any boxing are lost on the way.
std::vector<value::Value> plain(std::span<Val> args) {
  std::vector<value::Value> out;
  out.reserve(args.size());
  for (auto& a : args) out.push_back(a.v);
  return out;
}

// The text of the arguments of html, js and urlquery: a lone string as it is;
// a nil operand reads "<no value>", as printing it in an action would.
std::string evalArgs(std::span<Val> args) {
  if (args.size() == 1 && args[0].v.isString()) return args[0].v.asString();
  // plain made copies, so putting the placeholder in place of nil leaves the caller's arguments
  // untouched.
  std::vector<value::Value> vs = plain(args);
  for (auto& v : vs)
    if (v.isNil()) v = value::Value::String("<no value>");
  return value::sprint(vs);
}

Val str(std::string s) { return Val::of(value::Value::String(std::move(s))); }
Val boolean(bool b) { return Val::of(value::Value::Bool(b)); }

}  // namespace

// Runs one built-in on arguments that are already evaluated. It indexes args without checking the
// count, so the counts promised by builtinSig must hold: at least one for not, len, index, slice,
// call and printf, and two for the ordering functions and ne.
Val callBuiltin(Builtin b, std::span<Val> args) {
  switch (b) {
    case Builtin::Not:
      return boolean(!truth(args[0]));
    case Builtin::Len:
      return len(args);
    case Builtin::Index:
      return index(args);
    case Builtin::Slice:
      return slice(args);
    case Builtin::Call:
      // Values have no callable kind here, so call ends in an error whatever it gets. Only the
      // message depends on whether the argument is missing.
      if (args[0].unboxed().invalid) fail("call of nil");
      fail(fmt::format("non-function of type {}", args[0].unboxed().v.typeName()));
    case Builtin::Print:
      return str(value::sprint(plain(args)));
    case Builtin::Println:
      return str(value::sprintln(plain(args)));
    case Builtin::Printf:
      return str(value::sprintf(args[0].v.asString(), plain(args.subspan(1))));
    case Builtin::Html:
      return str(htmlEscape(evalArgs(args)));
    case Builtin::Js:
      return str(jsEscape(evalArgs(args)));
    case Builtin::Urlquery:
      return str(queryEscape(evalArgs(args)));
    case Builtin::Eq:
      return eq(args);
    case Builtin::Ne:
      return boolean(!equal2(args));
    case Builtin::Lt:
      return boolean(lessThan(args[0], args[1]));
    case Builtin::Le:
      // lessThan runs first, so operands without an order, such as two bools, fail even where eq
      // would accept them. gt below is the negation of this expression, and ge the negation of lt.
      return boolean(lessThan(args[0], args[1]) || equal2(args));
    case Builtin::Gt:
      return boolean(!(lessThan(args[0], args[1]) || equal2(args)));
    case Builtin::Ge:
      return boolean(!lessThan(args[0], args[1]));
    case Builtin::And:
    case Builtin::Or:
    case Builtin::None:
      break;
  }
  fail("not a built-in function");
}

// Gives the parameter list of a built-in: the fixed parameters, whether more may follow, and the
// type of those. The signatures are function statics, so the returned reference stays valid after
// the call.
const BuiltinSig& builtinSig(Builtin b) {
  static const ArgType raw{true, Param::Any};
  static const ArgType any{false, Param::Any};
  static const ArgType text{false, Param::String};
  static const BuiltinSig rawVariadic{{raw}, true, raw};
  static const BuiltinSig oneRaw{{raw}, false, {}};
  static const BuiltinSig twoRaw{{raw, raw}, false, {}};
  static const BuiltinSig anyVariadic{{}, true, any};
  static const BuiltinSig printfSig{{text}, true, any};
  switch (b) {
    case Builtin::And:
    case Builtin::Or:
    case Builtin::Index:
    case Builtin::Slice:
    case Builtin::Eq:
    case Builtin::Call:
      return rawVariadic;
    case Builtin::Not:
    case Builtin::Len:
      return oneRaw;
    case Builtin::Ne:
    case Builtin::Lt:
    case Builtin::Le:
    case Builtin::Gt:
    case Builtin::Ge:
      return twoRaw;
    case Builtin::Printf:
      return printfSig;
    // Covers print, println, html, js, urlquery and None. They have no fixed parameter, so they
    // may be called with no arguments at all.
    default:
      return anyVariadic;
  }
}

// Exact, case-sensitive lookup of a name. None tells the caller that the name is not a built-in,
// and is not an error in itself.
Builtin builtinByName(std::string_view n) {
  static const std::pair<std::string_view, Builtin> table[] = {
      {"and", Builtin::And},
      {"call", Builtin::Call},
      {"html", Builtin::Html},
      {"index", Builtin::Index},
      {"slice", Builtin::Slice},
      {"js", Builtin::Js},
      {"len", Builtin::Len},
      {"not", Builtin::Not},
      {"or", Builtin::Or},
      {"print", Builtin::Print},
      {"printf", Builtin::Printf},
      {"println", Builtin::Println},
      {"urlquery", Builtin::Urlquery},
      {"eq", Builtin::Eq},
      {"ge", Builtin::Ge},
      {"gt", Builtin::Gt},
      {"le", Builtin::Le},
      {"lt", Builtin::Lt},
      {"ne", Builtin::Ne},
  };
  for (auto& [name, b] : table)
    if (name == n) return b;
  return Builtin::None;
}

}  // namespace gotmpl
