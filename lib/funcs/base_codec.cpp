/*
 * Converts bytes to padded base64 or base32 text and back. One encoder and one decoder serve both
 * forms, told apart by alphabet, bits per symbol and group size; the public functions only supply
 * these. Each group is gathered in one integer, first byte or symbol highest, and then cut into
 * units of the other size. The decoder's name argument is more than a label for errors: it also
 * selects how padding is checked.
 */
#include "funcs/base_codec.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace funcs {

namespace {

// A symbol's position is its value, in both directions, so the order must not change.
constexpr std::string_view kB64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kB32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Encodes groups of `groupBytes` bytes as `groupChars` symbols of `bits` bits.
std::string encode(std::string_view data, std::string_view alphabet, int bits, size_t groupBytes,
                   size_t groupChars) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += groupBytes) {
    size_t n = std::min(groupBytes, data.size() - i);
    unsigned __int128 acc = 0;
    for (size_t k = 0; k < groupBytes; ++k)
      acc = acc << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0);
    // Counts the symbols that carry data, rounding up; the rest are "=". One byte of base64 needs
    // (8 + 5) / 6 = 2, so "A" becomes "QQ==".
    size_t used = (n * 8 + bits - 1) / bits;
    for (size_t c = 0; c < groupChars; ++c) {
      int shift = static_cast<int>((groupChars - 1 - c) * bits);
      out += c < used ? alphabet[static_cast<size_t>(acc >> shift) & ((1u << bits) - 1)] : '=';
    }
  }
  return out;
}

// Strict padded decoding; `valid` lists the symbol counts a final group may have.
errors::Result<std::string> decode(std::string_view text, std::string_view alphabet, int bits,
                                   size_t groupChars, std::string_view name,
                                   std::initializer_list<size_t> valid) {
  auto bad = [&](size_t at) {
    return errors::fail(fmt::format("illegal {} data at input byte {}", name, at));
  };
  std::string out;
  size_t i = 0;
  // Each pass decodes one group. The loop ends at the end of the text between groups, after a
  // padded group, or on an error.
  while (true) {
    unsigned __int128 acc = 0;
    size_t got = 0;
    bool padded = false;
    while (got < groupChars) {
      while (i < text.size() && (text[i] == '\n' || text[i] == '\r')) ++i;
      if (i == text.size()) {
        if (got == 0) return out;
        // Unpadded text that stops inside a group is reported by stepping back over that group's
        // symbols: "QUJDRA" gives 6 - 2 = 4.
        return bad(i - got);
      }
      char c = text[i];
      if (c == '=' && name == "base32") {
        // Padding is read only in the last group, and only as far as the
        // group needs it: what follows is not read.
        size_t rest = text.size() - i - 1;
        if (got < 2 || rest >= groupChars) return bad(i);
        // Too little padding is reported at the end of the text: "MY====" has 2 symbols and 3
        // bytes after the first "=", and 5 is less than 7, so the offset is 6.
        if (rest + got < groupChars - 1) return bad(text.size());
        for (size_t k = 0; k + 1 + got < groupChars; ++k)
          if (k < rest && text[i + 1 + k] != '=') return bad(i + k);
        if (std::find(valid.begin(), valid.end(), got) == valid.end()) return bad(i);
        padded = true;
        break;
      }
      if (c == '=') {
        if (std::find(valid.begin(), valid.end(), got) == valid.end()) return bad(i);
        // The rest of the group must be padding too.
        size_t need = groupChars - got;
        // The count includes the "=" just seen, which is why i has not moved past it yet.
        for (size_t k = 0; k < need; ++k, ++i) {
          while (i < text.size() && (text[i] == '\n' || text[i] == '\r')) ++i;
          if (i == text.size()) return bad(i);
          if (text[i] != '=') return bad(i - 1);
        }
        while (i < text.size() && (text[i] == '\n' || text[i] == '\r')) ++i;
        // Only line breaks may follow the padding.
        if (i != text.size()) return bad(i);
        padded = true;
        break;
      }
      size_t v = alphabet.find(c);
      if (v == std::string_view::npos) return bad(i);
      acc = acc << bits | v;
      ++got;
      ++i;
    }
    size_t bytes = got * bits / 8;
    // Moves a short group to where a full one would have its bits, so the same shifts extract the
    // bytes. For 2 base64 symbols, 12 bits move up by 12 and one byte is taken; the 4 bits left
    // over are dropped.
    acc <<= (groupChars - got) * bits;
    size_t total = groupChars * bits / 8;
    for (size_t k = 0; k < bytes; ++k) out += static_cast<char>(acc >> ((total - 1 - k) * 8));
    if (padded) return out;
  }
}

}  // namespace

std::string base64Encode(std::string_view data) { return encode(data, kB64, 6, 3, 4); }
errors::Result<std::string> base64Decode(std::string_view text) {
  return decode(text, kB64, 6, 4, "base64", {2, 3});
}
std::string base32Encode(std::string_view data) { return encode(data, kB32, 5, 5, 8); }
errors::Result<std::string> base32Decode(std::string_view text) {
  // Line breaks are dropped before decoding, so error offsets count only the rest.
  std::string joined;
  for (char c : text)
    if (c != '\n' && c != '\r') joined += c;
  // These symbol counts carry 1, 2, 3 and 4 whole bytes; 1, 3 and 6 symbols match no number of
  // bytes.
  return decode(joined, kB32, 5, 8, "base32", {2, 4, 5, 7});
}

}  // namespace funcs
