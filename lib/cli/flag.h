// Option declarations and their parsing, in the Go style: one or two leading
// dashes, `=value` or the next argument, booleans true when present, parsing
// stops at the first argument that is not an option.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace cli {

enum class FlagKind { String, Bool, Int, StringSlice };

class Context;

/// What a shell offers as an option's value: nothing in particular, file
/// names, a fixed list of words, or words the program itself lists when asked
/// (they depend on other options, e.g. the file those name).
enum class ValueHint { None, Files, Words, Listed };
using ListValuesFn = std::function<errors::Result<std::vector<std::string>>(const Context&)>;

/// One declared option: a long name, an optional short name and its usage text.
struct Flag {
  FlagKind kind = FlagKind::String;
  std::string name;       // long form, e.g. "file"
  std::string shortName;  // short form, e.g. "f"; may be empty
  std::string usage;
  int64_t intDefault = 0;
  bool hasDefault = false;  // shown in help as "(default: …)"
  // Shell completion of the value; help screens do not show it.
  ValueHint hint = ValueHint::None;
  std::vector<std::string> words;  // ValueHint::Words
  ListValuesFn list;               // ValueHint::Listed
};

Flag StringFlag(std::string name, std::string shortName, std::string usage);
Flag BoolFlag(std::string name, std::string shortName, std::string usage);
Flag StringSliceFlag(std::string name, std::string shortName, std::string usage);
Flag IntFlag(std::string name, std::string shortName, std::string usage);
Flag IntFlag(std::string name, std::string shortName, std::string usage, int64_t def);

/// The flag with its value completed as file names / from `words` / by `list`.
Flag CompleteFiles(Flag f);
Flag CompleteWords(Flag f, std::vector<std::string> words);
Flag CompleteListed(Flag f, ListValuesFn list);

/// The value an option ended up with after parsing.
struct FlagValue {
  const Flag* flag = nullptr;
  std::string text;
  bool boolean = false;
  int64_t integer = 0;
  std::vector<std::string> list;
  bool set = false;
  std::string setAs;  // the form (long or short) it was given under
};

/// The parsed options of one level (global or one command), by long name.
class FlagSet {
 public:
  explicit FlagSet(const std::vector<Flag>& flags);

  /// Parses options from `args`; returns the arguments left after the first
  /// non-option (a lone "--" is consumed and ends the options). An option
  /// this set does not declare goes to `fallback` when given and it declares
  /// it under a name none of this set's options has.
  errors::Result<std::vector<std::string>> parse(const std::vector<std::string>& args,
                                                 FlagSet* fallback = nullptr);

  /// The value of the option named by either form, or null when not declared.
  const FlagValue* lookup(std::string_view name) const;
  /// Leaves out of fallback parsing the option named by either form: it is
  /// taken only where it is declared.
  void keepLocal(std::string_view name);

 private:
  FlagValue* find(std::string_view name);
  /// True when an option of this set has one of the names of `f`.
  bool clashes(const Flag& f) const;
  errors::Status assign(FlagValue& v, std::string_view given, std::string_view text);

  std::map<std::string, FlagValue, std::less<>> values_;
  std::map<std::string, std::string, std::less<>> aliases_;  // short → long
  std::set<std::string, std::less<>> local_;                 // long names, see keepLocal
};

/// Go's integer syntax: optional sign, then decimal, 0x, 0o, 0b or leading-0 octal, "_" separators.
errors::Result<int64_t> parseGoInt(std::string_view s);
/// Go's boolean syntax: 1 t T TRUE true True, 0 f F FALSE false False.
errors::Result<bool> parseGoBool(std::string_view s);

}  // namespace cli
