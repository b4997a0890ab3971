// A manual page in roff (man macros) for an App: synopsis, commands with
// their options and the global options come from its tables; what only a
// manual says (description, environment, exit status, files) from ManPage.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/app.h"

namespace cli {

/// A section of tagged paragraphs: each item is (tag, text).
struct ManSection {
  std::string title;  // e.g. "EXIT STATUS"
  std::string intro;  // a paragraph before the items; may be empty
  std::vector<std::pair<std::string, std::string>> items;
};

struct ManPage {
  std::string summary;                   // the NAME line after the dash
  std::vector<std::string> description;  // paragraphs
  std::vector<ManSection> after;         // sections after GLOBAL OPTIONS, in order
};

/// Plain text as roff input (escapes; "\n" a line break), for pages of other sections.
std::string RoffText(std::string_view text);

/// The page, section 1. Texts are plain: the generator escapes them, and a
/// "\n" in a usage text is a line break.
std::string ManPageText(const App& app, const ManPage& page);

}  // namespace cli
