#include "gotmpl/unicode.h"

#include <fmt/format.h>

#include <cwctype>

#include "value/format.h"
#include "value/utf8_locale.h"

namespace gotmpl {

bool isAlphaNumeric(char32_t r) {
  if (r < 0x80)
    return r == '_' || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9');
  if (r == 0xFFFD) return false;
  // The C library's wide classes under a UTF-8 locale follow Unicode's
  // letters and digits closely enough for names.
  locale_t l = value::utf8Locale();
  return l && iswalnum_l(wint_t(r), l) != 0;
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
