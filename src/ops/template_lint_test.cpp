/*
 * Drives downloadCharts, TemplateReleases and LintReleases against an in-memory file system and an
 * executor that records calls instead of running Helm. A successful fetch leaves a Chart.yaml on
 * the same file system that the code under test then searches, so the chart directory it settles
 * on can be compared without a real archive. The tests set up releases, run an operation, and
 * compare the recorded calls, the errors and what is left in TMPDIR.
 */
#include "ops/template_lint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "fs/path.h"
#include "host/files/memory_file_system.h"
#include "load/recording_helm.h"
#include "plan/state_dir_test.h"
#include "plan/values.h"

namespace state {
namespace {

using testing::Call;
using testing::CapturedLog;

// A recording executor whose fetch unpacks a chart the way Helm does: into
// UNTARDIR/BASENAME with a Chart.yaml, on the test's file system.
class FetchingHelm : public testing::RecordingHelm {
 public:
  // `files` is inherited, while `mem` keeps the concrete type whose addFile run() needs; both
  // refer to one file system.
  explicit FetchingHelm(std::shared_ptr<host::MemoryFileSystem> m) : mem(std::move(m)) {
    files = mem;
  }
  std::shared_ptr<host::MemoryFileSystem> mem;
  std::function<void()> onFetch;  // runs before each fetch
  // Calls with another purpose go straight to the recorder. A fetch runs the hook first, then is
  // recorded, and a configured failure returns before any file is added, so a failed fetch unpacks
  // nothing.
  helmexec::Outcome run(const helmexec::Invocation& inv) override {
    if (inv.purpose != helmexec::Purpose::Fetch) return RecordingHelm::run(inv);
    if (onFetch) onFetch();
    helmexec::Outcome out = RecordingHelm::run(inv);
    if (!out.status) return out;
    const helmexec::Flags& args = inv.args;
    auto at = std::find(args.begin(), args.end(), "--untardir");
    // The second test covers a flag that comes last with no value, where reading the next element
    // would run past the end.
    if (at == args.end() || at + 1 == args.end()) return {"", errors::fail("no --untardir")};
    // args.at(1) is the chart reference: "stable/mysql" fetched into D gives D/mysql/Chart.yaml.
    // This is why the expected chart paths end in mysql/mysql.
    mem->addFile(*(at + 1) + "/" + fs::base(args.at(1)) + "/Chart.yaml", "name: x\n");
    return {};
  }
};

// An empty version means that the fetch carries no --version and that the download path has
// "latest" in its place.
ReleaseSpec rel(std::string name, std::string chart, std::string version = "") {
  ReleaseSpec r;
  r.Name = std::move(name);
  r.Chart = std::move(chart);
  r.Version = std::move(version);
  return r;
}

class ChartsTest : public testing::StateDirTest {
 protected:
  // Adding the file makes the directory exist as well, and that is what downloadOne tests before
  // it decides to fetch.
  void localChart(const std::string& rel) {
    files->addFile(base + "/" + rel + "/Chart.yaml", "name: app\n");
  }
  std::vector<std::string> leftInTmp() { return tmpNames(); }
  // The calls with the download directory (the only entry of TMPDIR while the
  // operation runs) written as DL.
  std::vector<Call> callsWithDownloadDir(const std::vector<Call>& calls) {
    std::vector<Call> out;
    for (Call c : calls) {
      for (auto& a : c)
        if (auto at = a.find(tmp + "/charts"); at == 0) {
          // The search starts behind the slash that follows tmp, so it finds the end of the
          // generated directory name. With tmp "/t", "/t/charts12/db" becomes "DL/db"; an argument
          // that is the directory itself becomes plain "DL".
          auto slash = a.find('/', tmp.size() + 1);
          a = "DL" + (slash == std::string::npos ? "" : a.substr(slash));
        }
      out.push_back(std::move(c));
    }
    return out;
  }

