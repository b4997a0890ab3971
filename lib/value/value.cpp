/*
 * Builds the tagged values the rest of the library passes around, and supplies their type names,
 * truth, identity, deep copying and release. A Value holds small scalars inline and keeps strings,
 * complex numbers, times and containers behind a shared pointer, so changing a container through
 * one Value shows in the others that share it. AnyMap keeps its entries in insertion order and,
 * once large enough, adds a hash index of positions that must be kept in step with them. Key
 * equality and hashing have to agree, and containers count as equal only when they are the same
 * storage.
 */
#include "value/value.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "value/limits.h"

namespace value {

std::string_view goTypeName(GoType t) {
  switch (t) {
    case GoType::Interface:
      return "interface {}";
    case GoType::Bool:
      return "bool";
    case GoType::Int:
      return "int";
    case GoType::Int8:
      return "int8";
    case GoType::Int16:
      return "int16";
    case GoType::Int32:
      return "int32";
    case GoType::Int64:
      return "int64";
    case GoType::Uint:
      return "uint";
    case GoType::Uint8:
      return "uint8";
    case GoType::Uint16:
      return "uint16";
    case GoType::Uint32:
      return "uint32";
    case GoType::Uint64:
      return "uint64";
    case GoType::Uintptr:
      return "uintptr";
    case GoType::Float32:
      return "float32";
    case GoType::Float64:
      return "float64";
    case GoType::String:
      return "string";
    case GoType::Complex128:
      return "complex128";
    case GoType::InterfaceSlice:
      return "[]interface {}";
  }
  // Reached only by a number that names no enumerator.
  return "?";
}

namespace {
// Integer keys must match in type as well as value, so int 1 and int64 1 are two keys, while
// floats compare by value alone. NaN equals nothing, itself included, so setting a NaN key always
// adds an entry.
bool scalarKeyEqual(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return a.asBool() == b.asBool();
    case Kind::Int:
      return a.goType() == b.goType() && a.asInt() == b.asInt();
    case Kind::Uint:
      return a.goType() == b.goType() && a.asUint() == b.asUint();
    case Kind::Float:
      return a.asFloat() == b.asFloat();
    case Kind::String:
      return a.asString() == b.asString();
    case Kind::Complex:
      return a.asComplex() == b.asComplex();
    default:
      // sameAs hands scalars back to this function, so the two switches must divide the kinds
      // between them: a kind that both leave to their default would recurse without end.
      return a.sameAs(b);
  }
}
}  // namespace

namespace {

// Maps narrower than this are scanned: no index to build or keep.
constexpr size_t kScanLimit = 16;

// splitmix64's finaliser: spreads sequential keys over the whole word.
uint64_t mix(uint64_t x) {
  // Each step can be undone, so different inputs never collide here. Good spread matters at both
  // ends of the word: probe takes the slot from the low bits and the tag from the high 32.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// findText hashes a bare text with this, so hashOf must return the same for a String key; that is
// why strings get no kind tag there.
uint64_t hashText(std::string_view s) { return mix(std::hash<std::string_view>{}(s)); }

bool textKeyIs(const Value& k, std::string_view text) {
  return k.isString() && k.asString() == text;
}

}  // namespace

// Consistent with scalarKeyEqual: keys that compare equal hash alike.
size_t AnyMap::hashOf(const Value& key) {
  auto tagged = [&](uint64_t bits) { return mix(bits ^ (uint64_t(key.kind()) << 56)); };
  switch (key.kind()) {
    case Kind::Null:
      return tagged(0);
    case Kind::Bool:
      return tagged(key.asBool());
    case Kind::Int:
      // The type goes into the hash because scalarKeyEqual tells integer types apart. Floats leave
      // theirs out, as equal floats of different types are one key and must hash alike.
      return tagged(mix(uint64_t(key.asInt())) + uint64_t(key.goType()));
    case Kind::Uint:
      return tagged(mix(key.asUint()) + uint64_t(key.goType()));
    case Kind::Float: {
      double f = key.asFloat();
      if (f == 0) f = 0;  // -0 and +0 are the same key
      uint64_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      return tagged(bits);
    }
    case Kind::String:
      return hashText(key.asString());
    case Kind::Complex: {
      // -0 and +0 parts are the same key, as for floats.
      std::complex<double> c = key.asComplex();
      double parts[2] = {c.real() == 0 ? 0 : c.real(), c.imag() == 0 ? 0 : c.imag()};
      uint64_t bits[2];
      std::memcpy(bits, parts, sizeof bits);
      return tagged(mix(bits[0]) ^ bits[1]);
    }
    default:
      // Containers and times are compared by identity, so the address of their storage is what
      // gets hashed; changing a container's contents does not move its key.
      return tagged(reinterpret_cast<uintptr_t>(key.p_.get()));
  }
}

AnyMap::AnyMap(std::vector<Entry> entries) {
  reserve(entries.size());
  // For a repeated key the last value wins, at the position of the first.
  for (auto& [k, v] : entries) set(std::move(k), std::move(v));
}

// The slot holding `key` (or the text `text` when key is null), else the free
// slot where it belongs.
size_t AnyMap::probe(size_t hash, const Value* key, std::string_view text) const {
  // Needs a table that is not empty and whose size is a power of two, so that the mask can stand
  // in for a modulo. At least half the slots are kept free, which is what ends the loop for an
  // absent key.
  size_t mask = slots_.size() - 1;
  auto tag = uint32_t(hash >> 32);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.pos == 0) return i;
    // The tag saves most visits to entries_: a key is compared only when 32 bits of its hash
    // already agree.
    if (s.tag != tag) continue;
    const Value& k = entries_[s.pos - 1].first;
    if (key ? scalarKeyEqual(k, *key) : textKeyIs(k, text)) return i;
  }
}

