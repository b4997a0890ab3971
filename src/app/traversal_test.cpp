/*
 * Drives the state file walk of `app::App` against an in-memory file system and a recording Helm,
 * so no real directory or process is touched. The fixture's `recorder` stands in for the converge
 * step: it notes which file was visited and from which directory, then returns the outcome the
 * test chose. Tests then compare those notes, the returned status and the printed lines. Cases
 * that need a failing or differently laid out file system build their own `App` instead of using
 * the fixture's. The last two tests leave the walk aside and check `clean` and the once-per-run
 * repository sync.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/app.h"
#include "app/context.h"
#include "app/errors.h"
#include "fs/path.h"
#include "host/files/memory_file_system.h"
#include "load/recording_helm.h"
#include "ops/state_run.h"

namespace {

using state::testing::RecordingHelm;

// Each test runs in a directory tree of its own, held in memory.
class TraversalTest : public ::testing::Test {
 protected:
  // The root must exist and be the working directory before a test visits anything, because the
  // tests pass relative paths such as `states` or an empty one. `files_` is shared with
  // `app_.host`, so files added later through `write` are seen by the app.
  void SetUp() override {
    files_->addDir(root_);
    ASSERT_TRUE(files_->chdir(root_));
    // The empty files that many tests write load under `default`; under another name, such as
    // `prod`, they count as undeclared and are skipped.
    app_.Env = "default";
    app_.host.files = files_;
    app_.host.executor = executor_;
  }
  void write(const std::string& rel, const std::string& content = "") {
    files_->addFile(fs::join({root_, rel}), content);
  }
  std::string cwd() { return *files_->getwd(); }
  // A converge that records (FilePath, working directory) and answers `processed`.
  app::ConvergeFn recorder(bool processed, errors::Errors errs = {}) {
    // `errs` and `processed` are captured by value because the returned function outlives this
    // call. The records go through `this`, so the fixture must outlive the visit.
    return [=, this](model::HelmState& st, const app::OpenHelmFn& open) {
      visits_.emplace_back(st.FilePath, cwd());
      // Opening is left to the converge function, so a Helm is recorded here only when it was
      // asked for. A failed open is dropped without failing the test.
      if (auto h = open()) helms_.push_back(*h);
      return std::pair{processed, errs};
    };
  }

  std::shared_ptr<host::MemoryFileSystem> files_ = std::make_shared<host::MemoryFileSystem>();
  std::string root_ = "/work/states";
  app::App app_;
  std::vector<std::pair<std::string, std::string>> visits_;
  std::shared_ptr<RecordingHelm> executor_ = std::make_shared<RecordingHelm>();
  std::vector<helmexec::HelmPtr> helms_;  // the Helms the converges opened
};

// The files are added as b, a, yet must be visited as a, b. `notes.txt` and the file in `sub` must
// not be visited at all. FilePath is the bare name because the walk has moved into `quaydeck.d` by
// then, and it must be back at the root afterwards.
TEST_F(TraversalTest, VisitsEachStateFileInItsDirectory) {
  write("quaydeck.d/b.yaml");
  write("quaydeck.d/a.yaml");
  write("quaydeck.d/notes.txt");
  write("quaydeck.d/sub/c.yaml");
  ASSERT_TRUE(app_.VisitDesiredStates("", recorder(true)));
  std::string d = root_ + "/quaydeck.d";
  EXPECT_EQ(visits_, (decltype(visits_){{"a.yaml", d}, {"b.yaml", d}}));
  ASSERT_EQ(helms_.size(), 2u);  // one Helm per state file
  EXPECT_NE(helms_[0], helms_[1]);
  EXPECT_EQ(cwd(), root_);
}

// The file loads and converges without error, but `processed` is false, so the walk's no-match
// flag is never cleared and the success turns into the no-match error.
TEST_F(TraversalTest, NothingProcessedIsNoMatch) {
  write("quaydeck.yaml");
  app_.Selectors = {"a=b", "c=d"};
  auto st = app_.VisitDesiredStates("", recorder(false));
  ASSERT_FALSE(st);
  EXPECT_NE(errors::errorAs<app::NoMatchingQuaydeckError>(st.error()), nullptr);
  EXPECT_EQ(st.error().message(),
            "err: no releases found that matches specified selector(a=b, c=d) and "
            "environment(default), in any quaydeck");
}

// Loading fails on the environment, which `visitOne` turns into success without calling converge.
// As no other file matched, the caller sees no match for `prod`, not a load error.
TEST_F(TraversalTest, UndeclaredEnvironmentSkipsTheFile) {
  write("quaydeck.yaml");
  app_.Env = "prod";
  auto st = app_.VisitDesiredStates("", recorder(true));
  ASSERT_FALSE(st);
  EXPECT_TRUE(visits_.empty());
  EXPECT_EQ(errors::errorAs<app::NoMatchingQuaydeckError>(st.error())->env, "prod");
}

// Both errors of the first file are printed, but only the first one is returned. `2.yaml` is never
// reached, hence one visit, and the working directory is restored although the visit failed.
TEST_F(TraversalTest, FirstFailingFileStopsTheRunAndRestoresTheDirectory) {
  write("states/1.yaml");
  write("states/2.yaml");
  ::testing::internal::CaptureStdout();
  auto st = app_.VisitDesiredStates("states",
                                    recorder(false, {errors::New("boom"), errors::New("bang")}));
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "boom");
  EXPECT_EQ(out, "err: boom\nerr: bang\n");
  EXPECT_EQ(visits_.size(), 1u);
  EXPECT_EQ(cwd(), root_);
}

TEST_F(TraversalTest, WithinReportsDirectoryFailures) {
  struct Case {
    std::string dir;
    bool getwdFails, chdirFails;
    std::string want;  // "" for success
  };
  // The empty path given to `failOn` below makes the call fail whatever its argument. The first
  // row sets both failures and still expects success, which proves that `.` calls neither getwd
  // nor chdir.
  const std::vector<Case> cases = {
      {".", true, true, ""},  // "." never touches the working directory
      {"sub", true, false, "failed getting current working direcotyr: getcwd: gone"},
      {"sub", false, true, "failed changing working directory to \"/prev/sub\": chdir: denied"},
  };
  for (const auto& c : cases) {
    auto files = std::make_shared<host::MemoryFileSystem>();
    files->addDir("/prev/sub");
    ASSERT_TRUE(files->chdir("/prev"));
    if (c.getwdFails) files->failOn("getwd", "", errors::New("getcwd: gone"));
    if (c.chdirFails) files->failOn("chdir", "", errors::New("chdir: denied"));
    app::App a;
    a.host.files = files;
    bool ran = false;
    auto st = a.within(c.dir, [&]() -> errors::Status {
      ran = true;
      return {};
    });
    EXPECT_EQ(st ? "" : st.error().message(), c.want) << c.dir;
    // The callback may run only if the directory change worked; otherwise it would act on files
    // relative to the wrong directory.
    EXPECT_EQ(ran, c.want.empty()) << c.dir;
  }
}

// First the callback's own error comes back and the directory is restored. Then the way back fails
// too, and that error replaces `inner`, since the caller is now left in an unexpected directory.
TEST_F(TraversalTest, WithinRestoresAfterAnError) {
  auto files = std::make_shared<host::MemoryFileSystem>();
  files->addDir("/prev/x");
  ASSERT_TRUE(files->chdir("/prev"));
  app::App a;
  a.host.files = files;
  std::string inside;
  auto st = a.within("x", [&] {
    inside = *files->getwd();
    return errors::Status(errors::fail("inner"));
  });
  EXPECT_EQ(st.error().message(), "inner");
  EXPECT_EQ(inside, "/prev/x");
  EXPECT_EQ(*files->getwd(), "/prev");
  // Only a change to `/prev` fails, so entering `/prev/x` still works and the failure hits the
  // return step alone.
  files->failOn("chdir", "/prev", errors::New("chdir /prev: gone"));
  st = a.within("x", [] { return errors::Status(errors::fail("inner")); });
  EXPECT_EQ(st.error().message(),
            "failed chaging working directory back to \"/prev\": chdir /prev: gone");
}

TEST_F(TraversalTest, FindDesiredStateFilesThroughTheHost) {
  struct Case {
    std::set<std::string> files, dirs;
    std::string specified;
    std::vector<std::string> want;
    std::string error;
  };
  // Each directory is filled with b.yaml, a.yaml and notes.txt, so the expected lists also check
  // sorting and the filter on the extension. With nothing specified, `quaydeck.yaml` or
  // `quaydeck.d` is looked up, other YAML files beside it are ignored, and having both is an
  // error.
  const std::vector<Case> cases = {
      {{"x.yaml"}, {}, "x.yaml", {"x.yaml"}, ""},
      {{}, {"d"}, "d", {"d/a.yaml", "d/b.yaml"}, ""},
      {{}, {}, "nope", {}, "specified state file nope is not found"},
      {{"quaydeck.yaml", "charts.yaml"}, {}, "", {"quaydeck.yaml"}, ""},
      {{}, {"quaydeck.d"}, "", {"quaydeck.d/a.yaml", "quaydeck.d/b.yaml"}, ""},
      {{"quaydeck.yaml"},
       {"quaydeck.d"},
       "",
       {},
       "configuration conlict error: you can have either quaydeck.yaml or quaydeck.d, but not "
       "both"},
  };
  for (const auto& c : cases) {
    auto files = std::make_shared<host::MemoryFileSystem>();
    for (const auto& f : c.files) files->addFile(f, "");
    for (const auto& d : c.dirs)
      for (const char* name : {"b.yaml", "a.yaml", "notes.txt"}) files->addFile(d + "/" + name, "");
    app::App a;
    a.host.files = files;
    auto got = a.findDesiredStateFiles(c.specified);
    if (!c.error.empty()) {
      ASSERT_FALSE(got) << c.specified;
      EXPECT_EQ(got.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.want) << c.specified;
  }
}

// Without selectors the two `web` releases clash, so converge must not run. With `tier=a` one
// `web` and `db` remain, which is valid: names are counted after the selection, not before.
TEST_F(TraversalTest, FilteredVisitChecksNamesAfterSelecting) {
  write("quaydeck.yaml",
        "releases:\n- {name: web, labels: {tier: a}}\n- {name: web, labels: {tier: b}}\n"
        "- {name: db, labels: {tier: a}}\n");
  std::vector<std::vector<std::string>> seen;
  auto converge = [&](model::HelmState& st, const app::OpenHelmFn&) {
    std::vector<std::string> names;
    for (const auto& r : st.Releases) names.push_back(r.Name);
    seen.push_back(names);
    return errors::Errors{};
  };
  ::testing::internal::CaptureStdout();
  auto dup = app_.VisitDesiredStatesWithReleasesFiltered("", converge);
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(),
            "duplicate release \"web\" found: there were 2 releases named \"web\" matching "
            "specified selector");
  EXPECT_TRUE(seen.empty());

  app_.Selectors = {"tier=a"};
  EXPECT_TRUE(app_.VisitDesiredStatesWithReleasesFiltered("", converge));
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"web", "db"}}));

  app_.Selectors = {"tier=none"};  // converge still runs, with nothing: no match
  auto none = app_.VisitDesiredStatesWithReleasesFiltered("", converge);
  ASSERT_FALSE(none);
  EXPECT_NE(errors::errorAs<app::NoMatchingQuaydeckError>(none.error()), nullptr);
  // Two entries: one from the `tier=a` visit and an empty one from `tier=none`. Converge ran, but
  // without releases the visit does not count as a match.
  EXPECT_EQ(seen.size(), 2u);
}

// A release error is printed with the release and file names in front, while the returned error
// keeps only its own message. The percent sign must come out unchanged, and an empty list means
// success.
TEST(CleanTest, PrintsEveryErrorAndReturnsTheFirst) {
  model::HelmState st;
  st.FilePath = "quaydeck.yaml";
  model::ReleaseSpec r;
  r.Name = "web";
  ::testing::internal::CaptureStdout();
  auto got = app::clean(
      st, {state::NewReleaseError(r, errors::New("exit status 1")), errors::New("plain 100%")});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "err: release \"web\" in \"quaydeck.yaml\" failed: exit status 1\nerr: plain 100%\n");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "exit status 1");
  EXPECT_TRUE(app::clean(st, {}));
}

// The call counts add up as 2 for `a` (one add, one update), 0 for its repeat, then 3 for `b` (two
// adds, one update), which makes 5. `b` adds `one` again although it is already known, because a
// single new repository syncs the state's whole list.
TEST(ContextTest, SyncReposOncePerRun) {
  auto repo = [](std::string n) {
    model::RepositorySpec r;
    r.Name = n;
    r.URL = "https://" + n;
    return r;
  };
  model::HelmState a, b;
  a.Repositories = {repo("one")};
  b.Repositories = {repo("one"), repo("two")};
  app::Context ctx;
  RecordingHelm helm;
  EXPECT_TRUE(ctx.SyncReposOnce(a, helm).empty());
  EXPECT_TRUE(ctx.SyncReposOnce(a, helm).empty());  // nothing new: no Helm runs
  EXPECT_EQ(helm.calls().size(), 2u);               // add one, update
  EXPECT_TRUE(ctx.SyncReposOnce(b, helm).empty());  // one new: all of b again
  auto calls = helm.calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[2][2], "one");
  EXPECT_EQ(calls[3][2], "two");
  // A state without repositories must not even trigger an update.
  EXPECT_TRUE(ctx.SyncReposOnce(model::HelmState{}, helm).empty());
  EXPECT_EQ(helm.calls().size(), 5u);
}

}  // namespace
