// The secrets plug-in's dec (before 4.0.0: writes FILE.dec) and decrypt (from
// 4.0.0: prints the clear text), whichever generation HELM_STAND_IN_PLUGINS
// lists, and enc for tests. "Encryption" is base64 below a marker line; a
// file without the marker is plain YAML and decrypts to itself.
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "fs/file.h"

namespace standin {

namespace {
// The newline is part of the marker, so a first line that ends in CRLF does not match and the file
// counts as plain.
constexpr std::string_view kMarker = "#stand-in-encrypted\n";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits them as four 6-bit indexes. The single byte "a" (97)
// gives indexes 24 and 16, then padding: "YQ==".
std::string base64(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    // Without the unsigned cast, a byte of 0x80 or more could sign-extend and overwrite the other
    // bits of the group.
    uint32_t n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
    if ((i / 3 + 1) % 19 == 0) out += '\n';  // 76-column lines
  }
  // Empty input still yields one newline, and input that ends on a full line yields a blank one;
  // unbase64 skips both.
  return out + "\n";
}

// Collects 6 bits per character and emits a byte once 8 are held. "YQ==" supplies 12 bits: one
// byte comes out and the 4 spare bits are dropped. Padding is skipped wherever it stands, and any
// other character outside the alphabet gives nullopt.
std::optional<std::string> unbase64(std::string_view in) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : in) {
    if (ch == '\n' || ch == '\r' || ch == ' ' || ch == '=') continue;
    size_t v = kAlphabet.find(ch);
    if (v == std::string_view::npos) return std::nullopt;
    // Old bits run off the top of the unsigned accumulator harmlessly, since only the low bits not
    // yet emitted are read.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// The listed plug-in's major version; 0 when it cannot be read.
int generation() { return std::atoi(pluginVersion("secrets").c_str()); }

std::optional<std::string> readInput(const std::string& path) {
  if (!fs::fileExists(path)) {
    fail("file does not exist: " + path);
    return std::nullopt;
  }
  auto content = fs::readFile(path);
  if (!content) fail(content.error().message());
  return content ? std::optional(*content) : std::nullopt;
}

// The clear text of the file at path; nullopt once the failure is reported.
std::optional<std::string> decrypted(const std::string& path) {
  auto content = readInput(path);
  if (!content) return std::nullopt;
  if (!content->starts_with(kMarker)) return content;
  auto decoded = unbase64(std::string_view(*content).substr(kMarker.size()));
  if (!decoded) fail("sops: failed to decrypt " + path);
  return decoded;
}
}  // namespace

int secretsDecCmd(const Call& c) {
  // Renamed in 4.0.0: what that generation says to the old word.
  if (generation() >= 4) return fail("unknown command \"dec\" for \"helm\"");
  const std::string path = c.inv.arg(0);
  auto plain = decrypted(path);
  if (!plain) return 1;
  if (auto st = fs::writeFile(path + ".dec", *plain, 0600); !st) return fail(st.error().message());
  return 0;
}

int secretsDecryptCmd(const Call& c) {
  if (generation() < 4) return fail("unknown command \"decrypt\" for \"helm\"");
  const std::string path = c.inv.arg(0);
  auto plain = decrypted(path);
  if (!plain) return 1;
  std::fwrite(plain->data(), 1, plain->size(), stdout);
  std::fprintf(stderr, "[helm-secrets] Decrypt: %s\n", path.c_str());
  return 0;
}

int secretsEncCmd(const Call& c) {
  const std::string path = c.inv.arg(0);
  auto content = readInput(path);
  if (!content) return 1;
  // Decryption removes one layer only, so encrypting twice would leave a file that decrypts to
  // base64 text.
  if (content->starts_with(kMarker)) return fail("already encrypted: " + path);
  if (auto st = fs::writeFile(path, std::string(kMarker) + base64(*content)); !st)
    return fail(st.error().message());
  std::printf("Encrypted %s\n", path.c_str());
  return 0;
}

}  // namespace standin
