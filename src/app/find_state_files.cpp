// Which state files a run works on: the --file value or the default names.
#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "fs/path.h"
#include "helmexec/logger.h"

namespace app {

namespace {
constexpr const char* kDefaultFile = "quaydeck.yaml";
constexpr const char* kDeprecatedFile = "charts.yaml";
constexpr const char* kDefaultDir = "quaydeck.d";
constexpr const char* kIssueAddress = "https://issues.quaydeck.example/2";

// A directory name is taken literally: its pattern characters must not make
// the directory's own files unmatchable or the pattern malformed.
std::string escapePattern(std::string_view path) {
  // With a backslash before each special character, "env[1]" becomes "env\[1]". The closing
  // bracket needs none, since it means nothing without an open one.
  std::string out;
  for (char c : path) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}
}  // namespace

errors::Result<std::vector<std::string>> App::findDesiredStateFiles(
    const std::string& specifiedPath) {
  std::string pattern;
  if (!specifiedPath.empty()) {
    // A file is returned as given, with no pattern involved, so special characters in its name do
    // not matter here.
    if (host.files->fileExists(specifiedPath)) return std::vector<std::string>{specifiedPath};
    if (!host.files->dirExists(specifiedPath))
      return errors::fail(fmt::format("specified state file {} is not found", specifiedPath));
    // Only the directory part is escaped; the star added here must keep its meaning.
    pattern = fs::join({escapePattern(specifiedPath), "*.yaml"});
  } else {
    std::string defaultFile;
    // The default name wins: when both files exist, the deprecated one is neither loaded nor
    // warned about.
    if (host.files->fileExists(kDefaultFile)) {
      defaultFile = kDefaultFile;
    } else if (host.files->fileExists(kDeprecatedFile)) {
      // This comes before the directory check, so the warning is also printed when the run then
      // fails because the directory exists too.
      helmexec::stdLog(*host.clock,
                       fmt::format("warn: {} is being loaded: {} is deprecated in favor of {}. See "
                                   "{} for more information",
                                   kDeprecatedFile, kDeprecatedFile, kDefaultFile, kIssueAddress));
      defaultFile = kDeprecatedFile;
    }
    if (!host.files->dirExists(kDefaultDir)) {
      if (!defaultFile.empty()) return std::vector<std::string>{defaultFile};
      return errors::fail(fmt::format(
          "no state file found. It must be named {}/*.yaml, {}, or {}, or otherwise specified "
          "with the --file flag",
          kDefaultDir, kDefaultFile, kDeprecatedFile));
    }
    // A default file and the default directory together are refused instead of ranked. The message
    // names whichever of the two file names was found.
    if (!defaultFile.empty())
      return errors::fail(
          fmt::format("configuration conlict error: you can have either {} or {}, but not both",
                      defaultFile, kDefaultDir));
    pattern = fs::join({kDefaultDir, "*.yaml"});
  }
  auto matches = host.files->glob(pattern);
  if (!matches) return errors::fail(matches.error());
  // The order is by character, not by number: "10.yaml" comes before "2.yaml", so numbered files
  // need leading zeros to sort as counted.
  std::sort(matches->begin(), matches->end());
  // The list lives inside the result object, so without the explicit move it would be copied.
  return std::move(*matches);
}

}  // namespace app
