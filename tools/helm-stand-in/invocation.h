// A Helm command line taken apart: positional arguments, the values it was
// handed, and every other option.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin {

/// One values source in command-line order: a --values file or a --set* option.
struct ValueSource {
  std::string kind;  ///< "values", "set", "set-string" or "set-file"
  std::string text;  ///< the path, or the KEY=VALUE text
};

struct Invocation {
  std::vector<std::string> positional;
  std::vector<ValueSource> values;
  std::map<std::string, std::string> options;  ///< value options, last one wins
  std::vector<std::string> switches;           ///< options without a value

  bool has(const std::string& sw) const;
  std::string option(const std::string& name, const std::string& fallback = "") const;
  std::string arg(size_t i) const { return i < positional.size() ? positional[i] : ""; }
};

/// Parses the arguments after the command words. "--x=v" always carries a value;
/// a known value option takes the next argument; anything else is a switch.
Invocation parseInvocation(const std::vector<std::string>& args);

/// The values as Helm would merge them, in a form that is equal exactly when
/// the file contents, the --set texts and the --set-file contents are equal.
/// Fails with the file's error text when a values file cannot be read.
struct Rendered {
  std::string text;
  std::optional<std::string> error;
};
Rendered renderValues(const Invocation& inv);

}  // namespace standin
