// What a state may not hand to Helm, to a child process or to a file.
#pragma once

#include <vector>

#include "errors/error.h"
#include "load/types.h"

namespace state {

/// Refuses a state that Helm, a child process or a file would not receive
/// faithfully: a text holding a NUL byte (the error names the field), and a
/// release, chart, repository name or URL beginning with "-", which Helm
/// reads as an option (the error names the release or repository).
errors::Status CheckHandOver(const HelmState& st);
/// The same checks over releases only, as their templates rendered them.
errors::Status CheckReleasesHandOver(const std::vector<ReleaseSpec>& releases);

}  // namespace state