Value* AnyMap::scan(const Value* key, std::string_view text) {
  for (auto& [k, v] : entries_)
    if (key ? scalarKeyEqual(k, *key) : textKeyIs(k, text)) return &v;
  return nullptr;
}

// Compares no keys, so the entry must not be indexed yet. Positions are stored plus one because 0
// marks a free slot.
void AnyMap::index(size_t pos, size_t hash) {
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].pos != 0) i = (i + 1) & mask;
  slots_[i] = Slot{uint32_t(pos + 1), uint32_t(hash >> 32)};
}

// The capacity must be a power of two larger than the number of entries, or the search for a free
// slot would not end.
void AnyMap::rebuildIndex(size_t capacity) {
  slots_.assign(capacity, Slot{});
  for (size_t pos = 0; pos < entries_.size(); ++pos) index(pos, hashOf(entries_[pos].first));
}

void AnyMap::reserve(size_t n) {
  entries_.reserve(n);
  // Below the limit only storage is reserved and the map goes on being scanned.
  if (n < kScanLimit) return;
  // Starting from the current size means the table never shrinks. For n = 100 a new table goes 32,
  // 64, 128, 256, the first size that holds twice n.
  size_t capacity = std::max<size_t>(slots_.size(), 2 * kScanLimit);
  while (capacity < 2 * n) capacity *= 2;
  if (capacity != slots_.size()) rebuildIndex(capacity);
}

// The pointer leads into entries_, so a later set, reserve or erase may leave it dangling. An
// absent key gives null.
Value* AnyMap::find(const Value& key) {
  if (slots_.empty()) return scan(&key, {});
  const Slot& s = slots_[probe(hashOf(key), &key, {})];
  return s.pos ? &entries_[s.pos - 1].second : nullptr;
}
const Value* AnyMap::find(const Value& key) const { return const_cast<AnyMap*>(this)->find(key); }
Value* AnyMap::findText(std::string_view key) {
  if (slots_.empty()) return scan(nullptr, key);
  const Slot& s = slots_[probe(hashText(key), nullptr, key)];
  return s.pos ? &entries_[s.pos - 1].second : nullptr;
}
const Value* AnyMap::findText(std::string_view key) const {
  return const_cast<AnyMap*>(this)->findText(key);
}

void AnyMap::set(Value key, Value v) {
  if (slots_.empty()) {
    if (Value* e = scan(&key, {})) {
      *e = std::move(v);
      return;
    }
    entries_.emplace_back(std::move(key), std::move(v));
    // The 16th entry brings the index into being, with 32 slots; from then on lookups go through
    // probe.
    if (entries_.size() >= kScanLimit) reserve(entries_.size());
    return;
  }
  // Hash and slot are taken while the key is still whole, as it is moved into entries_ further
  // down.
  size_t hash = hashOf(key);
  size_t i = probe(hash, &key, {});
  if (slots_[i].pos) {
    entries_[slots_[i].pos - 1].second = std::move(v);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(v));
  // The new entry is already in entries_, so the rebuild indexes it too, and slot i, found in the
  // old table, must not be written. With 32 slots this happens at the 17th entry, and the table
  // grows to 64.
  if (2 * entries_.size() > slots_.size()) {
    rebuildIndex(2 * slots_.size());
    return;
  }
  slots_[i] = Slot{uint32_t(entries_.size()), uint32_t(hash >> 32)};
}

