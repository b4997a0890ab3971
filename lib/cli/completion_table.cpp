/*
 * Turns an App's option and command tables into shell text for completion scripts. shTables writes
 * lookup functions that fill arrays or print a name, and shDriver fills a driver template with the
 * shared word-scanning loop and the app's names. Both take their prefix from fnName, so the
 * generated functions and the code calling them agree. Text placed in the scripts as words passes
 * through shQuote.
 */
#include "cli/completion_table.h"

#include <fmt/format.h>

#include <algorithm>

namespace cli::completion {

// The global options come first, under an empty scope name. Hidden commands are included, so their
// options still complete once the command is typed.
std::vector<Scope> scopes(const App& app) {
  std::vector<Scope> out{{"", app.GlobalFlags()}};
  for (const auto& c : app.AllCommands()) out.push_back({c.Name, App::CommandFlags(c)});
  return out;
}

const char* kindWord(const Flag& f) {
  // Tested before the hint because a boolean takes no separate value; the scan loop relies on this
  // word to decide whether the next word is one.
  if (f.kind == FlagKind::Bool) return "bool";
  switch (f.hint) {
    case ValueHint::Files:
      return "files";
    case ValueHint::Words:
      return "words";
    case ValueHint::Listed:
      return "listed";
    case ValueHint::None:
      break;
  }
  return "value";
}

std::vector<std::string> offeredCommands(const App& app) {
  std::vector<std::string> out;
  for (const auto& c : app.AllCommands()) {
    if (c.Hidden) continue;
    out.push_back(c.Name);
  }
  return out;
}

std::vector<std::string> argumentWords(const App& app, const Command& cmd) {
  // The built-in help is the one command whose arguments are commands.
  if (cmd.Name == "help" && cmd.ArgWords.empty()) return offeredCommands(app);
  return cmd.ArgWords;
}

// Leaves plain words bare and single-quotes the rest, so the empty string becomes '' and it's
// becomes 'it'\''s'. The quote is closed, an escaped one added, and the quoting reopened.
std::string shQuote(std::string_view s) {
  auto safe = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./:@%+,-").find(c) != std::string_view::npos;
  };
  if (!s.empty() && std::all_of(s.begin(), s.end(), safe)) return std::string(s);
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// An empty word still yields '', which keeps its place in the list; the option triples depend on
// that when an option has no short name.
std::string shWords(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& w : v) {
    if (!out.empty()) out += ' ';
    out += shQuote(w);
  }
  return out;
}

// Maps characters that are not ASCII letters or digits to underscores, so "my-tool" with suffix
// "opts" gives _my_tool_opts.
std::string fnName(const App& app, std::string_view suffix) {
  std::string out = "_";
  for (char c : app.Name) {
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += word ? c : '_';
  }
  if (!suffix.empty()) out += "_" + std::string(suffix);
  return out;
}

std::string summary(const Flag& f) {
  std::string usage = placeholderAndUsage(f).second;
  // Keeps only the first line; without a newline, find returns npos and the whole text stays.
  return usage.substr(0, usage.find('\n'));
}

// Resumes the search after the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty, or the search would match forever.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string shTables(const App& app) {
  const std::string p = fnName(app, "");
  std::string out;
  out += "# The options of a scope (\"\" for the global ones): long name, short name, kind.\n";
  out += p + "_opts() {\n    case $1 in\n";
  for (const auto& s : scopes(app)) {
    std::vector<std::string> triples;
    for (const auto& f : s.flags) {
      triples.push_back(f.name);
      triples.push_back(f.shortName);
      triples.push_back(kindWord(f));
    }
    // The global scope's empty name is quoted to '', a valid case pattern.
    out += fmt::format("    {}) {}_o=({}) ;;\n", shQuote(s.name), p, shWords(triples));
  }
  out += fmt::format("    *) {}_o=() ;;\n    esac\n}}\n\n", p);

  out += "# The words an option's value may be.\n";
  out += p + "_words() {\n    case $1:$2 in\n";
  // The key joins scope and option with a colon: a global option "file" is ":file", and "args" of
  // "run" is "run:args".
  for (const auto& s : scopes(app))
    for (const auto& f : s.flags)
      if (f.hint == ValueHint::Words)
        out += fmt::format("    {}) {}_w=({}) ;;\n", shQuote(s.name + ":" + f.name), p,
                           shWords(f.words));
  out += fmt::format("    *) {}_w=() ;;\n    esac\n}}\n\n", p);

  out += "# The words a command's arguments may be.\n";
  out += p + "_args() {\n    case $1 in\n";
  // Commands without words get no arm and reach the default, which empties the array so that no
  // earlier result lingers.
  for (const auto& c : app.AllCommands())
    if (auto words = argumentWords(app, c); !words.empty())
      out += fmt::format("    {}) {}_w=({}) ;;\n", shQuote(c.Name), p, shWords(words));
  out += fmt::format("    *) {}_w=() ;;\n    esac\n}}\n\n", p);

  out += "# The command a word names, aliases resolved.\n";
  out += p + "_command() {\n    case $1 in\n";
  // Only aliases need an arm, as "h" for "help"; other words, command names included, are printed
  // unchanged by the default.
  for (const auto& c : app.AllCommands())
    for (const auto& a : c.Aliases)
      out += fmt::format("    {}) echo {} ;;\n", shQuote(a), shQuote(c.Name));
  out += "    *) printf '%s' \"$1\" ;;\n    esac\n}\n\n";

  out += fmt::format("{}_commands=({})\n", p, shWords(offeredCommands(app)));

  return out;
}

namespace {

// Walks the words before the cursor and leaves the parsing state for the driver. `expect` names
// the option whose value comes next, so in "-f s.yaml run a" the word s.yaml is kept as a value of
// -f and not taken for the command; "--file=x" sets no `expect`. Options and values before the
// command collect in `globals`. The command word resets `optend`, and its first argument sets it
// again. {P}_find must leave the matched option in {P}_long and {P}_kind.
constexpr std::string_view kScanWords = R"SH(    for ((i = {FIRST}; i < {CURSOR}; i++)); do
        w=${words[i]}
        if [[ -n $expect ]]; then
            [[ -z $cmd ]] && { globals+=("$w"); gnames+=("$expect"); }
            expect=
        elif ((!optend)) && [[ $w == -?* ]]; then
            if [[ $w == -- ]]; then
                optend=1
            elif {P}_find "$cmd" "$w"; then
                [[ -z $cmd ]] && { globals+=("$w"); gnames+=("${P}_long"); }
                [[ ${P}_kind != bool && $w != *=* ]] && expect=${P}_long
            fi
        elif [[ -z $cmd ]]; then
            cmd=$({P}_command "$w")
            optend=0
        else
            ((nargs++))
            optend=1
        fi
    done
)SH";

}  // namespace

std::string shDriver(std::string_view driver, const App& app, const std::vector<std::string>& list,
                     std::string_view first, std::string_view cursor) {
  std::string scan = replaceAll(std::string(kScanWords), "{FIRST}", first);
  scan = replaceAll(scan, "{CURSOR}", cursor);
  // The scan goes in before {P} is replaced, because it contains {P} itself.
  std::string out = replaceAll(std::string(driver), "{SCAN}", scan);
  out = replaceAll(out, "{P}", fnName(app, ""));
  out = replaceAll(out, "{L}", shWords(list));
  return replaceAll(out, "{N}", shQuote(app.Name));
}

}  // namespace cli::completion
