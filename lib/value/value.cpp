#include "value/value.h"

#include <cassert>

namespace value {

std::string_view goTypeName(GoType t) {
  switch (t) {
    case GoType::Interface: return "interface {}";
    case GoType::Bool: return "bool";
    case GoType::Int: return "int";
    case GoType::Int8: return "int8";
    case GoType::Int16: return "int16";
    case GoType::Int32: return "int32";
    case GoType::Int64: return "int64";
    case GoType::Uint: return "uint";
    case GoType::Uint8: return "uint8";
    case GoType::Uint16: return "uint16";
    case GoType::Uint32: return "uint32";
    case GoType::Uint64: return "uint64";
    case GoType::Uintptr: return "uintptr";
    case GoType::Float32: return "float32";
    case GoType::Float64: return "float64";
    case GoType::String: return "string";
  }
  return "?";
}

namespace {
bool scalarKeyEqual(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return a.asBool() == b.asBool();
    case Kind::Int: return a.goType() == b.goType() && a.asInt() == b.asInt();
    case Kind::Uint: return a.goType() == b.goType() && a.asUint() == b.asUint();
    case Kind::Float: return a.asFloat() == b.asFloat();
    case Kind::String: return a.asString() == b.asString();
    default: return a.sameAs(b);
  }
}
}  // namespace

Value* AnyMap::find(const Value& key) {
  for (auto& [k, v] : entries)
    if (scalarKeyEqual(k, key)) return &v;
  return nullptr;
}
const Value* AnyMap::find(const Value& key) const {
  return const_cast<AnyMap*>(this)->find(key);
}
Value* AnyMap::findText(std::string_view key) {
  for (auto& [k, v] : entries)
    if (k.isString() && k.asString() == key) return &v;
  return nullptr;
}
const Value* AnyMap::findText(std::string_view key) const {
  return const_cast<AnyMap*>(this)->findText(key);
}
void AnyMap::set(Value key, Value v) {
  if (Value* e = find(key)) {
    *e = std::move(v);
    return;
  }
  entries.emplace_back(std::move(key), std::move(v));
}
bool AnyMap::erase(const Value& key) {
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (scalarKeyEqual(it->first, key)) {
      entries.erase(it);
      return true;
    }
  return false;
}

const Value* Record::field(std::string_view name) const {
  for (auto& [n, v] : fields)
    if (n == name) return &v;
  return nullptr;
}

Value Value::Bool(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.type_ = GoType::Bool;
  v.b_ = b;
  return v;
}
Value Value::Int(int64_t i, GoType t) {
  Value v;
  v.kind_ = Kind::Int;
  v.type_ = t;
  v.i_ = i;
  return v;
}
Value Value::Uint(uint64_t u, GoType t) {
  Value v;
  v.kind_ = Kind::Uint;
  v.type_ = t;
  v.u_ = u;
  return v;
}
Value Value::Float(double f, GoType t) {
  Value v;
  v.kind_ = Kind::Float;
  v.type_ = t;
  v.f_ = f;
  return v;
}
Value Value::String(std::string s) {
  Value v;
  v.kind_ = Kind::String;
  v.type_ = GoType::String;
  v.p_ = std::make_shared<std::string>(std::move(s));
  return v;
}
Value Value::NewList(GoType elem) { return FromList({}, elem); }
Value Value::FromList(List items, GoType elem) {
  Value v;
  v.kind_ = Kind::List;
  v.type_ = elem;
  v.p_ = std::make_shared<List>(std::move(items));
  return v;
}
Value Value::NewMap(GoType elem) { return FromMap({}, elem); }
Value Value::NilMap() {
  Value v = NewMap();
  v.nilMap_ = true;
  return v;
}
bool Value::isNilMap() const { return nilMap_ && kind_ == Kind::Map && map().empty(); }
Value Value::FromMap(Map m, GoType elem) {
  Value v;
  v.kind_ = Kind::Map;
  v.type_ = elem;
  v.p_ = std::make_shared<Map>(std::move(m));
  return v;
}
Value Value::NewAnyMap() { return FromAnyMap({}); }
Value Value::FromAnyMap(AnyMap m) {
  Value v;
  v.kind_ = Kind::AnyMap;
  v.p_ = std::make_shared<AnyMap>(std::move(m));
  return v;
}
Value Value::FromRecord(Record r) {
  Value v;
  v.kind_ = Kind::Record;
  v.p_ = std::make_shared<Record>(std::move(r));
  return v;
}
Value Value::FromTime(Time t) {
  Value v;
  v.kind_ = Kind::Time;
  v.p_ = std::make_shared<Time>(std::move(t));
  return v;
}

const std::string& Value::asString() const {
  assert(kind_ == Kind::String);
  return *static_cast<const std::string*>(p_.get());
}
List& Value::list() const {
  assert(kind_ == Kind::List);
  return *static_cast<List*>(p_.get());
}
Map& Value::map() const {
  assert(kind_ == Kind::Map);
  return *static_cast<Map*>(p_.get());
}
AnyMap& Value::anyMap() const {
  assert(kind_ == Kind::AnyMap);
  return *static_cast<AnyMap*>(p_.get());
}
const Record& Value::record() const {
  assert(kind_ == Kind::Record);
  return *static_cast<const Record*>(p_.get());
}
const Time& Value::time() const {
  assert(kind_ == Kind::Time);
  return *static_cast<const Time*>(p_.get());
}

std::string Value::typeName() const {
  switch (kind_) {
    case Kind::Null: return "<nil>";
    case Kind::Bool:
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float:
    case Kind::String: return std::string(goTypeName(type_));
    case Kind::List: return "[]" + std::string(goTypeName(type_));
    case Kind::Map: return "map[string]" + std::string(goTypeName(type_));
    case Kind::AnyMap: return "map[interface {}]interface {}";
    case Kind::Record: {
      const Record& r = record();
      return (r.pointer ? "*" : "") + r.typeName;
    }
    case Kind::Time: return "time.Time";
  }
  return "?";
}

std::string_view Value::kindName() const {
  switch (kind_) {
    case Kind::Null: return "invalid";
    case Kind::Bool:
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float:
    case Kind::String: return goTypeName(type_);
    case Kind::List: return "slice";
    case Kind::Map:
    case Kind::AnyMap: return "map";
    case Kind::Record: return record().pointer ? "ptr" : "struct";
    case Kind::Time: return "struct";
  }
  return "?";
}

bool Value::isTrue() const {
  switch (kind_) {
    case Kind::Null: return false;
    case Kind::Bool: return b_;
    case Kind::Int: return i_ != 0;
    case Kind::Uint: return u_ != 0;
    case Kind::Float: return f_ != 0;
    case Kind::String: return !asString().empty();
    case Kind::List: return !list().empty();
    case Kind::Map: return !map().empty();
    case Kind::AnyMap: return anyMap().size() != 0;
    case Kind::Record:
    case Kind::Time: return true;
  }
  return false;
}

bool Value::sameAs(const Value& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::List:
    case Kind::Map:
    case Kind::AnyMap:
    case Kind::Record:
    case Kind::Time: return p_ == o.p_;
    default: return scalarKeyEqual(*this, o);
  }
}

}  // namespace value
