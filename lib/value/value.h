// Dynamic values as templates see them.
//
// A Value is nil, a bool, an integer, an unsigned integer, a float, a complex
// number (a template's complex constants), a text, a list, a map with text keys, a map with scalar
// keys, a record (named fields in order) or a time. Every value knows the Go type name that
// templates can observe (typeOf, kindOf, %T). Lists and maps have reference semantics: copies of a
// Value share the container, and changes through one are seen by all (as setValueAtPath needs).
// Records are immutable once built, so sharing them is the same as copying.
#pragma once

#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace value {

enum class Kind : uint8_t {
  Null,
  Bool,
  Int,
  Uint,
  Float,
  String,
  List,
  Map,
  AnyMap,
  Record,
  Time,
  Complex,
};

// Go types of scalars and of container elements.
enum class GoType : uint8_t {
  Interface,  // interface {}: any value (container elements only)
  Bool,
  Int,
  Int8,
  Int16,
  Int32,
  Int64,
  Uint,
  Uint8,
  Uint16,
  Uint32,
  Uint64,
  Uintptr,
  Float32,
  Float64,
  String,
  Complex128,
  InterfaceSlice,  // []interface {}: the elements of a list of lists ([][]interface {})
};

/// Go's name of an element type: "int", "int64", "float64", "string", "interface {}",
/// "[]interface {}" ...
std::string_view goTypeName(GoType t);

class Value;

using List = std::vector<Value>;
// Go maps iterate and print in sorted key order; std::string orders bytewise.
using Map = std::map<std::string, Value, std::less<>>;

/// A map whose keys are any scalar (YAML's nested mappings): map[interface {}]interface {}.
/// Entries keep insertion order; lookups compare keys by kind and value. Wide maps
/// carry a hash index over the entries, so building and lookup take constant
/// time on average whatever the width (YAML documents hold mappings of many
/// thousand keys).
class AnyMap {
 public:
  using Entry = std::pair<Value, Value>;

  AnyMap() = default;
  /// The entries in the order given; a repeated key keeps its first place and last value.
  explicit AnyMap(std::vector<Entry> entries);

  /// All entries in insertion order.
  const std::vector<Entry>& entries() const { return entries_; }
  Value* find(const Value& key);
  const Value* find(const Value& key) const;
  /// Entry whose key is the text `key` (a key of another kind never matches).
  const Value* findText(std::string_view key) const;
  Value* findText(std::string_view key);
  /// Inserts at the end, or replaces the value in place.
  void set(Value key, Value v);
  /// Removes the entry; the others keep their order. Linear in the size.
  bool erase(const Value& key);
  size_t size() const;
  void reserve(size_t n);

 private:
  // An index slot: the entry's position + 1 (0: free) and part of its key's hash.
  struct Slot {
    uint32_t pos = 0;
    uint32_t tag = 0;
  };
  static size_t hashOf(const Value& key);
  size_t probe(size_t hash, const Value* key, std::string_view text) const;
  Value* scan(const Value* key, std::string_view text);
  void index(size_t pos, size_t hash);
  void rebuildIndex(size_t capacity);

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // empty while the map is narrow enough to scan
};

/// A record: a named Go struct type with fields in declaration order.
struct Record {
  std::string typeName;  // e.g. "state.ReleaseSpec"
  std::vector<std::pair<std::string, Value>> fields;
  bool pointer = false;  // held by reference: prints as &{...}, type "*state.ReleaseSpec"
  /// When set, the record's own text form (a Go String() method): printed in place of its fields.
  std::string stringer = {};

  const Value* field(std::string_view name) const;
};

/// A point in time with its zone, as Go's time.Time.
struct Time {
  int64_t sec = 0;       // seconds since the Unix epoch (UTC)
  int32_t nsec = 0;      // 0..999999999
  int32_t offset = 0;    // zone offset east of UTC, in seconds
  std::string zone;      // zone abbreviation, e.g. "UTC", "CET"
  std::string location;  // IANA name, "UTC" or "Local"
};

class Value {
 public:
  /// nil
  Value() = default;
  Value(const Value&) = default;
  Value(Value&& o) noexcept = default;
  // Through a temporary, so that a container this value held last goes
  // away by the destructor's iterative release.
  Value& operator=(const Value& o) {
    Value tmp(o);
    swap(tmp);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    Value tmp(std::move(o));
    swap(tmp);
    return *this;
  }
  /// Releasing the last reference to a container releases what it holds
  /// iteratively: values nested a million levels deep go without deep recursion.
  ~Value() {
    if (p_ && (kind_ == Kind::List || kind_ == Kind::Map || kind_ == Kind::AnyMap ||
               kind_ == Kind::Record))
      releaseContainer();
  }

