// Key order on digit runs too long for a machine integer: they wrap around as
// in the reference writer (orders recorded from it), never overflow.
#include <gtest/gtest.h>

#include "yaml/key_sort.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

TEST(KeySortRegress, LongDigitRunsWrapAround) {
  struct Case {
    const char* a;
    const char* b;
  };
  // Each a is written before its b.
  const Case cases[] = {
      {"s9223372036854775808", "s1"},   // 2^63 wraps to the most negative number
      {"s1", "s18446744073709551617"},  // 2^64+1 wraps to 1; the longer run goes last
      {"s18446744073709551617", "s2"},
      {"s2", "s9223372036854775807"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(textKeyLess(c.a, c.b)) << c.a << " before " << c.b;
    EXPECT_FALSE(textKeyLess(c.b, c.a)) << c.b << " after " << c.a;
  }
}

TEST(KeySortRegress, HundredDigitKeysWrite) {
  std::string big(100, '5'), bigger(120, '9');
  auto v = fromYaml("s" + big + ": a\ns" + bigger + ": b\ns1: c\n");
  ASSERT_TRUE(v.has_value());
  auto out = toYaml(*v);
  ASSERT_TRUE(out.has_value());
  // The reference writes them in this order.
  EXPECT_EQ(*out, "s" + bigger + ": b\ns1: c\ns" + big + ": a\n");
}

}  // namespace
}  // namespace yaml
