/*
 * Holds the state file reference to the code it documents: keys are compared with the model's
 * schemas, functions with the tables that templates are given, and the rendered manual page and
 * Markdown with the rows themselves. The schema side is gathered by schemaKeys through
 * collectKeys; the documented side comes from recordSections, keyDocs and functionGroups. Each
 * test builds its own maps and shares no state with the others. A new record type has to be added
 * to schemaKeys by hand, since nothing here discovers it.
 */
#include "reference/state_reference.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "cli/manpage.h"
#include "funcs/funcs.h"
#include "gotmpl/template.h"
#include "model/schemas.h"
#include "tmpl/chart_funcs.h"
#include "tmpl/context.h"

namespace reference {
namespace {

// Every key of a record's schema, by the record's Go type name; an inline
// record contributes its own record's keys under that record.
template <class R>
void collectKeys(std::map<std::string, std::set<std::string>>& out) {
  const auto& s = model::schema<R>();
  // The entry is made before the loop, so a record without named keys still appears, with an empty
  // set.
  auto& keys = out[s.yaml().typeName()];
  for (const auto& f : s.fields())
    if (f.yaml && !f.yaml->key.empty()) keys.insert(f.yaml->key);
}

std::map<std::string, std::set<std::string>> schemaKeys() {
  std::map<std::string, std::set<std::string>> out;
  collectKeys<model::HelmState>(out);
  collectKeys<model::HelmSpec>(out);
  collectKeys<model::RepositorySpec>(out);
  collectKeys<model::ReleaseSpec>(out);
  collectKeys<model::SetValue>(out);
  collectKeys<model::Hook>(out);
  collectKeys<model::EnvironmentSpec>(out);
  collectKeys<model::TemplateSpec>(out);
  return out;
}

TEST(StateReference, ListsEveryKeyOfEverySchemaWithAMeaning) {
  std::map<std::string, std::set<std::string>> listed;
  for (const RecordSection& s : recordSections())
    for (const KeyRow& r : s.rows) {
      // insert reports false for a key already in the set, so this one line both collects the
      // documented keys and catches a duplicate row.
      EXPECT_TRUE(listed[s.record].insert(r.key).second) << s.record << " lists twice: " << r.key;
      EXPECT_FALSE(r.meaning.empty()) << s.record << "." << r.key << " has no meaning";
      EXPECT_FALSE(r.type.empty() || r.defaultText.empty()) << s.record << "." << r.key;
    }
  for (auto [record, keys] : schemaKeys()) {
    if (keys.empty()) continue;  // a template's keys are a release's, listed there
    // Whole sets are compared, so an undocumented key and a documented key that the schema lacks
    // both fail. A record without a section reads as an empty set through operator[] and fails
    // too.
    EXPECT_EQ(listed[record], keys) << record;
  }
  // No meaning is kept for a key that is gone.
  auto all = schemaKeys();
  // The rows were checked above; this checks the texts they draw on. operator[] gives an empty set
  // for an unknown record, so a stale record name fails like a stale key.
  for (const KeyDoc& d : keyDocs())
    EXPECT_TRUE(all[std::string(d.record)].contains(std::string(d.key)))
        << d.record << "." << d.key << " is not a key";
}

TEST(StateReference, EveryRecordATypeNamesHasASection) {
  std::set<std::string> titled;
  // Section titles carry a prefix that the type column lacks: "state.ReleaseSpec" is kept as
  // "ReleaseSpec".
  for (const RecordSection& s : recordSections()) titled.insert(s.record.substr(6));  // "state."
  for (const RecordSection& s : recordSections())
    for (const KeyRow& r : s.rows) {
      std::string t = r.type;
      // The wrappers are tried once each, in this order, so nesting is undone from the outside in:
      // "optional list of Hook" becomes "list of Hook", then "Hook".
      for (std::string_view wrap : {"optional ", "list of ", "mapping of name to "})
        if (t.starts_with(wrap)) t = t.substr(wrap.size());
      if (t == "text" || t == "boolean" || t == "integer" || t == "any") continue;
      // A template's keys are a release's.
      EXPECT_TRUE(titled.contains(t) || t == "TemplateSpec")
          << s.record << "." << r.key << ": " << t;
    }
}

TEST(StateReference, TypesAndDefaultsComeFromTheFields) {
  std::map<std::string, KeyRow> release;
  for (const RecordSection& s : recordSections())
    if (s.record == "state.ReleaseSpec")
      for (const KeyRow& r : s.rows) release[r.key] = r;
  // templateName is a separate expectation because it need not follow from the key: "set" is
  // ".Release.SetValues".
  struct Case {
    std::string key, type, def, templateName;
  } cases[] = {
      {"name", "text", "empty", ".Release.Name"},
      {"wait", "optional boolean", "unset (helmDefaults.wait)", ".Release.Wait"},
      {"hooks", "list of Hook", "none", ".Release.Hooks"},
      {"labels", "mapping of name to text", "none", ".Release.Labels"},
      {"set", "list of SetValue", "none", ".Release.SetValues"},
      {"installed", "optional boolean", "unset (true)", ".Release.Installed"},
      {"needs", "list of text", "none", ""},  // not shown to templates
  };
  for (const Case& c : cases) {
    // Stops before the lookups below, where operator[] would add an empty row for a missing key
    // and blur the failure.
    ASSERT_TRUE(release.contains(c.key)) << c.key;
    EXPECT_EQ(release[c.key].type, c.type) << c.key;
    EXPECT_EQ(release[c.key].defaultText, c.def) << c.key;
    EXPECT_EQ(release[c.key].templateName, c.templateName) << c.key;
  }
}

TEST(StateReference, ListsEveryFunctionOnceWithItsArguments) {
  std::map<std::string, std::string> listed;
  for (const FuncGroup& g : functionGroups())
    for (const FuncRow& f : g.funcs)
      EXPECT_TRUE(listed.emplace(f.name, f.args).second) << f.name << " listed twice";
  // Held in a local because the loop below takes its address.
  const gotmpl::FuncMap tool = tmpl::Context{}.createFuncMap();
  // The check runs one way, from the tables to the reference, since the reference also lists
  // built-ins, which need not be in these tables.
  for (const gotmpl::FuncMap* table : {&funcs::library(), &tmpl::chartFuncs(), &tool})
    for (const auto& [name, f] : *table) EXPECT_TRUE(listed.contains(name)) << name;
  struct Case {
    std::string name, args;
  } cases[] = {
      {"get", "string any"},
      {"setValueAtPath", "string any dict"},
      {"exec", "string list string..."},
      {"trunc", "int string"},
      {"printf", "string any..."},
  };
  for (const Case& c : cases) EXPECT_EQ(listed[c.name], c.args) << c.name;
}

TEST(StateReference, BuiltinsAreTheLanguagesOwn) {
  // Parsed with no function table at all, a name resolves only as a built-in.
  const std::vector<FuncGroup> groups = functionGroups();
  // Relies on the built-ins being the first group. The groups are held in a local so that the rows
  // outlive the loop.
  for (const FuncRow& f : groups.front().funcs) {
    gotmpl::Template t("t");
    // The template is parsed and never run, so a bare name without arguments will do: for "printf"
    // the text is "{{ if false }}{{ printf }}{{ end }}".
    auto parsed = t.parse("{{ if false }}{{ " + f.name + " }}{{ end }}");
    EXPECT_TRUE(parsed.has_value()) << f.name << ": " << parsed.error().message();
  }
}

TEST(StateReference, PagesHoldEveryKeyAndFunction) {
  const std::string page = StateFileManPage("v1"), markdown = StateFileMarkdown();
  EXPECT_TRUE(page.starts_with(".TH QUAYDECK 5 "));
  for (const RecordSection& s : recordSections())
    for (const KeyRow& r : s.rows) {
      // The bold markers on both sides make this a match of the whole key; a longer key that
      // merely contains it does not count.
      EXPECT_NE(page.find("\\fB" + cli::RoffText(r.key) + "\\fR"), std::string::npos) << r.key;
      EXPECT_NE(markdown.find("| `" + r.key + "` |"), std::string::npos) << r.key;
    }
  for (const FuncGroup& g : functionGroups())
    for (const FuncRow& f : g.funcs) {
      EXPECT_NE(page.find("\\fB" + f.name + "\\fR"), std::string::npos) << f.name;
      // Markdown may show a function as inline code or at the start of a line, followed by its
      // arguments or, without arguments, by the line's end. That last character keeps a longer
      // name from matching.
      EXPECT_TRUE(markdown.find("`" + f.name + "`") != std::string::npos ||
                  markdown.find("\n" + f.name + (f.args.empty() ? "\n" : " ")) != std::string::npos)
          << f.name;
    }
}

}  // namespace
}  // namespace reference
