/*
 * Renders state texts through both passes against a file system in memory and checks the resulting
 * text or error, in most tests together with the log; the line numbering is checked apart. The
 * fixture holds the files and the captured log, and renderer() hands out renderers that work on
 * both. A first pass that fails does not by itself fail the call, so the log is where these tests
 * observe it. The log grows over the renderings of one test, so a test that checks it case by case
 * has to clear it in between.
 */
#include "load/two_pass_renderer.h"

#include <gtest/gtest.h>

#include <map>

#include "host/files/memory_file_system.h"
#include "load/recording_helm.h"

namespace {

TEST(PrependLineNumbers, NumbersEveryPieceFromZero) {
  struct Case {
    std::string in, want;
  };
  // A final newline leaves an empty last piece that is numbered too: "a\nb\n" gives 0, 1 and an
  // empty 2. Ten newlines before "k" make eleven pieces, so the number 10 fills both columns and
  // the padding space goes.
  const Case cases[] = {
      {"", " 0: \n"},
      {"a", " 0: a\n"},
      {"a\nb\n", " 0: a\n 1: b\n 2: \n"},
      {"\n\n", " 0: \n 1: \n 2: \n"},
      {std::string(10, '\n') + "k",
       " 0: \n 1: \n 2: \n 3: \n 4: \n 5: \n 6: \n 7: \n 8: \n 9: \n10: k\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(state::prependLineNumbers(c.in), c.want) << c.in;
}

// Declares production and no other environment. The closing newline lets a test append its
// template body directly.
const char* const kEnvironments =
    "environments:\n"
    "  production:\n"
    "    values: [prod.yaml]\n";

// Each test renders in a directory of a file system in memory holding the
// state's files; the logger's text is read back.
class TwoPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_->addFile(root_ + "/prod.yaml", "replicas: 3\nnested: {b: 1}\n");
    // The values path in kEnvironments is relative, so prod.yaml is found from this directory. A
    // failure here keeps the test body from running.
    ASSERT_TRUE(files_->chdir(root_));
  }
  state::TwoPassRenderer renderer(const std::string& env, const std::string& ns = "") {
    // Filled by position: the order must follow the fields of TwoPassRenderer, and a field added
    // or moved there has to be matched here. The null secretsHelm is enough because production
    // lists no secrets files. Each renderer starts with an empty parse, so no case reuses
    // another's template.
    return {files_, env,     ns,           "quaydeck.yaml", captured_.logger,
            {},     nullptr, std::nullopt, std::nullopt};
  }
  std::string log() { return captured_.text(); }

  std::shared_ptr<host::MemoryFileSystem> files_ = std::make_shared<host::MemoryFileSystem>();
  std::string root_ = "/work/twopass";
  state::testing::CapturedLog captured_;
};

TEST_F(TwoPassTest, SecondPassSeesTheSelectedEnvironmentsValues) {
  struct Case {
    std::string env, ns, body, want;
  };
  // "default" is not declared in kEnvironments and still renders, with zero values. The
  // environments block is part of the template, so it comes back in front of each expected text.
  const Case cases[] = {
      {"production", "", "r: {{ .Environment.Values.replicas }}\n", "r: 3\n"},
      {"production", "", "n: {{ .Environment.Name }}\n", "n: production\n"},
      {"default", "", "r: {{ .Environment.Values | len }}\n", "r: 0\n"},
      {"production", "team", "ns: {{ .Namespace }}\n", "ns: team\n"},
  };
  for (const auto& c : cases) {
    auto out = renderer(c.env, c.ns).renderTemplate(kEnvironments + c.body);
    ASSERT_TRUE(out) << c.body << out.error().message();
    EXPECT_EQ(*out, kEnvironments + c.want);
  }
}

// The first pass lets the unknown key through and so still loads production; the strict pass then
// has real values to miss "nope" in.
TEST_F(TwoPassTest, MissingKeyIsLenientFirstAndFailsTheSecondPass) {
  const std::string content = std::string(kEnvironments) + "r: {{ .Environment.Values.nope }}\n";
  auto out = renderer("production").renderTemplate(content);
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().message().find("map has no entry for key \"nope\""), std::string::npos)
      << out.error().message();
  std::string l = log();
  // The first pass logs its input when it fails, so the absence of that text shows that the
  // missing key did not stop it.
  EXPECT_EQ(l.find("first-pass rendering input"), std::string::npos) << l;
  EXPECT_NE(
      l.find("second-pass rendering failed, input of \"quaydeck.yaml\":\n 0: environments:\n"),
      std::string::npos)
      << l;
}

