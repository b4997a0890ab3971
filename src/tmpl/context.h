// The template context: what one rendering may touch beyond its data.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "gotmpl/func.h"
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

struct Context {
  bool preRender = false;  // lenient first pass: missingkey=zero, exec/readFile inert
  std::string basePath;    // base of readFile's relative paths, exec's working directory
  ReadFileFn readFile;
  /// Optional: this context's createFuncMap(), built once by a caller that
  /// renders many small templates with the same context (it must outlive them).
  const gotmpl::FuncMap* toolFuncs = nullptr;

  /// The tool's own functions (exec, readFile, toYaml, fromYaml, setValueAtPath,
  /// requiredEnv, get, getOrNil), bound to this context.
  gotmpl::FuncMap createFuncMap() const;

  /// Parses and executes `text` as template "stringTemplate" with `data` (nil: no data).
  RenderResult RenderTemplateToBuffer(std::string_view text, const value::Value* data) const;
};

}  // namespace tmpl
