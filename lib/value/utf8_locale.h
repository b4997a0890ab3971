// The C library's UTF-8 locale, for the wide-character classes and case maps
// that Unicode text needs beyond ASCII. The _l functions taking it leave the
// process locale alone, so parallel renderings are safe.
#pragma once

#include <locale.h>

namespace value {

/// C.UTF-8 (or C.utf8), opened once; null when the system has neither, in
/// which case callers treat non-ASCII runes as having no class or case.
locale_t utf8Locale();

}  // namespace value
