// Placeholder until the tool's own template functions exist.
#include "tmpl/context.h"

namespace tmpl {

gotmpl::FuncMap Context::createFuncMap() const { return {}; }

}  // namespace tmpl
