// Standard base64 (with padding), for !!binary scalars.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace yaml {

/// The bytes encoded by `text` (line breaks and spaces ignored), or nullopt when invalid.
std::optional<std::string> decodeBase64(std::string_view text);
/// `bytes` in standard base64 with padding.
std::string encodeBase64(std::string_view bytes);

}  // namespace yaml
