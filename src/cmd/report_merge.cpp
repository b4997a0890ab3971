// report merge: one report from the --report files of the slices of a
// sharded run, as if one run had done all of it.
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>

#include "cli/exit_error.h"
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "fs/file.h"
#include "helmexec/logger.h"
#include "report/merge.h"
#include "report/run_report.h"

namespace cmd {

namespace {

errors::Status failed(const std::string& message) {
  return errors::fail(cli::NewExitError(message, 1));
}

errors::Status reportAction(cli::Context& c) {
  const auto& args = c.Args();
  if (args.empty() || args[0] != "merge")
    return failed(args.empty() ? "report: say what to do: report merge FILE..."
                               : fmt::format("report: unknown action \"{}\": use merge", args[0]));
  // The options may follow "merge" too (report merge --summary a.json b.json),
  // up to the first file or "--".
  std::string output = c.String("output");
  bool wantSummary = c.GlobalBool("summary"), noSummary = c.GlobalBool("no-summary");
  size_t first = 1;
  for (; first < args.size() && args[first].starts_with("--"); ++first) {
    const std::string& a = args[first];
    if (a == "--") {
      ++first;
      break;
    }
    if (a == "--summary") {
      wantSummary = true;
    } else if (a == "--no-summary") {
      noSummary = true;
    } else if (a.starts_with("--output=")) {
      output = a.substr(9);
    } else if (a == "--output" && first + 1 < args.size()) {
      output = args[++first];
    } else {
      return failed(fmt::format("report merge: unknown option {}", a));
    }
  }
  std::vector<report::ReportFile> files;
  for (size_t i = first; i < args.size(); ++i) {
    auto text = fs::readFile(args[i]);
    if (!text)
      return failed(fmt::format("cannot read report {}: {}", args[i], text.error().message()));
    files.push_back({args[i], std::move(*text)});
  }
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  auto merged = report::mergeReports(files, colorOn(STDOUT_FILENO));
  if (!merged) return failed(merged.error().message());
  if (output.empty()) {
    helmexec::writeStdout(merged->json);
  } else if (auto st = report::writeFileAtomically(output, merged->json); !st) {
    return failed(fmt::format("cannot write {}: {}", output, st.error().message()));
  }
  const bool summary = !noSummary && (wantSummary || terminal);
  if (summary && !merged->summary.empty()) {
    // Beside a report on standard output, the table goes to standard error.
    if (output.empty()) {
      std::fputs(merged->summary.c_str(), stderr);
    } else {
      helmexec::writeStdout(merged->summary);
    }
  }
  return {};
}

}  // namespace

cli::Command reportCommand() {
  cli::Command cmd = command(
      "report", "merge the --report files of the slices of a sharded run into one report",
      {cli::CompleteFiles(cli::StringFlag(
          "output", "", "write the merged report to this file instead of standard output"))},
      reportAction);
  cmd.ArgsUsage = "merge FILE...";
  cmd.ArgWords = {"merge"};
  return cmd;
}

}  // namespace cmd
