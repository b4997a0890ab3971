// The functions chart authors know from chart templates, beyond the function
// library: include, tpl and required.
#pragma once

#include "gotmpl/func.h"

namespace tmpl {

/// include NAME DATA, tpl TEXT DATA, required MESSAGE VALUE (built once, read-only).
const gotmpl::FuncMap& chartFuncs();

}  // namespace tmpl