bool AnyMap::erase(const Value& key) {
  // Walks the entries even when an index exists, since closing the gap costs linear time anyway
  // and keeps the insertion order.
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (scalarKeyEqual(it->first, key)) {
      entries_.erase(it);
      // Positions after the erased entry moved: index them afresh.
      if (!slots_.empty()) rebuildIndex(slots_.size());
      return true;
    }
  return false;
}

void Value::swap(Value& o) noexcept {
  std::swap(kind_, o.kind_);
  std::swap(type_, o.type_);
  std::swap(nil_, o.nil_);
  std::swap(u_, o.u_);  // the widest member carries every scalar
  // Texts, complex numbers, times and containers all live behind this pointer, so swapping it
  // needs no copy and cannot throw.
  p_.swap(o.p_);
}

// The containers whose last reference went while an outer release runs on
// this thread: that release frees them one after another instead of inside
// each other.
namespace {
thread_local std::vector<std::shared_ptr<void>>* pendingRelease = nullptr;
}

void Value::releaseContainer() noexcept {
  // A null pointer has a count of 0 and leaves here as well.
  if (p_.use_count() != 1) return;  // not the last reference: nothing nested goes
  if (pendingRelease) {
    try {
      pendingRelease->push_back(std::move(p_));
    } catch (...) {  // no memory to queue it: release it here, recursively
    }
    return;
  }
  // The outermost release owns the queue. Containers freed by the reset below add their children
  // to it instead of destroying them in place, so a list nested thousands deep does not use
  // thousands of stack frames.
  std::vector<std::shared_ptr<void>> queue;
  pendingRelease = &queue;
  p_.reset();
  while (!queue.empty()) {
    // Taken off the queue before it is released, because releasing it can push more entries and
    // move the queue's storage.
    std::shared_ptr<void> next = std::move(queue.back());
    queue.pop_back();
    next.reset();
  }
  // The queue is a local, so the pointer must not outlive it; the next release on this thread then
  // starts its own.
  pendingRelease = nullptr;
}

// Copies by identity: a container met again is the copy made the first time.
class DeepCopier {
 public:
  Value copy(const Value& v);

 private:
  // Maps the source's storage to its copy. Two places that share a list share one copied list
  // afterwards, and nothing is copied twice.
  std::unordered_map<const void*, Value> done_;
  NestingPath path_;  // containers met again are in done_: only depth can fail
};

Value unsharedCopy(const Value& v) { return DeepCopier().copy(v); }

Value DeepCopier::copy(const Value& v) {
  switch (v.kind()) {
    case Kind::List:
    case Kind::Map:
    case Kind::AnyMap:
    case Kind::Record:
      break;
    default:
      // Scalars, texts and times are returned as they are and may go on sharing storage with the
      // source.
      return v;
  }
  // Looked up before the nesting step, so a container whose copy is already known neither counts
  // as deeper nesting nor is taken for a loop.
  if (auto it = done_.find(v.p_.get()); it != done_.end()) return it->second;
  NestingStep step(path_, v, "copy");
  // The copy keeps kind, element type and nil mark; only the storage is new.
  Value out = v;
  switch (v.kind()) {
    case Kind::List: {
      out.p_ = std::make_shared<List>();
      // Registered while still empty: an element that leads back to this list then gets this very
      // copy. The registered Value shares storage with out, so elements added below show in both.
      done_.emplace(v.p_.get(), out);
      List& l = out.list();
      l.reserve(v.list().size());
      for (const Value& e : v.list()) l.push_back(copy(e));
      break;
    }
    case Kind::Map: {
      out.p_ = std::make_shared<Map>();
      done_.emplace(v.p_.get(), out);
      Map& m = out.map();
      // The source yields its keys in order, so the end is always the right hint and no insertion
      // has to search.
      for (const auto& [k, e] : v.map()) m.emplace_hint(m.end(), k, copy(e));
      break;
    }
    case Kind::AnyMap: {
      out.p_ = std::make_shared<AnyMap>();
      done_.emplace(v.p_.get(), out);
      AnyMap& m = out.anyMap();
      // Sizes the index once, instead of letting it double again and again while the entries go
      // in.
      m.reserve(v.anyMap().size());
      // Keys stay as they are: a container key is found by its identity.
      for (const auto& [k, e] : v.anyMap().entries()) m.set(k, copy(e));
      break;
    }
    default: {
      Record r = v.record();
      for (auto& [name, f] : r.fields) f = copy(f);
      out.p_ = std::make_shared<Record>(std::move(r));
      done_.emplace(v.p_.get(), out);
    }
  }
  return out;
}

