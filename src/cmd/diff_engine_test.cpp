/*
 * Checks listsPlugin against sample plug-in tables, pinning that only a whole name in the first
 * column counts: neither "diff" in the description of secrets nor the name diffx is a match.
 */
#include "cmd/diff_engine.h"

#include <gtest/gtest.h>

namespace cmd {
namespace {

TEST(DiffEngine, ListsPluginReadsTheNameColumn) {
  const struct {
    const char* label;
    const char* list;
    bool diff;
  } cases[] = {
      {"Helm 3 table", "NAME   \tVERSION\tDESCRIPTION\ndiff   \t3.9.14 \tPreview helm upgrade\n",
       true},
      {"Helm 4 table",
       "NAME   \tVERSION\tTYPE   "
       "\tAPIVERSION\tPROVENANCE\tSOURCE\ndiff\t3.10.0\tcli/v1\tv1\tunknown\t"
       "unknown\n",
       true},
      {"other plug-ins only",
       "NAME\tVERSION\tDESCRIPTION\nsecrets\t4.6.0\tdiff tooling for secrets\n", false},
      {"a name that only starts like it", "NAME\tVERSION\ndiffx\t1.0\n", false},
      {"nothing installed", "NAME\tVERSION\tDESCRIPTION\n", false},
      {"no output", "", false},
  };
  // The label names the failing row, since EXPECT_EQ carries on with the others.
  for (const auto& c : cases) EXPECT_EQ(listsPlugin(c.list, "diff"), c.diff) << c.label;
}

}  // namespace
}  // namespace cmd
