#include "yaml/key_sort.h"

#include <algorithm>
#include <cmath>

#include "value/format.h"

namespace yaml {
namespace {

bool isLetter(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
  if (r == 0xAA || r == 0xB5 || r == 0xBA) return true;
  if (r >= 0xC0 && r <= 0x24F) return r != 0xD7 && r != 0xF7;
  // Greek, Cyrillic, Armenian, Hebrew, Arabic letters; kana, CJK, Hangul.
  return (r >= 0x370 && r <= 0x58F && r != 0x37E && r != 0x387) || (r >= 0x5D0 && r <= 0x5EA) ||
         (r >= 0x620 && r <= 0x64A) || (r >= 0x3041 && r <= 0x30FF) ||
         (r >= 0x4E00 && r <= 0x9FFF) || (r >= 0xAC00 && r <= 0xD7A3);
}

bool isDigit(char32_t r) { return r >= '0' && r <= '9'; }

// One text is a prefix of the other: the one with fewer runes sorts first.
bool runeCountLess(std::string_view a, std::string_view b) {
  return value::runeCount(a) < value::runeCount(b);
}

// Go reflect kind numbers: they order keys of different kinds.
int kindOrder(const value::Value& v) {
  using value::GoType;
  switch (v.kind()) {
    case value::Kind::Bool:
      return 1;
    case value::Kind::Int:
      switch (v.goType()) {
        case GoType::Int8:
          return 3;
        case GoType::Int16:
          return 4;
        case GoType::Int32:
          return 5;
        case GoType::Int64:
          return 6;
        default:
          return 2;
      }
    case value::Kind::Uint:
      switch (v.goType()) {
        case GoType::Uint8:
          return 8;
        case GoType::Uint16:
          return 9;
        case GoType::Uint32:
          return 10;
        case GoType::Uint64:
          return 11;
        case GoType::Uintptr:
          return 12;
        default:
          return 7;
      }
    case value::Kind::Float:
      return v.goType() == GoType::Float32 ? 13 : 14;
    case value::Kind::Null:
      return 20;
    case value::Kind::Map:
    case value::Kind::AnyMap:
      return 21;
    case value::Kind::List:
      return 23;
    case value::Kind::String:
      return 24;
    default:
      return 25;
  }
}

bool numeric(const value::Value& v, double& f) {
  switch (v.kind()) {
    case value::Kind::Bool:
      f = v.asBool() ? 1 : 0;
      return true;
    case value::Kind::Int:
      f = double(v.asInt());
      return true;
    case value::Kind::Uint:
      f = double(v.asUint());
      return true;
    case value::Kind::Float:
      f = v.asFloat();
      return true;
    default:
      return false;
  }
}

bool sameKindLess(const value::Value& a, const value::Value& b) {
  switch (a.kind()) {
    case value::Kind::Int:
      return a.asInt() < b.asInt();
    case value::Kind::Uint:
      return a.asUint() < b.asUint();
    case value::Kind::Float:
      return a.asFloat() < b.asFloat();
    case value::Kind::Bool:
      return !a.asBool() && b.asBool();
    default:
      return false;
  }
}

int64_t wrapDigit(int64_t n, char digit) {
  return int64_t(uint64_t(n) * 10 + uint64_t(digit - '0'));
}

// One rune, ASCII without the decoder's call.
char32_t nextRune(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  return value::decodeUtf8(s, i);
}

bool letter(char32_t r) {
  if (r < 0x80) return ((r | 0x20) - 'a') < 26;
  return isLetter(r);
}

}  // namespace

bool textKeyLess(std::string_view a, std::string_view b) {
  // An ASCII run both texts share is equal rune by rune: start past it, at
  // the first byte that differs, unless a byte outside ASCII comes first.
  size_t same = 0;
  for (size_t n = std::min(a.size(), b.size());
       same < n && a[same] == b[same] && static_cast<unsigned char>(a[same]) < 0x80;)
    ++same;
  if (same == a.size() && same == b.size()) return false;
  // Walk both texts rune by rune; up to the first difference they are equal,
  // so one byte offset serves both. Digits are ASCII, so digit runs are byte runs.
  size_t ia = same, ib = same;
  while (ia < a.size() && ib < b.size()) {
    size_t start = ia;
    char32_t ra = nextRune(a, ia);
    char32_t rb = nextRune(b, ib);
    if (ra == rb) continue;
    bool al = letter(ra), bl = letter(rb);
    if (al && bl) return ra < rb;
    if (al || bl) return bl;
    // Digits compare as numbers; a zero that continues a number keeps its weight.
    int64_t an = 0, bn = 0;
    if (ra == '0' || rb == '0') {
      for (size_t j = start; j-- > 0 && isDigit(char32_t(a[j]));)
        if (a[j] != '0') {
          an = bn = 1;
          break;
        }
    }
    // Long runs wrap around as the reference writer's 64-bit integers do (unsigned
    // arithmetic: signed overflow would be undefined).
    size_t ea = start, eb = start;
    for (; ea < a.size() && isDigit(char32_t(a[ea])); ++ea) an = wrapDigit(an, a[ea]);
    for (; eb < b.size() && isDigit(char32_t(b[eb])); ++eb) bn = wrapDigit(bn, b[eb]);
    if (an != bn) return an < bn;
    if (ea != eb) return ea < eb;
    return ra < rb;
  }
  return runeCountLess(a, b);
}

bool keyLess(const value::Value& a, const value::Value& b) {
  double af, bf;
  int ak = kindOrder(a), bk = kindOrder(b);
  if (numeric(a, af) && numeric(b, bf)) {
    if (af != bf) return af < bf;
    if (ak != bk) return ak < bk;
    return sameKindLess(a, b);
  }
  if (!a.isString() || !b.isString()) return ak < bk;
  return textKeyLess(a.asString(), b.asString());
}

}  // namespace yaml
