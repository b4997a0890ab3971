// Stand-in until the YAML reader is in place: only a state file without any
// document content can be read; anything else fails clearly.
#include <algorithm>

#include "state/decode.h"

namespace state {

namespace {
bool blankOrComment(std::string_view content) {
  size_t pos = 0;
  while (pos <= content.size()) {
    size_t end = content.find('\n', pos);
    std::string_view line = content.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] != '#' && line.substr(first) != "---")
      return false;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return true;
}
}  // namespace

std::expected<std::vector<HelmState>, DocumentError> decodeDocuments(std::string_view content,
                                                                     bool) {
  if (blankOrComment(content)) return std::vector<HelmState>{};
  return std::unexpected(DocumentError{1, errors::New("state file decoding is not available yet")});
}

}  // namespace state
