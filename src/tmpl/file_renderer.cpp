/*
 * Renders texts and files by passing them, with the renderer's own data, to the template context.
 * A file is read first and its content then takes the same way as a plain text; the functions
 * returning a string turn the buffer result into either text or an error, which drops partial
 * output. The context is a borrowed pointer that starts out null, so it must be set before
 * rendering and outlive the calls.
 */
#include "tmpl/file_renderer.h"

#include <fmt/format.h>

namespace tmpl {

bool isTemplateFile(std::string_view path) {
  // Slashes get no special treatment: "dir.gotmpl/values" yields "gotmpl/values", which does not
  // match.
  size_t dot = path.rfind('.');
  return (dot == std::string_view::npos ? path : path.substr(dot + 1)) == "gotmpl";
}

RenderResult FileRenderer::RenderTemplateContentToBuffer(std::string_view content) const {
  return context->RenderTemplateToBuffer(content, &Data);
}

errors::Result<std::string> FileRenderer::RenderTemplateContentToString(
    std::string_view content) const {
  RenderResult r = RenderTemplateContentToBuffer(content);
  if (r.error) return errors::fail(std::move(*r.error));
  // The move is spelled out because a member of a local object is not moved implicitly on return.
  return std::move(r.output);
}

RenderResult FileRenderer::RenderTemplateFileToBuffer(const std::string& path) const {
  auto content = ReadFile(path);
  if (!content) return {"", content.error(), true};
  return RenderTemplateContentToBuffer(*content);
}

errors::Result<std::string> FileRenderer::RenderToBytes(const std::string& path) const {
  if (isTemplateFile(path)) {
    RenderResult r = RenderTemplateFileToBuffer(path);
    if (r.error)
      return errors::fail(fmt::format("failed to render [{}], because of {}", path, *r.error));
    return std::move(r.output);
  }
  auto content = ReadFile(path);
  if (!content) return errors::fail(fmt::format("failed to load [{}]: {}", path, content.error()));
  return std::move(*content);
}

errors::Result<std::string> templateTextRenderer::RenderTemplateText(std::string_view text) const {
  RenderResult r = context->RenderTemplateToBuffer(text, &Data);
  if (r.error) return errors::fail(std::move(*r.error));
  return std::move(r.output);
}

}  // namespace tmpl
