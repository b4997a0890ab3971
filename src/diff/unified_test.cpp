#include "diff/unified.h"

#include <gtest/gtest.h>

namespace diff {
namespace {

struct Case {
  const char* name;
  const char* before;
  const char* after;
  int context;
  const char* want;
};

TEST(UnifiedDiff, Hunks) {
  const Case cases[] = {
      {"equal texts give nothing", "a\nb\n", "a\nb\n", 3, ""},
      {"everything added", "", "a\nb\n", 3, "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"everything removed", "a\n", "", 3, "@@ -1 +0,0 @@\n-a\n"},
      {"one line changed, context cut at the ends", "1\n2\n3\n4\n5\n6\n7\n",
       "1\n2\n3\nX\n5\n6\n7\n", 1, "@@ -3,3 +3,3 @@\n 3\n-4\n+X\n 5\n"},
      {"changes far apart make two hunks", "1\n2\n3\n4\n5\n6\n7\n8\n", "X\n2\n3\n4\n5\n6\n7\nY\n",
       1, "@@ -1,2 +1,2 @@\n-1\n+X\n 2\n@@ -7,2 +7,2 @@\n 7\n-8\n+Y\n"},
      {"changes within twice the context share a hunk", "1\n2\n3\n4\n5\n", "X\n2\n3\n4\nY\n", 2,
       "@@ -1,5 +1,5 @@\n-1\n+X\n 2\n 3\n 4\n-5\n+Y\n"},
      {"no context", "1\n2\n3\n", "1\nX\n3\n", 0, "@@ -2 +2 @@\n-2\n+X\n"},
      {"insertion after a line", "a\nb\n", "a\nnew\nb\n", 0, "@@ -1,0 +2 @@\n+new\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unifiedDiff(splitLines(c.before), splitLines(c.after), c.context), c.want) << c.name;
}

}  // namespace
}  // namespace diff
