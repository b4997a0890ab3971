// The template context: what one rendering may touch beyond its data.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "gotmpl/func.h"
#include "gotmpl/template.h"
#include "value/value.h"

namespace tmpl {

using ReadFileFn = std::function<errors::Result<std::string>(const std::string& path)>;

/// Output of a rendering; on an execution error `output` holds what was written before it.
struct RenderResult {
  std::string output;
  std::optional<errors::Error> error;
  /// Set when the text never ran (it did not parse, or could not be read):
  /// then there is no output at all, which an empty partial output is not.
  bool noBuffer = false;
};

/// The parse of one text, kept for its next rendering. A state file is
/// rendered twice from the same text (the lenient first pass, then the strict
/// second one) and parsing a large file is a good part of loading it, so the
/// owner of both passes keeps one of these: the second pass binds the first
/// pass's tree to its own function tables instead of parsing again.
class KeptParse {
 public:
  /// The kept template when it was parsed from `text` and binds to `layers`; it
  /// leaves this object (null otherwise, and the text is parsed anew).
  std::unique_ptr<gotmpl::Template> take(std::string_view text,
                                         const std::vector<const gotmpl::FuncMap*>& layers);
  /// Keeps `t`, parsed from `text`, for the next rendering.
  void keep(std::string_view text, std::unique_ptr<gotmpl::Template> t);

 private:
  std::string text_;
  std::unique_ptr<gotmpl::Template> tmpl_;  // its function tables are stale until rebound
};

struct Context {
  bool preRender = false;  // lenient first pass: missingkey=zero, exec/readFile inert
  std::string basePath;    // base of readFile's relative paths, exec's working directory
  ReadFileFn readFile;
  /// Optional: this context's createFuncMap(), built once by a caller that
  /// renders many small templates with the same context (it must outlive them).
  const gotmpl::FuncMap* toolFuncs = nullptr;
  /// Optional: where the parse of the rendered text is kept for the same
  /// text's next rendering (see KeptParse; it must outlive the rendering).
  KeptParse* kept = nullptr;

  /// The tool's own functions (exec, readFile, toYaml, fromYaml, setValueAtPath,
  /// requiredEnv, get, getOrNil), bound to this context.
  gotmpl::FuncMap createFuncMap() const;

  /// Parses and executes `text` as template "stringTemplate" with `data` (nil: no data).
  RenderResult RenderTemplateToBuffer(std::string_view text, const value::Value* data) const;
};

}  // namespace tmpl
