#include "cmd/ask.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace cmd {
namespace {

struct Asked {
  errors::Result<bool> answer;
  std::string written;
};

Asked ask(const std::string& input, const std::string& question = "Apply?") {
  // fmemopen refuses an empty buffer; the null device is an input that ends at once
  std::FILE* in = input.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  auto answer = askForConfirmationOn(in, out, question);
  std::fclose(in);
  std::fclose(out);
  std::string written(buf, len);
  std::free(buf);
  return {answer, written};
}

TEST(AskForConfirmation, Answers) {
  struct Case {
    const char* input;
    bool want;
    int prompts;
  };
  const std::vector<Case> cases = {
      {"y\n", true, 1},
      {"Y\n", true, 1},
      {"YES\n", true, 1},
      {"  yes \t\n", true, 1},
      {"n\n", false, 1},
      {"N\n", false, 1},
      {"No\n", false, 1},
      {"maybe\ny\n", true, 2},
      {"\n\nn\n", false, 3},
      {"yes please\nno\n", false, 2},
      // Unicode white space around the answer: no-break space, ideographic
      // space, line separator, next line; a zero-width space is no blank
      {"yes\u00a0\n", true, 1},
      {"\u3000n\u2028\n", false, 1},
      {"\u0085Y\u2003\n", true, 1},
      {"y\u200b\nno\n", false, 2},
  };
  const std::string prompt = "Apply? [y/n]: ";
  for (const auto& c : cases) {
    auto got = ask(c.input);
    ASSERT_TRUE(got.answer) << c.input;
    EXPECT_EQ(*got.answer, c.want) << c.input;
    std::string want;
    for (int i = 0; i < c.prompts; ++i) want += prompt;
    EXPECT_EQ(got.written, want) << c.input;
  }
}

TEST(AskForConfirmation, QuestionShowsNoUrlPassword) {
  auto got = ask("y\n", "  web (https://bob:PASS@charts.example.com/web-1.0.tgz) UPDATED");
  EXPECT_EQ(got.written,
            "  web (https://bob:********@charts.example.com/web-1.0.tgz) UPDATED [y/n]: ");
}

TEST(AskForConfirmation, EndOfInputFails) {
  // closed at once, after unusable answers, and in the middle of a line
  for (const char* input : {"", "maybe\n", "y"}) {
    auto got = ask(input);
    ASSERT_FALSE(got.answer) << input;
    EXPECT_EQ(got.answer.error().message(), "EOF") << input;
  }
}

TEST(AffectedReleasesQuestion, ListsTheReleasesThenAsks) {
  model::ReleaseSpec web, db;
  web.Name = "web";
  web.Chart = "stable/web";
  db.Name = "db";
  db.Chart = "./charts/db";
  EXPECT_EQ(affectedReleasesQuestion({web, db}, "roll back"),
            "Affected releases are:\n  web (stable/web)\n  db (./charts/db)\n\nDo you really "
            "want to roll back?\n  Quaydeck will roll back all your releases, as shown above.\n\n");
  EXPECT_EQ(affectedReleasesQuestion({"  web (stable/web) UPDATED"}, "apply", "changes"),
            "Affected releases are:\n  web (stable/web) UPDATED\n\nDo you really want to "
            "apply?\n  Quaydeck will apply all your changes, as shown above.\n\n");
}

}  // namespace
}  // namespace cmd
