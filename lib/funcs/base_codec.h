// Base64 and base32 (standard alphabets, padded) with strict decoding whose
// errors name the offending input byte.
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"

namespace funcs {

std::string base64Encode(std::string_view data);
/// "illegal base64 data at input byte N" on bad input; line breaks are skipped.
errors::Result<std::string> base64Decode(std::string_view text);
std::string base32Encode(std::string_view data);
/// "illegal base32 data at input byte N" on bad input; line breaks are skipped.
errors::Result<std::string> base32Decode(std::string_view text);

}  // namespace funcs
