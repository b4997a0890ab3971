#include "diff/unified.h"

#include <fmt/format.h>

#include <algorithm>
#include <dtl/dtl.hpp>

namespace diff {

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    out.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

namespace {

struct Edit {
  char mark;  // ' ', '-', '+'
  const std::string* line;
};

std::vector<Edit> editScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  dtl::Diff<std::string, std::vector<std::string>> d(a, b);
  d.compose();
  std::vector<Edit> edits;
  for (const auto& [line, info] : d.getSes().getSequence()) {
    char mark = info.type == dtl::SES_ADD ? '+' : info.type == dtl::SES_DELETE ? '-' : ' ';
    // The script holds copies; point back into the inputs, which outlive it.
    const std::string* src = mark == '+' ? &b[static_cast<size_t>(info.afterIdx - 1)]
                                         : &a[static_cast<size_t>(info.beforeIdx - 1)];
    edits.push_back({mark, src});
  }
  return edits;
}

// "start,count" as unified diffs write a range: an empty range starts at the
// line before it, a one-line range has no count.
std::string range(size_t start, size_t count) {
  if (count == 0) return fmt::format("{},0", start == 0 ? 0 : start - 1);
  if (count == 1) return fmt::format("{}", start);
  return fmt::format("{},{}", start, count);
}

}  // namespace

std::string unifiedDiff(const std::vector<std::string>& before,
                        const std::vector<std::string>& after, int context) {
  const size_t ctx = static_cast<size_t>(std::max(context, 0));
  std::vector<Edit> edits = editScript(before, after);
  std::string out;
  size_t i = 0;
  // Line numbers, on both sides, of edit i: kept up as hunks go by.
  size_t aLine = 1, bLine = 1;
  auto advance = [&](size_t from, size_t to) {
    for (size_t j = from; j < to; ++j) {
      if (edits[j].mark != '+') ++aLine;
      if (edits[j].mark != '-') ++bLine;
    }
  };
  while (i < edits.size()) {
    // Find the next change, then extend the hunk while changes follow within 2*ctx.
    size_t first = i;
    while (first < edits.size() && edits[first].mark == ' ') ++first;
    if (first == edits.size()) break;
    size_t begin = std::max(i, first >= ctx ? first - ctx : 0);
    size_t last = first;  // one past the last change of the hunk
    for (size_t j = first; j < edits.size(); ++j) {
      if (edits[j].mark != ' ') {
        last = j + 1;
        continue;
      }
      if (j - last >= 2 * ctx) break;
    }
    size_t end = std::min(edits.size(), last + ctx);
    advance(i, begin);
    const size_t aStart = aLine, bStart = bLine;
    advance(begin, end);
    out += fmt::format("@@ -{} +{} @@\n", range(aStart, aLine - aStart),
                       range(bStart, bLine - bStart));
    for (size_t j = begin; j < end; ++j) {
      out += edits[j].mark;
      out += *edits[j].line;
      out += '\n';
    }
    i = end;
  }
  return out;
}

}  // namespace diff
