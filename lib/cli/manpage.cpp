/*
 * Renders an App's command and option tables, plus the hand-written parts of a ManPage, as one
 * roff string. ManPageText writes the sections in their fixed order, while commandItem and
 * flagItems supply the tagged paragraphs. Usage texts, tags and titles are escaped piece by piece
 * before being joined to raw macros and font changes; escaping a joined string would print those
 * macros' backslashes as text.
 */
#include "cli/manpage.h"

#include <fmt/format.h>

namespace cli {

// Plain text as roff input: backslashes and hyphens escaped, a line that
// would begin with a control character guarded, "\n" a line break and the
// tab after it (help's indentation) dropped.
std::string RoffText(std::string_view text) {
  // Example: "a", a newline, a tab and ".b-c" become the lines "a", ".br" and "\&.b\-c".
  std::string out;
  // Assumes the text opens an input line. Where a caller puts it mid-line, an added \& prints
  // nothing.
  bool lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      out += "\n.br\n";
      lineStart = true;
      while (i + 1 < text.size() && text[i + 1] == '\t') ++i;
      continue;
    }
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = false;
    switch (c) {
      case '\\':
        out += "\\e";
        break;
      case '-':
        out += "\\-";
        break;
      case '`':
        out += "\\(ga";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

std::string roff(std::string_view text) { return RoffText(text); }

std::string flagTag(const Flag& f) {
  const std::string placeholder = placeholderAndUsage(f).first;
  // With the placeholder FILE, the name "file" gives "\fB\-\-file\fR \fIFILE\fR". The short form
  // repeats the placeholder.
  auto form = [&](const std::string& dashes, const std::string& n) {
    std::string s = "\\fB" + roff(dashes + n) + "\\fR";
    if (!placeholder.empty()) s += " \\fI" + roff(placeholder) + "\\fR";
    return s;
  };
  std::string tag = form("--", f.name);
  if (!f.shortName.empty()) tag += ", " + form("-", f.shortName);
  return tag;
}

// .TP takes the next input line as the tag and what follows as the indented body, so a tag has to
// stay on one line.
std::string flagItems(const std::vector<Flag>& flags) {
  std::string out;
  for (const auto& f : flags)
    out += fmt::format(".TP\n{}\n{}\n", flagTag(f), roff(FlagHelpRow(f).second));
  return out;
}

std::string commandItem(const Command& c) {
  std::string tag = "\\fB" + roff(c.Name) + "\\fR";
  for (const auto& a : c.Aliases) tag += ", \\fB" + roff(a) + "\\fR";
  if (!c.ArgsUsage.empty()) tag += " \\fI" + roff(c.ArgsUsage) + "\\fR";
  std::string out = fmt::format(".TP\n{}\n{}\n", tag, roff(c.Usage));
  // .RS and .RE indent the options below their command; they must stay paired, or later commands
  // would nest ever deeper.
  out += ".RS\n" + flagItems(App::CommandFlags(c)) + ".RE\n";
  return out;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::string ManPageText(const App& app, const ManPage& page) {
  // No hyphenation: option and function names must stay whole.
  std::string out = fmt::format(".TH {} 1 \"\" \"{}\" \"User Commands\"\n.nh\n", upper(app.Name),
                                roff(app.Name + " " + app.Version));
  out += fmt::format(".SH NAME\n{} \\- {}\n", roff(app.Name), roff(page.summary));
  out += fmt::format(
      ".SH SYNOPSIS\n.B {}\n[\\fIglobal options\\fR] \\fIcommand\\fR [\\fIcommand options\\fR] "
      "[\\fIarguments\\fR ...]\n",
      roff(app.Name));
  out += ".SH DESCRIPTION\n";
  // .PP only separates paragraphs, so the first one directly follows its heading.
  for (size_t i = 0; i < page.description.size(); ++i)
    out += (i ? ".PP\n" : "") + roff(page.description[i]) + "\n";
  out += ".SH COMMANDS\n";
  for (const auto& c : app.AllCommands()) out += commandItem(c);
  out += ".SH GLOBAL OPTIONS\n" + flagItems(app.GlobalFlags());
  for (const auto& s : page.after) {
    out += ".SH " + roff(s.title) + "\n";
    // An empty intro is skipped because a blank input line would show as extra vertical space.
    if (!s.intro.empty()) out += roff(s.intro) + "\n";
    for (const auto& [tag, text] : s.items)
      out += fmt::format(".TP\n\\fB{}\\fR\n{}\n", roff(tag), roff(text));
  }
  return out;
}

}  // namespace cli