// Returns the first field of that name, or null if there is none. The pointer leads into this
// record's fields and lasts only as long as they do.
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
// The type is a label: the number is not cut to its range, so a caller passing GoType::Int8 must
// supply a value that fits.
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
// A float32 is stored as a double too; the printer reads the label to choose the shorter 32-bit
// text.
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
Value Value::Complex(std::complex<double> c) {
  Value v;
  v.kind_ = Kind::Complex;
  v.type_ = GoType::Complex128;
  v.p_ = std::make_shared<std::complex<double>>(c);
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
  v.nil_ = true;
  return v;
}
// The nil mark counts only while the map is empty. Adding an entry through map() makes the value
// non-nil without touching the mark, and removing it again makes it nil once more.
bool Value::isNilMap() const { return nil_ && kind_ == Kind::Map && map().empty(); }
Value Value::NilList(GoType elem) {
  Value v = NewList(elem);
  v.nil_ = true;
  return v;
}
bool Value::isNilList() const { return nil_ && kind_ == Kind::List && list().empty(); }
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

// This and the accessors below need the matching kind. The pointer has no type of its own, so the
// cast relies on kind_ alone, and the assert is absent from builds with NDEBUG.
const std::string& Value::asString() const {
  assert(kind_ == Kind::String);
  return *static_cast<const std::string*>(p_.get());
}
std::complex<double> Value::asComplex() const {
  assert(kind_ == Kind::Complex);
  return *static_cast<const std::complex<double>*>(p_.get());
}
// Const covers the Value, not the storage: the list returned can be changed, and each Value
// sharing it sees the change. unsharedCopy gives a separate one.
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
// Unlike record(), this gives write access, and edits reach every Value that shares the record.
Record& Value::sharedRecord() const {
  assert(kind_ == Kind::Record);
  return *static_cast<Record*>(p_.get());
}
const Time& Value::time() const {
  assert(kind_ == Kind::Time);
  return *static_cast<const Time*>(p_.get());
}

std::string Value::typeName() const {
  switch (kind_) {
    case Kind::Null:
      return "<nil>";
    case Kind::Bool:
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float:
    case Kind::String:
    case Kind::Complex:
      return std::string(goTypeName(type_));
    case Kind::List:
      // For lists and maps type_ is the element type, so a list labelled Int reads []int and a map
      // so labelled map[string]int.
      return "[]" + std::string(goTypeName(type_));
    case Kind::Map:
      return "map[string]" + std::string(goTypeName(type_));
    case Kind::AnyMap:
      return "map[interface {}]interface {}";
    case Kind::Record: {
      const Record& r = record();
      return (r.pointer ? "*" : "") + r.typeName;
    }
    case Kind::Time:
      return "time.Time";
  }
  return "?";
}

std::string_view Value::kindName() const {
  switch (kind_) {
    case Kind::Null:
      return "invalid";
    case Kind::Bool:
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float:
    case Kind::String:
    case Kind::Complex:
      return goTypeName(type_);
    case Kind::List:
      return "slice";
    case Kind::Map:
    case Kind::AnyMap:
      return "map";
    case Kind::Record:
      // The broad kind, where typeName gives the full type: a pointer record T is "ptr" here and
      // "*T" there.
      return record().pointer ? "ptr" : "struct";
    case Kind::Time:
      return "struct";
  }
  return "?";
}

// Empty texts and containers are false, as are null and zero numbers. NaN is true because it
// differs from 0, and a record is true even without fields.
bool Value::isTrue() const {
  switch (kind_) {
    case Kind::Null:
      return false;
    case Kind::Bool:
      return b_;
    case Kind::Int:
      return i_ != 0;
    case Kind::Uint:
      return u_ != 0;
    case Kind::Float:
      return f_ != 0;
    case Kind::Complex:
      return asComplex() != std::complex<double>();
    case Kind::String:
      return !asString().empty();
    case Kind::List:
      return !list().empty();
    case Kind::Map:
      return !map().empty();
    case Kind::AnyMap:
      return anyMap().size() != 0;
    case Kind::Record:
    case Kind::Time:
      return true;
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
    case Kind::Time:
      // Identity, not content: two lists built apart with the same elements differ, and so do two
      // times of the same instant. Texts and numbers compare by value below.
      return p_ == o.p_;
    default:
      return scalarKeyEqual(*this, o);
  }
}

}  // namespace value
