// Encodings, digests and random identifiers.
#include <openssl/evp.h>

#include "funcs/base_codec.h"
#include "funcs/random.h"
#include "funcs/support.h"

namespace funcs {

namespace {

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Bytes are read as unsigned because a negative char would shift to a negative index. 0xaf gives
  // "af".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string digest(const EVP_MD* md, std::string_view data) {
  unsigned char buf[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // EVP_Digest sets n to the digest's length, so the hex text is twice n characters long.
  EVP_Digest(data.data(), data.size(), buf, &n, md, nullptr);
  return hex(std::string_view(reinterpret_cast<char*>(buf), n));
}

std::string uuidv4() {
  std::string b = randomBytes(16);
  // The high four bits of byte 6 carry the UUID version, 4, and the top two bits of byte 8 the
  // variant, binary 10; the other bits stay random. 0xab becomes 0x4b here.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  std::string h = hex(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20);
}

uint32_t adler32(std::string_view s) {
  uint32_t a = 1, b = 0;
  for (unsigned char c : s) {
    // Reducing at each step keeps both sums below 65521, so they cannot overflow and each fits 16
    // bits of the result. For "a" both end at 98, giving 98 * 65536 + 98 = 6422626; empty input
    // gives 1.
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

}  // namespace

void registerEncodings(gotmpl::FuncMap& m) {
  def(m, "b64enc", {P::String},
      [](Args a) -> Result { return Value::String(base64Encode(a[0].asString())); });
  def(m, "b32enc", {P::String},
      [](Args a) -> Result { return Value::String(base32Encode(a[0].asString())); });
  // Decoding failures come back as the text of the error, not as a failure.
  def(m, "b64dec", {P::String}, [](Args a) -> Result {
    // A template sees a string either way and cannot tell decoded data from an error text by type.
    auto r = base64Decode(a[0].asString());
    return Value::String(r ? *r : r.error().message());
  });
  def(m, "b32dec", {P::String}, [](Args a) -> Result {
    auto r = base32Decode(a[0].asString());
    return Value::String(r ? *r : r.error().message());
  });
  def(m, "sha1sum", {P::String},
      [](Args a) -> Result { return Value::String(digest(EVP_sha1(), a[0].asString())); });
  def(m, "sha256sum", {P::String},
      [](Args a) -> Result { return Value::String(digest(EVP_sha256(), a[0].asString())); });
  def(m, "uuidv4", {}, [](Args) -> Result { return Value::String(uuidv4()); });
  // The checksum is written in decimal, unlike the SHA digests, which are hex.
  def(m, "adler32sum", {P::String},
      [](Args a) -> Result { return Value::String(std::to_string(adler32(a[0].asString()))); });
}

}  // namespace funcs