  // Initialized during construction, so the base class has to have set `files` in its constructor
  // and not in a later SetUp.
  FetchingHelm helm{files};
};

// db and db2 share chart and version but are fetched separately, because the release name is part
// of the directory. "gone" looks local yet does not exist below the base path, so it is fetched
// under the name as written; cleaning drops the "./" from its download path.
TEST_F(ChartsTest, DownloadChartsLocalInPlaceRepositoryFetchedPerReleaseDirectory) {
  localChart("charts/app");
  st.Releases = {rel("local", "./charts/app"), rel("db", "stable/mysql", "1.2.3"),
                 rel("db2", "stable/mysql", "1.2.3"), rel("edge", "stable/nginx"),
                 rel("gone", "./charts/missing")};
  std::string dl = tmp + "/dl";
  auto [paths, errs] = downloadCharts(st, helm, dl, 0);
  ASSERT_TRUE(errs.empty()) << errs[0].message();
  EXPECT_EQ(paths, (chartPathMap{{"local", base + "/charts/app"},
                                 {"db", dl + "/db/1.2.3/stable/mysql/mysql"},
                                 {"db2", dl + "/db2/1.2.3/stable/mysql/mysql"},
                                 {"edge", dl + "/edge/latest/stable/nginx/nginx"},
                                 {"gone", dl + "/gone/latest/charts/missing/missing"}}));
  auto calls = helm.calls();
  // Workers may finish in any order, so the calls are sorted. The db path comes before db2 because
  // "/" sorts before "2".
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<Call>{{"fetch", "./charts/missing", "--untar", "--untardir",
                                       dl + "/gone/latest/charts/missing"},
                                      {"fetch", "stable/mysql", "--version", "1.2.3", "--untar",
                                       "--untardir", dl + "/db/1.2.3/stable/mysql"},
                                      {"fetch", "stable/mysql", "--version", "1.2.3", "--untar",
                                       "--untardir", dl + "/db2/1.2.3/stable/mysql"},
                                      {"fetch", "stable/nginx", "--untar", "--untardir",
                                       dl + "/edge/latest/stable/nginx"}}));
}

// A failed fetch does not stop the others: all three are recorded. The chart of b does arrive, but
// its entry is dropped with the rest of the map.
TEST_F(ChartsTest, DownloadChartsReportsEveryFailureAndNoMap) {
  st.Releases = {rel("a", "stable/a"), rel("b", "stable/b"), rel("c", "stable/c")};
  helm.failing["fetch"] = {"stable/a", "stable/c"};
  auto [paths, errs] = downloadCharts(st, helm, tmp + "/dl", 2);
  EXPECT_TRUE(paths.empty());
  std::vector<std::string> msgs;
  for (const auto& e : errs) msgs.push_back(e.message());
  // Errors are appended in the order in which workers fail, which is not fixed.
  std::sort(msgs.begin(), msgs.end());
  EXPECT_EQ(msgs, (std::vector<std::string>{"stable/a failed", "stable/c failed"}));
  EXPECT_EQ(helm.calls().size(), 3u);
}

// Each release breaks out through a different field. For "ok" the path is
// dl/ok/latest/stable/../../../../b: three steps up cancel stable, latest and ok, the fourth
// leaves dl. The refusal comes before the executor is asked, hence no calls.
TEST_F(ChartsTest, DownloadChartsRefusesPathsOutsideTheDownloadDirectory) {
  st.Releases = {rel("../../../escape", "stable/a"), rel("ok", "stable/../../../../b")};
  auto [paths, errs] = downloadCharts(st, helm, tmp + "/dl", 0);
  ASSERT_EQ(errs.size(), 2u);
  EXPECT_NE(errs[0].message().find("outside the download directory"), std::string::npos);
  EXPECT_TRUE(helm.calls().empty());
}

TEST_F(ChartsTest, TemplateFetchesWithoutExtraArgsThenRendersInStateOrder) {
  localChart("charts/app");
  ReleaseSpec web = rel("web", "./charts/app");
  web.Namespace = "ns1";
  st.Releases = {web, rel("db", "stable/mysql", "1.0.0")};
  // While the fetch runs, the download directory is the one entry of TMPDIR,
  // readable by its owner only.
  helm.onFetch = [&] {
    auto names = leftInTmp();
    // A failing ASSERT returns from this lambda only; the fetch and the rest of the test still go
    // on.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("charts")) << names[0];
    // The mask leaves just the permission bits of the mode.
    EXPECT_EQ(files->stat(tmp + "/" + names[0])->mode & 0777, 0700u);
  };
  // "--debug" is expected on the template calls but not on the fetch, since the extra arguments
  // are set after the downloads.
  auto errs = TemplateReleases(st, helm, {}, {"--debug"}, 1);
  EXPECT_TRUE(errs.empty());
  EXPECT_EQ(
      callsWithDownloadDir(helm.calls()),
      (std::vector<Call>{
          {"fetch", "stable/mysql", "--version", "1.0.0", "--untar", "--untardir",
           "DL/db/1.0.0/stable/mysql"},
          {"template", base + "/charts/app", "--name", "web", "--namespace", "ns1", "--debug"},
          {"template", "DL/db/1.0.0/stable/mysql/mysql", "--name", "db", "--debug"}}));
  // The guard in runOnCharts removes the directory on return, so this has to be checked after the
  // call.
  EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

// Unlike the template call, the expected lint call has neither --name nor --namespace.
TEST_F(ChartsTest, LintTakesValuesFlagsOnlyAndNoExtraArgsWhenNoneGiven) {
  localChart("charts/app");
  files->addFile(base + "/extra.yaml", "a: 1\n");
  st.Releases = {rel("web", "./charts/app")};
  auto errs = LintReleases(st, helm, {base + "/extra.yaml"}, {}, 0);
  EXPECT_TRUE(errs.empty());
  EXPECT_EQ(helm.calls(),
            (std::vector<Call>{{"lint", base + "/charts/app", "--values", base + "/extra.yaml"}}));
}

// web needs no download and could be rendered, but download errors end the operation before the
// render loop. The directory must go on this early return too.
TEST_F(ChartsTest, FetchFailureRendersNothingAndRemovesTheDownloadDirectory) {
  localChart("charts/app");
  st.Releases = {rel("web", "./charts/app"), rel("db", "stable/mysql")};
  helm.failing["fetch"] = {"stable/mysql"};
  auto errs = TemplateReleases(st, helm, {}, {"--debug"}, 0);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].message(), "stable/mysql failed");
  ASSERT_EQ(helm.calls().size(), 1u);
  EXPECT_EQ(helm.calls()[0][0], "fetch");
  EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

