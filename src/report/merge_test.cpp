/*
 * Exercises mergeReports on texts built in memory, without reading files. slice writes a small
 * JSON report and parsed decodes the merged one so that single fields can be checked. The first
 * test merges three slices given out of order and then two whole runs; the second goes through a
 * table of inputs that must be refused and compares the exact messages. The file names in the
 * cases matter just for those messages.
 */
#include "report/merge.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "funcs/json.h"

namespace {

// A report of one slice: its command, slice, selection and releases.
std::string slice(const char* command, int k, int n, const char* selection,
                  const std::vector<std::string>& names, int exitCode = 0,
                  const char* start = "2027-01-05T10:00:00Z", double seconds = 2) {
  // Each release carries a Helm run of its own, apart from the one at the top level, so the tests
  // can see that the merge leaves nested runs where they are.
  std::string releases;
  for (const auto& r : names)
    releases += fmt::format(
        R"({}{{"action":"installed","chart":"stable/{}","durationSeconds":1.5,"error":"",)"
        R"("helmRuns":[{{"args":["helm","upgrade"],"durationSeconds":1.5,"exitStatus":0}}],)"
        R"("name":"{}","namespace":"ns","result":"ok","stateFile":"quaydeck.yaml","version":""}})",
        releases.empty() ? "" : ",", r, r);
  // A count of 0 makes a whole run without a slice. The text brings its own trailing comma, so
  // leaving it out still gives valid JSON.
  std::string shard =
      n ? fmt::format(R"("shard":{{"count":{},"index":{},"selection":"{}"}},)", n, k, selection)
        : "";
  return fmt::format(
      R"({{"command":"{}","durationSeconds":{},"exitCode":{},{}"helmRuns":[{{"args":["helm",)"
      R"("repo","add","s{}"],"durationSeconds":0.1,"exitStatus":0}}],"releases":[{}],)"
      R"("startTime":"{}","version":1}})",
      command, seconds, exitCode, shard, k, releases, start);
}

value::Value parsed(const std::string& json) { return funcs::fromJson(json).value; }

TEST(MergeReports, SlicesBecomeOneRunInSliceOrder) {
  // The slices come in the order 2, 1, 3. They run from :05 to :15, :01 to :03 and :03 to :04, so
  // the merged run spans :01 to :15. Slice 3 has no releases, yet its run, times and exit code
  // still take part.
  auto merged = report::mergeReports(
      {{"b.json", slice("sync", 2, 3, "s1", {"c"}, 3, "2027-01-05T10:00:05Z", 10)},
       {"a.json", slice("sync", 1, 3, "s1", {"a", "b"}, 0, "2027-01-05T10:00:01Z", 2)},
       {"c.json", slice("sync", 3, 3, "s1", {}, 4, "2027-01-05T10:00:03Z", 1)}},
      false);
  ASSERT_TRUE(merged) << merged.error().message();
  // Kept in a local because m refers into it.
  auto doc = parsed(merged->json);
  auto& m = doc.map();
  EXPECT_EQ(m["command"].asString(), "sync");
  EXPECT_EQ(m["startTime"].asString(), "2027-01-05T10:00:01Z");  // the earliest
  EXPECT_DOUBLE_EQ(m["durationSeconds"].asFloat(), 14);          // to the latest end
  EXPECT_EQ(merged->exitCode, 3);  // the first failing slice in slice order, not 4
  EXPECT_DOUBLE_EQ(m["exitCode"].asFloat(), 3);
  std::vector<std::string> names;
  for (const auto& r : m["releases"].list()) names.push_back(r.map().at("name").asString());
  // The order given would have been c, a, b.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  // One top-level run from each slice; those nested in the releases are not counted here.
  ASSERT_EQ(m["helmRuns"].list().size(), 3u);
  // slice numbers its repository argument after the slice, so the fourth argument shows that slice
  // 1's run comes first.
  EXPECT_EQ(m["helmRuns"].list()[0].map().at("args").list()[3].asString(), "s1");
  EXPECT_EQ(m["releases"].list()[0].map().at("helmRuns").list().size(), 1u);
  EXPECT_EQ(m["shard"].map().at("count").asFloat(), 3);
  EXPECT_NE(merged->summary.find("3 releases: 3 installed; 14.0s; exit code 3"), std::string::npos)
      << merged->summary;

  // Whole runs over disjoint selections merge too, in the order given.
  auto whole = report::mergeReports(
      {{"x", slice("diff", 0, 0, "", {"b"})}, {"y", slice("diff", 0, 0, "", {"a"})}}, false);
  ASSERT_TRUE(whole) << whole.error().message();
  // Neither report has a slice, so both sort alike and "b" from the first file stays ahead of "a".
  EXPECT_EQ(parsed(whole->json).map()["releases"].list()[0].map().at("name").asString(), "b");
  EXPECT_FALSE(parsed(whole->json).map().contains("shard"));
}

TEST(MergeReports, RefusesWhatIsNotOneRun) {
  // A case may break several rules, and its message shows which is tested first: the version 2
  // text also lacks "releases", but the version is checked earlier. In the overlap case "a" is
  // both a release and a file.
  struct Case {
    std::vector<report::ReportFile> files;
    std::string message;
  } cases[] = {
      {{}, "no report to merge: name the report files of the slices"},
      {{{"a", "{"}}, "a: not a run report: unexpected end of JSON input"},
      {{{"a", "[]"}}, "a: not a run report: not a JSON object"},
      {{{"a", R"({"version":1,"releases":[]})"}}, "a: not a run report: no \"command\""},
      {{{"a", R"({"version":2,"command":"sync"})"}}, "a: not a run report: no \"version\" 1"},
      {{{"a", slice("sync", 1, 2, "s", {"a"})}, {"b", slice("diff", 2, 2, "s", {"b"})}},
       "cannot merge reports of different commands: a is of \"sync\", b of \"diff\""},
      {{{"a", slice("sync", 1, 2, "s", {"a"})}, {"b", slice("sync", 1, 2, "s", {"b"})}},
       "slice 1/2 is given twice: a and b"},
      {{{"a", slice("sync", 1, 2, "s", {"a"})}, {"b", slice("sync", 2, 2, "s", {"a"})}},
       "cannot merge overlapping reports: release \"a\" in namespace \"ns\" of "
       "\"quaydeck.yaml\" is in a and in b"},
      {{{"a", slice("sync", 1, 2, "s", {"a"})}, {"b", slice("sync", 2, 2, "t", {"b"})}},
       "cannot merge slices of different state inputs: a and b were cut from different "
       "selections (the environment, state files, selectors, releases, charts or versions "
       "differ)"},
      {{{"a", slice("sync", 1, 2, "s", {"a"})}, {"b", slice("sync", 2, 3, "s", {"b"})}},
       "cannot merge slices of different cuts: a is of slice 1/2, b of slice 2/3"},
      {{{"a", slice("sync", 0, 0, "", {"a"})}, {"b", slice("sync", 2, 2, "s", {"b"})}},
       "cannot merge a slice with a whole run: b is of slice 2/2, a of no slice"},
      {{{"a", slice("sync", 2, 4, "s", {"a"})}},
       "cannot merge: the reports of slices 1/4, 3/4, 4/4 are missing (a merged report holds every "
       "slice)"},
  };
  for (const auto& c : cases) {
    auto merged = report::mergeReports(c.files, false);
    // Ends the test at the first input that is accepted, since the next line needs an error to
    // read.
    ASSERT_FALSE(merged) << c.message;
    EXPECT_EQ(merged.error().message(), c.message);
  }
}

}  // namespace
