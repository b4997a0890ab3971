// One parse, several function tables: the names resolve again in the new tables.
#include <gtest/gtest.h>

#include "gotmpl/template.h"

namespace gotmpl {
namespace {

using value::Value;

// The lambda captures only the pointer, so `s` must outlive the table; the callers pass string
// literals.
FuncMap returning(const char* s) {
  return {
      {"who", {{}, std::nullopt, [s](auto) -> errors::Result<Value> { return Value::String(s); }}}};
}

TEST(Rebind, CallsTheNewTablesFunctions) {
  const FuncMap first = returning("first"), second = returning("second");
  Template t("stringTemplate");
  t.funcs({&first});
  ASSERT_TRUE(t.parse("{{ who }} {{ len \"abc\" }}").has_value());
  std::string out;
  ASSERT_TRUE(t.execute(out, nullptr).has_value());
  EXPECT_EQ(out, "first 3");

  ASSERT_TRUE(t.rebind({&second}));
  // execute() appends, so without the clear the result would read "first 3second 3".
  out.clear();
  ASSERT_TRUE(t.execute(out, nullptr).has_value());
  EXPECT_EQ(out, "second 3");  // built-ins still resolve
}

TEST(Rebind, FailsWhenANameIsGone) {
  const FuncMap first = returning("first"), empty;
  Template t("stringTemplate");
  t.funcs({&first});
  ASSERT_TRUE(t.parse("{{ who }}").has_value());
  // `who` is neither in the empty table nor a built-in, so resolving stops there with false.
  EXPECT_FALSE(t.rebind({&empty}));
}

}  // namespace
}  // namespace gotmpl