// Once an error is collected no release is rendered any more, but the flags
// of the later releases are still built (their secrets decrypted).
TEST_F(ChartsTest, AfterTheFirstErrorFlagsAreStillBuiltButNothingRuns) {
  localChart("charts/app");
  files->addFile(base + "/secrets.yaml", "s: 1\n");
  struct Case {
    std::string name;
    std::vector<std::string> additionalValues;
    bool failFirstRun;
    size_t wantErrors;
    std::vector<std::string> wantOps;
  };
  // In the first case a fails to render, and b is planned but not run: one error, then the
  // decryption. In the second, the missing file fails the plan of both releases, which makes two
  // errors; b still decrypts because planRelease builds the release's own values before it looks
  // at the additional files.
  const std::vector<Case> cases = {
      {"first template fails", {}, true, 1, {"template", "secrets"}},
      {"missing values file", {"no-such.yaml"}, false, 2, {"secrets"}},
  };
  for (const auto& c : cases) {
    FetchingHelm h{files};
    // Both releases use this chart, so rendering b as well would raise the error count to 2.
    if (c.failFirstRun) h.failing["template"] = {base + "/charts/app"};
    ReleaseSpec a = rel("a", "./charts/app"), b = rel("b", "./charts/app");
    b.Secrets = {"secrets.yaml"};
    st.Releases = {a, b};
    auto errs = TemplateReleases(st, h, c.additionalValues, {}, 0);
    EXPECT_EQ(errs.size(), c.wantErrors) << c.name;
    std::vector<std::string> ops;
    for (const auto& call : h.calls()) ops.push_back(call[0]);
    EXPECT_EQ(ops, c.wantOps) << c.name;
    EXPECT_TRUE(Clean(st).empty());
  }
  // The missing file's error is the file system's own not-found error.
  st.Releases = {rel("a", "./charts/app")};
  auto errs = LintReleases(st, helm, {"no-such.yaml"}, {}, 0);
  ASSERT_EQ(errs.size(), 1u);
  // The path is absolute because appendValuesFiles resolves the name before the stat, and binding
  // the error to its release leaves the message unchanged.
  EXPECT_EQ(errs[0].message(),
            "stat " + *files->abs("no-such.yaml") + ": no such file or directory");
  EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

// The download directory is still created when there are no releases, so its removal matters here
// too.
TEST_F(ChartsTest, NoReleasesRunsNothing) {
  EXPECT_TRUE(TemplateReleases(st, helm, {}, {"--debug"}, 0).empty());
  EXPECT_TRUE(LintReleases(st, helm, {}, {}, 0).empty());
  EXPECT_EQ(helm.calls(), std::vector<Call>{});
  EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

TEST_F(ChartsTest, DownloadDirectoryThatCannotBeCreatedIsTheOnlyError) {
  // Without TMPDIR the temporary directory cannot be made, and runOnCharts returns before it
  // downloads or plans anything.
  ASSERT_TRUE(files->removeAll(tmp));
  st.Releases = {rel("a", "stable/a")};
  auto errs = TemplateReleases(st, helm, {}, {}, 0);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].message(), "mkdir " + tmp + "/charts*: no such file or directory");
  EXPECT_TRUE(helm.calls().empty());
}

}  // namespace
}  // namespace state
