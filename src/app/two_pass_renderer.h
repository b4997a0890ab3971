// Renders a state file before it is decoded.
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"
#include "helmexec/logger.h"
#include "state/types.h"

namespace app {

struct twoPassRenderer {
  state::ReadFileFn reader;
  std::string env;
  std::string namespace_;
  std::string filename;
  helmexec::LoggerPtr logger;  // may be null: nothing is logged
  state::AbsFn abs;

  /// The state file's text rendered with the selected environment's values.
  errors::Result<std::string> renderTemplate(std::string_view content) const;
};

}  // namespace app
