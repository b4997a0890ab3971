// Helpers shared by the fuzz targets: the raw input as text, split into parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// The parts of `text` between `sep` bytes (an empty text is one empty part).
inline std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t at = text.find(sep, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

/// Stops the run with the input recorded when a property of the code under test fails.
[[noreturn]] inline void violated(const char* what) {
  __builtin_printf("property violated: %s\n", what);
  __builtin_trap();
}

}  // namespace fuzz
