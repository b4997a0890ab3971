// The state-file reference: every key of every record with its type, default
// and meaning, the data templates see in each place, and every template
// function with its arguments. Keys and functions are read from the tables
// the program itself decodes and renders with, so the reference cannot miss
// one; only the meanings are written here (key_docs.cpp).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

/// The meaning of one key of a record (by the record's Go type name), and its
/// default when the type's own empty value does not say it.
struct KeyDoc {
  std::string_view record;  // "state.ReleaseSpec"
  std::string_view key;
  std::string_view meaning;
  std::string_view defaultText = {};
};
std::span<const KeyDoc> keyDocs();

struct KeyRow {
  std::string key, type, defaultText, meaning;
  std::string templateName;  // how .Release shows it; empty when it does not
};

/// One record of a state file: where it stands and its keys in table order.
struct RecordSection {
  std::string record;  // Go type name, "state.HelmSpec"
  std::string title;   // "helmDefaults"
  std::string intro;
  std::vector<KeyRow> rows;
};
std::vector<RecordSection> recordSections();

/// Where templates are rendered and what they see there as ".".
struct DataPlace {
  std::string place, data;
};
std::vector<DataPlace> templateData();

struct FuncRow {
  std::string name, args, meaning;
};
struct FuncGroup {
  std::string title;
  std::vector<FuncRow> funcs;  // sorted by name
};
/// The engine's built-ins, the tool's own functions, the chart functions and
/// the library, each function once (a later group never repeats a name).
std::vector<FuncGroup> functionGroups();

/// The manual page quaydeck(5), in roff; `version` goes in its footer.
std::string StateFileManPage(std::string_view version);
/// The same reference in Markdown, as the README holds it.
std::string StateFileMarkdown();

}  // namespace reference