  static Value Bool(bool b);
  /// An integer of Go type `t` (one of the signed kinds; default int).
  static Value Int(int64_t i, GoType t = GoType::Int);
  static Value Int64(int64_t i) { return Int(i, GoType::Int64); }
  static Value Uint(uint64_t u, GoType t = GoType::Uint);
  static Value Float(double f, GoType t = GoType::Float64);
  static Value String(std::string s);
  /// A complex128.
  static Value Complex(std::complex<double> c);
  /// A new, empty list with elements of Go type `elem` ([]interface {} by default).
  static Value NewList(GoType elem = GoType::Interface);
  static Value FromList(List items, GoType elem = GoType::Interface);
  /// Go's nil slice of `elem`: reads as empty, prints as nil (%#v, JSON null).
  static Value NilList(GoType elem = GoType::Interface);
  /// A new, empty map[string]<elem>.
  static Value NewMap(GoType elem = GoType::Interface);
  /// Go's nil map[string]interface {}: reads as empty, prints as nil (%#v, JSON null).
  static Value NilMap();
  static Value FromMap(Map m, GoType elem = GoType::Interface);
  /// A new, empty map[interface {}]interface {}.
  static Value NewAnyMap();
  static Value FromAnyMap(AnyMap m);
  static Value FromRecord(Record r);
  static Value FromTime(Time t);

  Kind kind() const { return kind_; }
  bool isNil() const { return kind_ == Kind::Null; }
  bool isString() const { return kind_ == Kind::String; }
  bool isList() const { return kind_ == Kind::List; }
  /// A map of either kind.
  bool isAnyMapKind() const { return kind_ == Kind::Map || kind_ == Kind::AnyMap; }
  bool isNumber() const {
    return kind_ == Kind::Int || kind_ == Kind::Uint || kind_ == Kind::Float;
  }
  /// A map made by NilMap() that nothing has been stored in.
  bool isNilMap() const;
  /// A list made by NilList() that nothing has been added to.
  bool isNilList() const;

  /// Go type of a scalar, or of the elements of a list or map.
  GoType goType() const { return type_; }

  bool asBool() const { return b_; }
  int64_t asInt() const { return i_; }
  uint64_t asUint() const { return u_; }
  double asFloat() const { return f_; }
  const std::string& asString() const;
  std::complex<double> asComplex() const;

  // Containers: the shared, mutable storage. Only valid for the matching kind.
  List& list() const;
  Map& map() const;
  AnyMap& anyMap() const;
  const Record& record() const;
  /// The record's storage, shared by every copy of this value: for the
  /// methods of a record held by reference, which change it in place as Go
  /// code changes what a pointer points to.
  Record& sharedRecord() const;
  const Time& time() const;

  /// Go's full type name: "int", "[]interface {}", "[]string", "map[string]interface {}",
  /// "map[interface {}]interface {}", "state.ReleaseSpec", "*state.ReleaseSpec",
  /// "time.Time"; nil is "<nil>".
  std::string typeName() const;
  /// Go's reflect kind name: "bool", "int", "int64", "float64", "string", "slice",
  /// "map", "struct", "ptr"; nil is "invalid".
  std::string_view kindName() const;

  /// Truth as templates see it: false, 0, nil and empty text/list/map are false.
  bool isTrue() const;
  /// True when both are the same container (lists and maps), or equal scalars.
  bool sameAs(const Value& o) const;
  /// The shared storage of a text, container, record or time (null for other scalars):
  /// two values with the same identity share their content.
  const void* identity() const { return p_.get(); }

 private:
  friend class AnyMap;      // hashes container keys by identity
  friend class DeepCopier;  // makes new storage for containers

  void swap(Value& o) noexcept;
  void releaseContainer() noexcept;

  Kind kind_ = Kind::Null;
  GoType type_ = GoType::Interface;
  bool nil_ = false;  // NilMap/NilList mark; fits in the padding before the union
  union {
    bool b_;
    int64_t i_ = 0;
    uint64_t u_;
    double f_;
  };
  std::shared_ptr<void> p_;  // string, container, record, time or complex number
};

/// A copy of `v` that shares no list, map or record with it: changes to either
/// leave the other as it was. Containers shared within `v` (cycles included)
/// are shared alike within the copy; texts, scalars and times are immutable
/// and stay shared.
Value unsharedCopy(const Value& v);

// Defined once Value is complete: clang instantiates the pair's traits eagerly.
inline size_t AnyMap::size() const { return entries_.size(); }

}  // namespace value