TEST_F(TwoPassTest, PartialFirstPassOutputStillYieldsTheEnvironment) {
  // A chain past a missing key stops even the lenient pass, after the
  // environments block has been written.
  const std::string content =
      std::string(kEnvironments) + "b: {{ .Environment.Values.nested.b }}\n";
  // The first pass has no values yet, so .nested is missing and .b cannot be taken from it. The
  // block written before that point is enough to load prod.yaml, whose nested: {b: 1} gives the
  // second pass its 1.
  auto out = renderer("production").renderTemplate(content);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, std::string(kEnvironments) + "b: 1\n");
  // The call succeeded, yet the failure of the first pass must still leave its trace in the log.
  EXPECT_NE(log().find("first-pass rendering input of \"quaydeck.yaml\":\n 0: environments:\n"),
            std::string::npos)
      << log();
}

TEST_F(TwoPassTest, FirstPassFallsBackToTheNameAlone) {
  struct Case {
    std::string name, env, content;
    std::vector<std::string> logged;  // in this order
    std::string wantError;            // empty: the second pass succeeds
  };
  const Case cases[] = {
      {"undeclared environment",
       "staging",
       std::string(kEnvironments) + "n: {{ .Environment.Name }}\n",
       {"could not deduce `environment:` block, configuring only .Environment.Name. error: failed "
        "to read quaydeck.yaml: environment \"staging\" is not defined",
        "error in first-pass rendering: result of \"quaydeck.yaml\":\n 0: environments:"},
       ""},
      {"syntax error",
       "production",
       std::string(kEnvironments) + "n: {{ .Environment.Name \n",
       {"first-pass rendering input of \"quaydeck.yaml\":\n 0: environments:",
        "template syntax error: template: stringTemplate:"},
       "template: stringTemplate:"},
      // Execution stopped before writing anything: an empty output is still
      // output, decoded like any other, so an undeclared environment says so.
      {"execution fails at the first action",
       "staging",
       "{{ .Environment.Values.db.host }}\n" + std::string(kEnvironments),
       {"first-pass rendering input of \"quaydeck.yaml\":\n 0: {{",
        "could not deduce `environment:` block, configuring only .Environment.Name. error: failed "
        "to read quaydeck.yaml: environment \"staging\" is not defined",
        "error in first-pass rendering: result of \"quaydeck.yaml\":\n 0: \n"},
       "map has no entry for key \"db\""},
      {"first-pass output is not a state",
       "production",
       "releases: {{ .Environment.Name }}\n",
       {"could not deduce `environment:` block",
        "error in first-pass rendering: result of \"quaydeck.yaml\":\n 0: releases: production\n"},
       ""},  // decoding the second pass's output is the loader's business
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The captured log is shared by the cases; without this, lines of an earlier case could
    // satisfy the searches of a later one.
    captured_.clear();
    auto out = renderer(c.env).renderTemplate(c.content);
    std::string l = log();
    size_t at = 0;
    for (const auto& want : c.logged) {
      // Each search starts where the previous match ended, so the texts must appear in the listed
      // order and cannot overlap; other output may stand between them.
      size_t found = l.find(want, at);
      ASSERT_NE(found, std::string::npos) << want << "\nin:\n" << l;
      at = found + want.size();
    }
    if (c.wantError.empty()) {
      EXPECT_TRUE(out) << out.error().message();
    } else {
      // Must stop the test here: the next check reads the error, which a successful result does
      // not have.
      ASSERT_FALSE(out);
      EXPECT_NE(out.error().message().find(c.wantError), std::string::npos)
          << out.error().message();
    }
  }
}

TEST_F(TwoPassTest, RenderingLogsMaskRepositoryPasswords) {
  // The first password comes from a template action, so it is masked in the rendered text; the
  // second opens its list item, ahead of the name. The last two lines are not to be touched: there
  // "password" is a release's name, or a key without a value.
  const std::string content =
      "repositories:\n"
      "- name: a\n"
      "  password: {{ \"hunter2\" }}\n"
      "- password: s3cret\n"
      "  name: b\n"
      "releases: [{name: password, chart: c}]\n"
      "password:\n";
  auto out = renderer("default").renderTemplate(content);
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("hunter2"), std::string::npos);  // only the log is masked
  // Comparing the whole log also shows that a first pass without trouble writes nothing to it.
  EXPECT_EQ(log(),
            "second-pass rendering result of \"quaydeck.yaml\":\n"
            " 0: repositories:\n"
            " 1: - name: a\n"
            " 2:   password: ********\n"
            " 3: - password: ********\n"
            " 4:   name: b\n"
            " 5: releases: [{name: password, chart: c}]\n"
            " 6: password:\n"
            " 7: \n\n");
}

TEST_F(TwoPassTest, NothingIsLoggedWithoutALogger) {
  // An undeclared environment makes the first pass report its fallback, so there is something to
  // log when the logger is null.
  auto r = renderer("staging");
  r.logger = nullptr;
  auto out = r.renderTemplate(std::string(kEnvironments) + "n: {{ .Environment.Name }}\n");
  ASSERT_TRUE(out);
  EXPECT_EQ(log(), "");
}

}  // namespace
