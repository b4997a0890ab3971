// Stand-in until state files are rendered as templates: the text passes unchanged.
#include "app/two_pass_renderer.h"

namespace app {

errors::Result<std::string> twoPassRenderer::renderTemplate(std::string_view content) const {
  return std::string(content);
}

}  // namespace app
