/*
 * Checks the choice of a close key on small hand-made lists, then the hint lines on whole error
 * messages, whose type names and keys must exist in the real schemas.
 */
#include "model/key_hints.h"

#include <gtest/gtest.h>

#include <vector>

namespace model {
namespace {

TEST(KeyHints, ClosestKeyIsOneLikelyMisspelling) {
  // Keys of six or more characters allow two edits, shorter ones one: "vals" is two edits from
  // "values" and gets nothing, while "sett" is one from "set".
  const std::vector<std::string> keys = {"name", "namespace", "values", "set", "env", "args"};
  struct Case {
    std::string key, want;
  } cases[] = {
      {"namepsace", "namespace"},  // neighbours swapped
      {"nmae", "name"},
      {"Namespace", "namespace"},
      {"valeus", "values"},
      {"evn", "env"},
      {"vals", ""},  // two edits in a short key
      {"valuess", "values"},
      {"valyoos", ""},  // three edits
      {"nope", ""},     // two edits from name
      {"sett", "set"},
      {"se", "set"},
      {"color", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(closestKey(c.key, keys), c.want) << c.key;
  // Two keys equally close: no guess.
  const std::vector<std::string> twins = {"wait", "want"};
  EXPECT_EQ(closestKey("wapt", twins), "");
}

TEST(KeyHints, AddsALineAfterEachUnknownKeyWithACloseOne) {
  errors::Error e(
      "yaml: unmarshal errors:\n"
      "  line 3: field namepsace not found in type state.ReleaseSpec\n"
      "  line 5: field bogus not found in type state.HelmState\n"
      "  line 9: field wiat not found in type state.HelmSpec\n"
      "  line 12: field nmae not found in type state.TemplateSpec");
  // "bogus" is close to no key, so its line passes unchanged between hinted ones. The TemplateSpec
  // line shows that a template is matched against a release's keys, and each hint repeats the
  // two-space indent.
  EXPECT_EQ(withKeyHints(e).message(),
            "yaml: unmarshal errors:\n"
            "  line 3: field namepsace not found in type state.ReleaseSpec\n"
            "  did you mean \"namespace\"?\n"
            "  line 5: field bogus not found in type state.HelmState\n"
            "  line 9: field wiat not found in type state.HelmSpec\n"
            "  did you mean \"wait\"?\n"
            "  line 12: field nmae not found in type state.TemplateSpec\n"
            "  did you mean \"name\"?");
  // No line has the unknown-field form, so the message must come back as it was.
  errors::Error plain("yaml: line 2: did not find expected key");
  EXPECT_EQ(withKeyHints(plain).message(), plain.message());
}

}  // namespace
}  // namespace model
