/*
 * Converts between bytes and padded base64 text, carrying three bytes per four characters through
 * a 24-bit accumulator. Decoding strips blanks and line breaks first, so group positions are
 * counted on what is left.
 */
#include "yaml/base64.h"

namespace yaml {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') clean += c;
  if (clean.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    int pad = 0;
    uint32_t acc = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = clean[i + k];
      // Padding counts only as the third or fourth character of the last group; elsewhere '='
      // reaches sextet, gets -1 and fails.
      if (c == '=' && i + 4 == clean.size() && k >= 2) {
        ++pad;
        acc <<= 6;
        continue;
      }
      int s = sextet(c);
      if (s < 0 || pad > 0) return std::nullopt;
      acc = (acc << 6) | uint32_t(s);
    }
    // "TQ==" has the values 19 and 16, so acc is 0x4D0000: one byte, 'M', and the two padded ones
    // are left out.
    out += char(acc >> 16);
    if (pad < 2) out += char((acc >> 8) & 0xFF);
    if (pad < 1) out += char(acc & 0xFF);
  }
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The uint8_t cast keeps bytes from 0x80 up from sign-extending into the other bits.
    uint32_t acc = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) acc |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) acc |= uint32_t(uint8_t(bytes[i + 2]));
    out += kAlphabet[acc >> 18];
    out += kAlphabet[(acc >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(acc >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[acc & 63] : '=';
  }
  return out;
}

}  // namespace yaml
