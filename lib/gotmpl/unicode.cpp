#include "gotmpl/unicode.h"

#include <fmt/format.h>

#include <clocale>
#include <cwctype>

#include "value/format.h"

namespace gotmpl {

namespace {
// The C library's wide classes under a UTF-8 locale follow Unicode's letters
// and digits closely enough for names; ASCII never reaches it.
locale_t utf8Locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
  }();
  return loc;
}
}  // namespace

bool isAlphaNumeric(char32_t r) {
  if (r < 0x80)
    return r == '_' || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9');
  if (r == 0xFFFD) return false;
  return iswalnum_l(wint_t(r), utf8Locale()) != 0;
}

std::string runeDescription(char32_t r) {
  std::string s = fmt::format("U+{:04X}", uint32_t(r));
  if (value::isPrint(r)) {
    s += " '";
    value::appendUtf8(s, r);
    s += "'";
  }
  return s;
}

}  // namespace gotmpl
