/*
 * Looks up a global option by its long name and calls its lister, failing unless it is Listed and
 * has one.
 */
#include <fmt/format.h>

#include "cli/completion.h"
#include "cli/context.h"

namespace cli {

errors::Result<std::vector<std::string>> ListValues(const Context& c, const std::string& longName) {
  for (const auto& f : c.app().Flags)
    if (f.name == longName && f.hint == ValueHint::Listed && f.list) return f.list(c);
  return errors::fail(fmt::format("no values to list for option --{}", longName));
}

}  // namespace cli
