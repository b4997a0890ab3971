// A Go-style text template: parsed once into a tree set, executed over values.
//
//   gotmpl::Template t("stringTemplate");
//   t.funcs({&toolFuncs, &funcs::library()}).missingKey(gotmpl::MissingKey::Error);
//   if (auto st = t.parse(text); !st) ...      // "template: stringTemplate:3: ..."
//   std::string out;
//   auto st = t.execute(out, &data);           // out keeps the partial output on error
//
// Function tables are searched in the order given, then the engine's built-ins;
// they are referenced, not copied, and must outlive the template.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "gotmpl/func.h"
#include "value/value.h"

namespace gotmpl {

enum class MissingKey : uint8_t {
  Invalid,  // the engine's default: "<no value>"
  Zero,     // the map element type's zero value
  Error,    // "map has no entry for key %q"
};

struct ListNode;
struct Node;

class Template {
 public:
  explicit Template(std::string name);
  ~Template();
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;

  /// Sets the function tables, searched in order before the built-ins.
  Template& funcs(std::vector<const FuncMap*> layers);
  Template& missingKey(MissingKey mk);
  /// Swaps in other function tables after a parse, resolving every function
  /// name again, so one parse can serve renderings with different tables.
  /// False when a name no longer resolves: the template must be parsed anew.
  bool rebind(std::vector<const FuncMap*> layers);

  /// Parses `text` (copied) and its {{define}}s. The error is "template: NAME:LINE: REASON".
  errors::Status parse(std::string_view text);
  /// Executes the template named at construction, appending to `out`. On an
  /// execution error `out` keeps everything written before it. `data` may be null.
  errors::Status execute(std::string& out, const value::Value* data) const;

  const std::string& name() const;
  /// The parsed body of a named template, or null.
  const ListNode* lookup(std::string_view name) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace gotmpl
