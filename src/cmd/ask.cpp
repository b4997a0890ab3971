#include "cmd/ask.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cerrno>
#include <cstring>

#include "app/errors.h"
#include "funcs/unicode_text.h"
#include "helmexec/logger.h"
#include "helmexec/redact.h"

namespace cmd {

namespace {

// One line without its line feed; an error when the input ends before one.
errors::Result<std::string> readLine(std::FILE* in) {
  std::string line;
  for (;;) {
    int c = std::fgetc(in);
    if (c == '\n') return line;
    if (c != EOF) {
      line += static_cast<char>(c);
      continue;
    }
    if (std::ferror(in)) return errors::fail(std::strerror(errno));
    return errors::fail("EOF");
  }
}

// Go's strings.TrimSpace and strings.ToLower: a no-break space typed after
// "yes" still counts as blank.
std::string normalized(const std::string& s) {
  return funcs::mapRunes(funcs::trimSpace(s), funcs::toLower);
}

}  // namespace

errors::Result<bool> askForConfirmationOn(std::FILE* in, std::FILE* out,
                                          const std::string& question) {
  for (;;) {
    // Chart references may be URLs with credentials.
    std::fprintf(out, "%s [y/n]: ", helmexec::maskUrlPasswords(question).c_str());
    if (std::fflush(out) != 0 && out == stdout) helmexec::noteOutputWriteError(errno);
    auto line = readLine(in);
    if (!line) return errors::fail(line.error());
    std::string answer = normalized(*line);
    if (answer == "y" || answer == "yes") return true;
    if (answer == "n" || answer == "no") return false;
  }
}

std::string affectedReleasesQuestion(const std::vector<std::string>& lines, std::string_view verb,
                                     std::string_view what) {
  return fmt::format(
      "Affected releases are:\n{}\n\nDo you really want to {}?\n  Quaydeck will {} all your {}, "
      "as shown above.\n\n",
      fmt::join(lines, "\n"), verb, verb, what);
}

std::string affectedReleasesQuestion(const std::vector<model::ReleaseSpec>& releases,
                                     std::string_view verb) {
  std::vector<std::string> lines;
  for (const auto& r : releases) lines.push_back(fmt::format("  {} ({})", r.Name, r.Chart));
  return affectedReleasesQuestion(lines, verb, "releases");
}

errors::Result<bool> askForConfirmation(const std::string& question) {
  auto answer = askForConfirmationOn(stdin, stdout, question);
  if (answer) return *answer;
  return errors::fail(app::NewShownError(*host::systemClock(), answer.error().message()));
}

}  // namespace cmd
