// Unified line diffs ("@@ -a,b +c,d @@" hunks) of two texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace diff {

/// The lines of `text` without their line feeds; a final line feed adds no empty line.
std::vector<std::string> splitLines(std::string_view text);

/// The hunks that turn `before` into `after`, each line led by ' ', '-' or
/// '+' and ended by a line feed, with `context` unchanged lines around each
/// change (hunks closer than twice that are joined). Empty when equal.
std::string unifiedDiff(const std::vector<std::string>& before,
                        const std::vector<std::string>& after, int context);

}  // namespace diff
