/*
 * Builds the reference as plain data, which the roff and Markdown writers then escape and lay out.
 * Record sections come from walking the model's schemas and joining each key to its text in
 * keyDocs. Function groups come from the engine's function tables plus a fixed list of built-ins,
 * with one set of seen names passed from group to group, so the order of the groups decides where
 * a shared name is listed. The template data is prose, except for the .Release names, which are
 * read from the release schema. Each call builds its result afresh and keeps nothing for the next.
 */
#include "reference/state_reference.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "funcs/funcs.h"
#include "model/schemas.h"
#include "tmpl/chart_funcs.h"
#include "tmpl/context.h"

namespace reference {

namespace {

// Sets def on a match alone, and then even to an empty text, which section() takes as "no default
// stated". Without a match def keeps its value and the returned view is empty. The view points
// into the static table, so it does not dangle.
std::string_view docMeaning(std::string_view record, std::string_view key, std::string& def) {
  for (const KeyDoc& d : keyDocs())
    if (d.record == record && d.key == key) {
      def = d.defaultText;
      return d.meaning;
    }
  return {};
}

// The default a key has when absent, as its type's empty value says it.
std::string typeDefault(const std::string& type, bool optional) {
  // Optional is tested before the type, because an absent optional key differs from an empty one:
  // an optional boolean says "unset", a plain one "false". Types not named here, such as lists,
  // say "none".
  if (optional) return "unset";
  if (type == "text") return "empty";
  if (type == "boolean") return "false";
  if (type == "integer") return "0";
  return "none";
}

// Makes one section from the schema of R, with rows in field order. The record name is the
// schema's own type name, and it is also the key for finding the texts, so renaming the type there
// without changing key_docs.cpp loses every meaning of the section.
template <class R>
RecordSection section(std::string title, std::string intro, bool templateNames = false) {
  const auto& s = model::schema<R>();
  RecordSection out{s.yaml().typeName(), std::move(title), std::move(intro), {}};
  for (const auto& f : s.fields()) {
    // An inline record's keys stand in its own section; bookkeeping has no key.
    if (!f.yaml || f.yaml->key.empty()) continue;
    KeyRow row;
    row.key = f.yaml->key;
    row.type = f.type();
    if (f.optional) row.type = "optional " + row.type;
    // The lookup has to come before the fallback below, since it may fill defaultText. For a
    // release's wait it sets "unset (helmDefaults.wait)", which is kept; for its name it leaves
    // the text empty, and typeDefault supplies one.
    row.meaning = docMeaning(out.record, row.key, row.defaultText);
    if (row.defaultText.empty()) row.defaultText = typeDefault(f.type(), f.optional);
    // A field carries two names: the YAML key written in the state file and the name templates
    // see. A field without the second gets no template name, even where they are asked for.
    if (templateNames && !f.name.empty()) row.templateName = ".Release." + f.name;
    out.rows.push_back(std::move(row));
  }
  return out;
}

std::string paramWord(gotmpl::Param p) {
  using gotmpl::Param;
  // There is no default label, so a compiler that warns about switches can point out a kind added
  // to Param but not given a word here. Until then such a kind reads "any".
  switch (p) {
    case Param::Any:
      return "any";
    case Param::String:
      return "string";
    case Param::Int:
      return "int";
    case Param::Int64:
      return "int64";
    case Param::Uint32:
      return "uint32";
    case Param::Float64:
      return "float64";
    case Param::Bool:
      return "bool";
    case Param::List:
      return "list";
    case Param::StringList:
      return "[]string";
    case Param::Map:
      return "dict";
    case Param::Time:
      return "time";
  }
  return "any";
}

// Gives the fixed parameters in order, then the repeating one with dots: a string, an int and a
// variadic any become "string int any...". A function without parameters gives an empty text,
// which both writers test for.
std::string argsOf(const gotmpl::Func& f) {
  std::string out;
  for (gotmpl::Param p : f.params) out += (out.empty() ? "" : " ") + paramWord(p);
  if (f.variadic) out += (out.empty() ? "" : " ") + paramWord(*f.variadic) + "...";
  return out;
}

struct Meaning {
  std::string_view name, meaning;
};

// An empty result means no meaning, not an error. With an empty table, as the library group
// passes, every function ends up so.
std::string_view meaningOf(std::span<const Meaning> table, std::string_view name) {
  for (const Meaning& m : table)
    if (m.name == name) return m.meaning;
  return {};
}

// Only the functions a state file's author most needs explained get a
// meaning; the library's follow the function library chart authors know.
constexpr Meaning kToolMeanings[] = {
    {"exec",
     "runs a program (no shell) with a list of arguments and optional standard input; "
     "its standard output (nothing in a state file's first pass)"},
    {"readFile",
     "a file's content, relative to the file being rendered (empty in a state "
     "file's first pass)"},
    {"toYaml", "a value as YAML"},
    {"fromYaml", "YAML text as a dict"},
    {"setValueAtPath", "sets PATH (a.b.c) in a dict to a value; returns the dict"},
    {"requiredEnv", "an environment variable's value; fails when it is unset or empty"},
    {"get", "the value at PATH (a.b.c) of a dict; fails when it is missing"},
    {"getOrNil", "the value at PATH (a.b.c) of a dict, or nil"},
    {"include", "renders a named template of the file with data, as text"},
    {"tpl", "renders a text as a template with data"},
    {"required", "fails with the message when the value is nil or empty text; else the value"},
};

// The template language's own functions, which no function table holds.
struct Builtin {
  std::string_view name, args, meaning;
};
// The argument words are written by hand in the form argsOf produces, as there is no Func to read
// them from. The rows need no order, since functionGroups sorts them.
constexpr Builtin kBuiltinRows[] = {
    {"and", "any...", "the first empty argument, or the last"},
    {"or", "any...", "the first non-empty argument, or the last"},
    {"not", "any", "true when the argument is empty"},
    {"len", "any", "the length of a text, list or dict"},
    {"index", "any any...", "the element at the keys or indexes given"},
    {"slice", "any int...", "a part of a text or list"},
    {"eq", "any any...", "true when the first equals any of the others"},
    {"ne", "any any", "true when the two differ"},
    {"lt", "any any", "less than"},
    {"le", "any any", "less than or equal"},
    {"gt", "any any", "greater than"},
    {"ge", "any any", "greater than or equal"},
    {"print", "any...", "the arguments as text, as Go's fmt.Sprint"},
    {"printf", "string any...", "formats, as Go's fmt.Sprintf"},
    {"println", "any...", "the arguments as text with spaces and a newline"},
    {"html", "any...", "HTML-escaped text"},
    {"js", "any...", "JavaScript-escaped text"},
    {"urlquery", "any...", "URL-query-escaped text"},
    {"call", "any any...", "calls a function value with the arguments"},
};

// insert(...).second is true the first time a name is met, so a function already listed by an
// earlier group is skipped, and those added here are skipped by later ones. Sorting compares
// bytes, so capitals come before small letters.
FuncGroup tableGroup(std::string title, const gotmpl::FuncMap& table,
                     std::span<const Meaning> meanings, std::set<std::string>& seen) {
  FuncGroup g{std::move(title), {}};
  for (const auto& [name, f] : table)
    if (seen.insert(name).second)
      g.funcs.push_back({name, argsOf(f), std::string(meaningOf(meanings, name))});
  std::sort(g.funcs.begin(), g.funcs.end(),
            [](const FuncRow& a, const FuncRow& b) { return a.name < b.name; });
  return g;
}

}  // namespace

// The order here is the order of sections in both outputs. A new record type needs an entry here
// as well as its rows in keyDocs; nothing in this function finds it otherwise. Releases alone ask
// for template names.
std::vector<RecordSection> recordSections() {
  return {
      section<model::HelmState>(
          "The top level",
          "A state file is a mapping with these keys; several YAML documents (separated by "
          "---) are merged in order: a later document fills what earlier ones left empty and "
          "adds to lists."),
      section<model::HelmSpec>("helmDefaults", "Defaults of every release's Helm flags."),
      section<model::EnvironmentSpec>(
          "environments.NAME",
          "One environment. An environment that is not declared may only be named default, "
          "which then has no values."),
      section<model::RepositorySpec>("repositories[]", "One chart repository."),
      section<model::ReleaseSpec>(
          "releases[]",
          "One release; charts[] and templates.NAME take the same keys. Release templates (chart, "
          "namespace, the texts of values, secrets) are rendered per release after loading; the "
          "template name shows how .Release presents the key.",
          true),
      section<model::SetValue>("set[], env[] of a release", "One single value for Helm."),
      section<model::Hook>("hooks[] of a release", "One hook: a command run on a release event."),
  };
}

std::vector<DataPlace> templateData() {
  // Joins the names with commas; the text below puts ".Release." before the first, so names A and
  // B read ".Release.A, B.". The test is on the template name alone, so a field without a YAML key
  // is listed here although it has no row in the releases section.
  std::string release;
  for (const auto& f : model::schema<model::ReleaseSpec>().fields())
    if (!f.name.empty()) release += (release.empty() ? "" : ", ") + f.name;
  return {
      {"the state file",
       ".Environment.Name (the --environment value, or default), .Environment.Values (the "
       "environment's merged values), .Namespace (the --namespace value). The file is "
       "rendered twice: the first pass, to read environments, renders missing keys as empty "
       "and runs no exec or readFile; the second pass is strict."},
      {"environment values files ending in .gotmpl",
       ".Environment.Name and .Namespace are empty and .Environment.Values has no keys: the "
       "environment is still being loaded."},
      {"release values files ending in .gotmpl",
       ".Environment.Name, .Environment.Values, .Namespace (the state's namespace)."},
      {"release templates (chart, namespace, texts of values, secrets)",
       ".Environment.Name, .Environment.Values, and .Release with the release as written: "
       ".Release." +
           release + "."},
      {"hooks (command, args)",
       ".Environment.Name, .Environment.Values, .Namespace, .Event.Name (prepare or cleanup), "
       ".Release (as in release templates), .QuaydeckCommand (sync, diff ...)."},
  };
}

std::vector<FuncGroup> functionGroups() {
  // Shared by all four groups and filled as they are built, so the calls below must stay in this
  // order: moving a group up lets it claim names that a later one now leaves out.
  std::set<std::string> seen;
  std::vector<FuncGroup> out;
  FuncGroup builtins{"Built into the template language", {}};
  for (const Builtin& b : kBuiltinRows) {
    // Built-ins enter the set too. If a function table also holds, say, len, the reference shows
    // this row and not the table's.
    seen.insert(std::string(b.name));
    builtins.funcs.push_back({std::string(b.name), std::string(b.args), std::string(b.meaning)});
  }
  std::sort(builtins.funcs.begin(), builtins.funcs.end(),
            [](const FuncRow& a, const FuncRow& b) { return a.name < b.name; });
  out.push_back(std::move(builtins));
  // A default context will do, since the map is read for names and parameter kinds and no function
  // in it is called. The rows copy their texts, so they outlive the map.
  const gotmpl::FuncMap tool = tmpl::Context{}.createFuncMap();
  out.push_back(tableGroup("The tool's own", tool, kToolMeanings, seen));
  out.push_back(tableGroup("Chart functions", tmpl::chartFuncs(), kToolMeanings, seen));
  out.push_back(tableGroup("The function library", funcs::library(), {}, seen));
  return out;
}

}  // namespace reference
