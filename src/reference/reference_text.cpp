// The reference as a manual page and as Markdown, from the same pieces.
#include <fmt/format.h>

#include "cli/manpage.h"
#include "reference/state_reference.h"

namespace reference {

namespace {

using cli::RoffText;

constexpr std::string_view kSummary = "the state file: releases, environments, repositories";

// Each element is one paragraph, used by both writers: the manual page puts .PP between them,
// Markdown a blank line after each. Within an element the literals join into one text, so a comma
// added at a line end would start a new paragraph.
const char* const kDescription[] = {
    "A state file is YAML that is first rendered as a Go template. Without --file, quaydeck "
    "reads quaydeck.yaml in the working directory, else every quaydeck.d/*.yaml in name order. "
    "Relative paths in a state file are taken from its own directory.",
    "Every key is optional. A key that no record has is an error that names its line; keys "
    "are case-sensitive. An optional key tells absent from false or 0: an absent release key "
    "takes the helmDefaults value.",
};

const char* const kFunctionIntro =
    "Call a function as {{ name ARG ARG }}, or as the end of a pipeline, {{ ARG | name ARG }}, "
    "whose value becomes the last argument. An argument is converted to the kind shown "
    "(any takes every value; a trailing ... takes any number); a wrong count fails with "
    "\"wrong number of args for NAME: want N got M\".";

// Cells go in as given, so callers pass them through md or code first; a bare | would open another
// column. {"key", "type"} gives "| key | type |" and a newline. An empty cell still gets its bar,
// which keeps the columns in line.
std::string tableRow(std::initializer_list<std::string_view> cells) {
  std::string out = "|";
  for (std::string_view c : cells) out += fmt::format(" {} |", c);
  return out + "\n";
}

// Text for a Markdown table cell or paragraph: what Markdown would read as markup escaped.
std::string md(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The backslash goes in front and the character itself is still added below. < becomes an
    // entity instead, so that it cannot open an HTML tag: "<<: *name" comes out as "&lt;&lt;:
    // \*name".
    if (c == '|' || c == '*' || c == '_' || c == '`' || c == '[' || c == ']') out += '\\';
    if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

// Markdown shows a code span literally, so the text must not go through md first, or the added
// backslashes would be seen. A backtick in the text would end the span early.
std::string code(std::string_view text) { return fmt::format("`{}`", text); }

}  // namespace

// Requests and font changes stand in the format strings, while texts from the tables go through
// RoffText one by one. Keep the two apart when adding a line: escaping a finished line would also
// escape its markup.
std::string StateFileManPage(std::string_view version) {
  // The empty third field of .TH is the date, so the page depends on the version and the tables
  // but not on the day it is made. .nh and .ad l stop hyphenation and stretched lines, which would
  // garble key names and flags.
  std::string out = fmt::format(
      ".TH QUAYDECK 5 \"\" \"{}\" \"File Formats\"\n.nh\n.ad l\n.SH NAME\nquaydeck \\- {}\n",
      RoffText(fmt::format("quaydeck {}", version)), RoffText(kSummary));
  out += ".SH SYNOPSIS\n.B quaydeck.yaml\n.br\n.B quaydeck.d/*.yaml\n.SH DESCRIPTION\n";
  bool first = true;
  for (const char* p : kDescription) {
    out += (first ? "" : ".PP\n") + RoffText(p) + "\n";
    first = false;
  }
  out += ".SH KEYS\n";
  for (const RecordSection& s : recordSections()) {
    // substr(6) cuts the "state." prefix: "state.HelmSpec" becomes "HelmSpec". A record name
    // shorter than six characters would throw std::out_of_range.
    out += fmt::format(".SS {} ({})\n{}\n", RoffText(s.title), RoffText(s.record.substr(6)),
                       RoffText(s.intro));
    for (const KeyRow& r : s.rows) {
      // .TP takes the next line as the hanging tag and what follows as the indented body, so the
      // newline before the meaning is needed. The template name, if there is one, joins the end of
      // that body.
      out += fmt::format(".TP\n\\fB{}\\fR \\(em \\fI{}\\fR, default {}\n{}", RoffText(r.key),
                         RoffText(r.type), RoffText(r.defaultText), RoffText(r.meaning));
      if (!r.templateName.empty()) out += fmt::format(" ({})", RoffText(r.templateName));
      out += "\n";
    }
  }
  out += ".SH TEMPLATE DATA\n";
  for (const DataPlace& d : templateData())
    out += fmt::format(".TP\n\\fB{}\\fR\n{}\n", RoffText(d.place), RoffText(d.data));
  out += ".SH FUNCTIONS\n" + RoffText(kFunctionIntro) + "\n";
  for (const FuncGroup& g : functionGroups()) {
    // .PD 0 removes the space between entries to keep the list dense. It lasts until the plain .PD
    // after the loop, without which the following sections would be set tight too.
    out += fmt::format(".SS {}\n.PD 0\n", RoffText(g.title));
    for (const FuncRow& f : g.funcs) {
      // A function with a meaning hangs it below; the rest are one line each.
      std::string line = fmt::format("\\fB{}\\fR", RoffText(f.name));
      if (!f.args.empty()) line += fmt::format(" \\fI{}\\fR", RoffText(f.args));
      if (f.meaning.empty())
        out += line + "\n.br\n";
      else
        out += fmt::format(".TP\n{}\n{}\n.PP\n", line, RoffText(f.meaning));
    }
    out += ".PD\n";
  }
  out += ".SH SEE ALSO\nquaydeck(1), helm(1)\n";
  return out;
}

// Walks the same sections, places and groups in the same order as the manual page, so a change in
// the data reaches both. Blank lines end each paragraph, table and list; without them Markdown
// would run the next block into the one before.
std::string StateFileMarkdown() {
  std::string out = "## State-file reference\n\n";
  for (const char* p : kDescription) out += md(p) + "\n\n";
  for (const RecordSection& s : recordSections()) {
    out += fmt::format("### {} ({})\n\n{}\n\n", md(s.title), md(s.record.substr(6)), md(s.intro));
    // One row with a template name is enough to give the whole table a fifth column. Header,
    // separator and rows must all follow this flag, since a separator with another column count
    // stops Markdown from seeing a table.
    const bool names = std::any_of(s.rows.begin(), s.rows.end(),
                                   [](const KeyRow& r) { return !r.templateName.empty(); });
    out += names ? tableRow({"key", "type", "default", "meaning", "template name"})
                 : tableRow({"key", "type", "default", "meaning"});
    out += names ? "|---|---|---|---|---|\n" : "|---|---|---|---|\n";
    for (const KeyRow& r : s.rows) {
      // An empty name stays an empty cell, because code("") would print two stray backticks.
      std::string name = r.templateName.empty() ? "" : code(r.templateName);
      out += names ? tableRow({code(r.key), md(r.type), md(r.defaultText), md(r.meaning), name})
                   : tableRow({code(r.key), md(r.type), md(r.defaultText), md(r.meaning)});
    }
    out += "\n";
  }
  out += "### Template data\n\n";
  for (const DataPlace& d : templateData())
    out += fmt::format("- **{}**: {}\n", md(d.place), md(d.data));
  out += "\n### Functions\n\n" + md(kFunctionIntro) + "\n\n";
  for (const FuncGroup& g : functionGroups()) {
    out += fmt::format("#### {}\n\n", md(g.title));
    // A group with at least one meaning becomes a table, in which functions without one get an
    // empty last cell. A group with none becomes a fenced block of "name args" lines, where texts
    // go in unescaped because Markdown reads no markup there.
    const bool meanings = std::any_of(g.funcs.begin(), g.funcs.end(),
                                      [](const FuncRow& f) { return !f.meaning.empty(); });
    if (meanings) {
      out += tableRow({"function", "arguments", "meaning"}) + "|---|---|---|\n";
      for (const FuncRow& f : g.funcs)
        out += tableRow({code(f.name), f.args.empty() ? "" : code(f.args), md(f.meaning)});
    } else {
      out += "```\n";
      for (const FuncRow& f : g.funcs)
        out += f.args.empty() ? f.name + "\n" : fmt::format("{} {}\n", f.name, f.args);
      out += "```\n";
    }
    out += "\n";
  }
  return out;
}

}  // namespace reference
