// Renderers over the template context.
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"
#include "tmpl/context.h"
#include "value/value.h"

namespace tmpl {

struct FileRenderer {
  ReadFileFn ReadFile;
  const Context* context = nullptr;
  value::Value Data;

  /// Renders `content` with Data; on an execution error the partial output is kept.
  RenderResult RenderTemplateContentToBuffer(std::string_view content) const;
  /// As above; on error the text is empty.
  errors::Result<std::string> RenderTemplateContentToString(std::string_view content) const;
  /// Reads `path` with ReadFile (read errors unchanged) and renders it.
  RenderResult RenderTemplateFileToBuffer(const std::string& path) const;
  /// The file's bytes, rendered when the text after the path's last dot is "gotmpl".
  errors::Result<std::string> RenderToBytes(const std::string& path) const;
};

/// True when RenderToBytes renders the file at `path`: the text after the
/// path's last dot (or the whole path) is "gotmpl".
bool isTemplateFile(std::string_view path);

struct templateTextRenderer {
  ReadFileFn ReadText;
  const Context* context = nullptr;
  value::Value Data;

  /// Renders `text` with Data; on error the text is empty.
  errors::Result<std::string> RenderTemplateText(std::string_view text) const;
};

}  // namespace tmpl
