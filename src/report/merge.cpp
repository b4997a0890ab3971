/*
 * Combines JSON run reports into one document and one summary table. parse checks the shape of
 * each text and lifts out the fields needed later, and checkTogether decides whether the set can
 * be one run. mergeReports then sorts the reports, joins their releases and runs, and works out
 * the common start, duration and exit code, while summaryOf replays the releases through a
 * RunReport to print the table. The order matters: the later steps read lists and slice numbers
 * without testing them, relying on the earlier checks.
 */
#include "report/merge.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>

#include "funcs/json.h"
#include "report/run_report.h"
#include "value/value.h"

namespace report {

namespace {

using value::Value;

// One report after parse. file points into the caller's vector, which must outlive this. index and
// count are set together or not at all, so testing index is enough before reading count.
struct Parsed {
  const ReportFile* file = nullptr;
  Value doc;
  std::string command;
  std::optional<int> index, count;
  std::string selection;
  std::time_t start = 0;
  double seconds = 0;
  int exitCode = 0;
};

// The pointer leads into m and holds as long as m is left alone. Null stands for a missing key as
// well as for a value that is not a plain map.
const Value* field(const Value& m, const char* key) {
  if (!m.isAnyMapKind() || m.kind() != value::Kind::Map) return nullptr;
  auto it = m.map().find(key);
  return it == m.map().end() ? nullptr : &it->second;
}

// A missing key, a value of another type and an empty text all read as empty, so callers test for
// a required text with empty().
std::string textOf(const Value& m, const char* key) {
  const Value* v = field(m, key);
  return v && v->isString() ? v->asString() : std::string();
}

std::optional<double> numberOf(const Value& m, const char* key) {
  const Value* v = field(m, key);
  if (!v || !v->isNumber()) return std::nullopt;
  // A number may have been decoded as an integer or as a float; both are widened so that callers
  // compare one type.
  return v->kind() == value::Kind::Float ? v->asFloat() : static_cast<double>(v->asInt());
}

std::optional<std::time_t> rfc3339(const std::string& s) {
  std::tm tm{};
  char z = 0;
  // All seven conversions must succeed and the character after the seconds must be Z, so
  // "10:00:00+02:00" and "10:00:00.5Z" are both refused.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &z) != 7 ||
      z != 'Z')
    return std::nullopt;
  // tm counts years from 1900 and months from 0: 2027-01 becomes 127 and 0.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
  return timegm(&tm);
}

std::string rfc3339(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

errors::Result<Parsed> parse(const ReportFile& f) {
  auto notReport = [&](const std::string& why) {
    return errors::fail(errors::Errorf("{}: not a run report: {}", f.name, why));
  };
  auto decoded = funcs::fromJson(f.text);
  if (decoded.error) return notReport(*decoded.error);
  Parsed p;
  p.file = &f;
  p.doc = decoded.value;
  if (p.doc.kind() != value::Kind::Map) return notReport("not a JSON object");
  // A missing or non-numeric version is an empty optional, which never equals 1.0, so it is
  // refused together with other versions.
  if (numberOf(p.doc, "version") != 1.0) return notReport("no \"version\" 1");
  p.command = textOf(p.doc, "command");
  if (p.command.empty()) return notReport("no \"command\"");
  const Value* releases = field(p.doc, "releases");
  if (!releases || !releases->isList()) return notReport("no \"releases\" list");
  // Names are checked for the whole list here, so the merge can use them in its keys and messages
  // without testing again.
  for (const auto& r : releases->list())
    if (r.kind() != value::Kind::Map || textOf(r, "name").empty())
      return notReport("a release without a name");
  const Value* runs = field(p.doc, "helmRuns");
  // The list may be left out, but if it is there it must be a list, because mergeReports walks it
  // without asking.
  if (runs && !runs->isList()) return notReport("\"helmRuns\" is not a list");
  auto start = rfc3339(textOf(p.doc, "startTime"));
  if (!start) return notReport("no \"startTime\"");
  p.start = *start;
  // A report without a duration or an exit code counts as zero seconds and success.
  p.seconds = numberOf(p.doc, "durationSeconds").value_or(0);
  p.exitCode = static_cast<int>(numberOf(p.doc, "exitCode").value_or(0));
  if (const Value* sh = field(p.doc, "shard")) {
    auto index = numberOf(*sh, "index"), count = numberOf(*sh, "count");
    // Slices count from 1, so 0/3 and 4/3 are both refused. This also makes count at least 1.
    if (!index || !count || *index < 1 || *index > *count) return notReport("a broken \"shard\"");
    p.index = static_cast<int>(*index);
    p.count = static_cast<int>(*count);
    p.selection = textOf(*sh, "selection");
  }
  return p;
}

// Needs a report with a slice: index and count are dereferenced unchecked.
std::string sliceName(const Parsed& p) { return fmt::format("{}/{}", *p.index, *p.count); }

// Checks that the reports can be one: the same command, slices of one plan,
// each slice once and none missing.
errors::Status checkTogether(const std::vector<Parsed>& all) {
  // Comparing each report with the first is enough, since these are all tests of equality.
  const Parsed& first = all.front();
  for (const auto& p : all) {
    if (p.command != first.command)
      return errors::fail(errors::Errorf(
          "cannot merge reports of different commands: {} is of \"{}\", {} of \"{}\"",
          first.file->name, first.command, p.file->name, p.command));
    if (p.index.has_value() != first.index.has_value()) {
      // The two are sorted by kind, so the message names the slice first whichever order the files
      // came in.
      const Parsed& sliced = p.index ? p : first;
      const Parsed& whole = p.index ? first : p;
      return errors::fail(
          errors::Errorf("cannot merge a slice with a whole run: {} is of slice {}, {} of no slice",
                         sliced.file->name, sliceName(sliced), whole.file->name));
    }
    if (!p.index) continue;
    if (*p.count != *first.count)
      return errors::fail(
          errors::Errorf("cannot merge slices of different cuts: {} is of slice {}, {} of slice {}",
                         first.file->name, sliceName(first), p.file->name, sliceName(p)));
    if (p.selection != first.selection)
      return errors::fail(errors::Errorf(
          "cannot merge slices of different state inputs: {} and {} were cut from different "
          "selections (the environment, state files, selectors, releases, charts or versions "
          "differ)",
          first.file->name, p.file->name));
  }
  // Whole runs have no slices to count; releases they share are found later by mergeReports.
  if (!first.index) return {};
  std::map<int, const Parsed*> seen;
  for (const auto& p : all) {
    auto [it, fresh] = seen.emplace(*p.index, &p);
    if (!fresh)
      return errors::fail(errors::Errorf("slice {} is given twice: {} and {}", sliceName(p),
                                         it->second->file->name, p.file->name));
  }
  std::vector<std::string> missing;
  // Counts are known to be equal by now, so the first one serves for all. With slice 2/4 alone,
  // seen holds 2 and the missing ones are 1/4, 3/4 and 4/4.
  for (int k = 1; k <= *first.count; ++k)
    if (!seen.contains(k)) missing.push_back(fmt::format("{}/{}", k, *first.count));
  if (!missing.empty())
    return errors::fail(errors::Errorf(
        "cannot merge: the report{} of slice{} {} {} missing (a merged report holds every slice)",
        missing.size() == 1 ? "" : "s", missing.size() == 1 ? "" : "s", fmt::join(missing, ", "),
        missing.size() == 1 ? "is" : "are"));
  return {};
}

// The summary of the merged releases, as a run shows its own.
std::string summaryOf(const std::vector<Parsed>& all, std::time_t start, double seconds,
                      int exitCode, bool color) {
  // A fixed clock set to the merged start makes the table depend on the reports alone, not on when
  // the merge runs.
  auto clock = std::make_shared<host::FixedClock>(std::chrono::system_clock::from_time_t(start));
  RunReport rep(clock);
  rep.configure({.summary = true, .color = color});
  const auto begin = clock->steady();
  for (const auto& p : all)
    for (const auto& r : field(p.doc, "releases")->list()) {
      ReleaseRow row;
      row.name = textOf(r, "name");
      row.ns = textOf(r, "namespace");
      row.chart = textOf(r, "chart");
      row.version = textOf(r, "version");
      const std::string action = textOf(r, "action");
      row.failed = textOf(r, "result") == "failed";
      // "skipped" and "failed" are not copied as actions: a failure is carried by row.failed, and
      // a skipped row gets no start or end below.
      if (action != "skipped" && action != "failed") row.action = action;
      row.error = textOf(r, "error");
      const double took = numberOf(r, "durationSeconds").value_or(0);
      if (action != "skipped") {
        // Each release is placed at the same beginning, because its length is what the report
        // recorded: 1.5 seconds gives an end 1.5 seconds after begin.
        row.start = begin;
        row.end = begin +
                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(took));
      }
      rep.enterStateFile(textOf(r, "stateFile"));
      rep.selected(std::move(row));
    }
  // Moved on after the rows are in, so that the run as a whole appears to have lasted the merged
  // duration.
  clock->advance(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
  return rep.summary(exitCode);
}

}  // namespace

errors::Result<MergedReport> mergeReports(const std::vector<ReportFile>& files, bool color) {
  if (files.empty()) return errors::fail("no report to merge: name the report files of the slices");
  std::vector<Parsed> all;
  for (const auto& f : files) {
    auto p = parse(f);
    if (!p) return errors::fail(p.error());
    all.push_back(std::move(*p));
  }
  if (auto st = checkTogether(all); !st) return errors::fail(st.error());
  // Slice order; unsliced reports keep the order given.
  std::stable_sort(all.begin(), all.end(), [](const Parsed& a, const Parsed& b) {
    return a.index.value_or(0) < b.index.value_or(0);
  });

  auto releases = Value::NewList(), runs = Value::NewList();
  // The pointers lead into all, so the map is filled after the sort and all must not grow from
  // here on.
  std::map<std::string, const Parsed*> owner;  // release -> the report it came from
  std::time_t start = all.front().start;
  double end = 0;
  int exitCode = 0;
  std::string error;
  for (const auto& p : all) {
    for (const auto& r : field(p.doc, "releases")->list()) {
      const std::string file = textOf(r, "stateFile"), ns = textOf(r, "namespace"),
                        name = textOf(r, "name");
      // The line breaks keep the three parts apart: namespace "a" with name "bc" does not collide
      // with "ab" and "c". The same name in another namespace or state file is another release.
      auto [it, fresh] = owner.emplace(fmt::format("{}\n{}\n{}", file, ns, name), &p);
      if (!fresh)
        return errors::fail(errors::Errorf(
            "cannot merge overlapping reports: release \"{}\"{} of \"{}\" is in {} and in {}", name,
            ns.empty() ? "" : fmt::format(" in namespace \"{}\"", ns), file, it->second->file->name,
            p.file->name));
      releases.list().push_back(r);
    }
    if (const Value* rs = field(p.doc, "helmRuns"))
      for (const auto& run : rs->list()) runs.list().push_back(run);
    start = std::min(start, p.start);
    // end is an absolute time in seconds. Starts at :01, :05 and :03 lasting 2, 10 and 1 seconds
    // end at :03, :15 and :04, which gives 15 - 1 = 14 seconds; overlapping slices are not added
    // up.
    end = std::max(end, static_cast<double>(p.start) + p.seconds);
    // The reports are already in slice order, so codes 0, 3, 4 give 3.
    if (exitCode == 0) exitCode = p.exitCode;
    if (error.empty()) error = textOf(p.doc, "error");
  }
  // Differences of doubles as large as a Unix time carry a small remainder; rounding to
  // milliseconds drops it.
  const double seconds = std::round((end - static_cast<double>(start)) * 1000) / 1000;

  auto doc = Value::NewMap();
  auto& m = doc.map();
  m["version"] = Value::Int(1);
  m["command"] = Value::String(all.front().command);
  m["startTime"] = Value::String(rfc3339(start));
  m["durationSeconds"] = Value::Float(seconds);
  m["exitCode"] = Value::Int(exitCode);
  if (!error.empty()) m["error"] = Value::String(error);
  // No index is written, as the document stands for all slices. parse requires one beside a count,
  // so such a document is not accepted as input to another merge.
  if (all.front().count) {
    auto sh = Value::NewMap();
    sh.map()["count"] = Value::Int(*all.front().count);
    sh.map()["selection"] = Value::String(all.front().selection);
    sh.map()["merged"] = Value::Bool(true);
    m["shard"] = sh;
  }
  m["releases"] = releases;
  m["helmRuns"] = runs;
  auto text = funcs::toPrettyJson(doc);
  if (!text) return errors::fail(text.error());
  return MergedReport{*text + "\n", summaryOf(all, start, seconds, exitCode, color), exitCode};
}

}  // namespace report
