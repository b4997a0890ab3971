// The general-purpose template function library (dates, text, lists, dicts,
// math, encodings, crypto, versions ...), as Helm chart authors know it.
#pragma once

#include "gotmpl/func.h"

namespace funcs {

/// The library's master table (built once, read-only afterwards).
const gotmpl::FuncMap& library();

}  // namespace funcs
