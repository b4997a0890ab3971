#include "helmexec/status_line.h"

#include <gtest/gtest.h>

namespace helmexec {
namespace {

TEST(Printable, EscapesWhatATerminalWouldObey) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"web-1", "web-1"},
      {"", ""},
      // a window-title sequence, a colour, a forged line
      {"a\x1b]0;owned\x07z", "a\\e]0;owned\\x07z"},
      {"\x1b[31mred", "\\e[31mred"},
      {"two\nlines\r\t", "two\\nlines\\r\\t"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      // C1 controls as UTF-8 (U+009B is a CSI to some terminals)
      {"c1\xc2\x9b"
       "2J",
       "c1\\xc2\\x9b2J"},
      // bytes that are no UTF-8: stray, overlong, surrogate, cut short
      {"\x9b\xff", "\\x9b\\xff"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"end\xe3\x82", "end\\xe3\\x82"},
      // printable text of any script stays as it is
      {"caf\xc3\xa9 \xe3\x82\xa6\xe3\x82\xa7\xe3\x83\x96 \xf0\x9f\x9a\x80",
       "caf\xc3\xa9 \xe3\x82\xa6\xe3\x82\xa7\xe3\x83\x96 \xf0\x9f\x9a\x80"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.want) << c.in;
}

TEST(DisplayWidth, CountsTerminalColumns) {
  const struct {
    std::string text;
    size_t width;
    size_t fitsInFour;  // bytes of the head that fits in 4 columns
  } cases[] = {
      {"abcdef", 6, 4},
      {"", 0, 0},
      {"caf\xc3\xa9", 4, 5},                           // é: one column, two bytes
      {"cafe\xcc\x81", 4, 6},                          // e + combining acute: the mark takes none
      {"\xe3\x82\xa6\xe3\x82\xa7\xe3\x83\x96", 6, 6},  // katakana: two columns each
      {"a\xe4\xb8\xad\xe6\x96\x87", 5, 4},  // a wide character that would not fit is left out whole
      {"\xf0\x9f\x9a\x80x", 3, 5},          // an emoji is wide
      {"\xef\xbc\xa1", 2, 3},               // fullwidth A
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
    EXPECT_EQ(fitColumns(c.text, 4), c.text.substr(0, c.fitsInFour)) << c.text;
  }
}

}  // namespace
}  // namespace helmexec
