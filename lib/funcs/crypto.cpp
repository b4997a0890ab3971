// Keys, derived passwords, password hashes and symmetric encryption.
#include <crypt.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <map>
#include <vector>

#include "funcs/base_codec.h"
#include "funcs/pem_keys.h"
#include "funcs/random.h"
#include "funcs/support.h"

namespace funcs {

namespace {

// The site-password scheme: scrypt of the master password salted with the
// user name, HMAC of the site and counter, mapped through a template of
// character classes chosen by the first byte.
const std::map<std::string, std::vector<std::string>, std::less<>>& passwordTemplates() {
  // derivePassword picks a template by its index in the list and reads each letter through
  // characterClass, so reordering a list or changing a letter changes the passwords derived.
  static const std::map<std::string, std::vector<std::string>, std::less<>> t = {
      {"maximum", {"anoxxxxxxxxxxxxxxxxx", "axxxxxxxxxxxxxxxxxno"}},
      {"long",
       {"CvcvnoCvcvCvcv", "CvcvCvcvnoCvcv", "CvcvCvcvCvcvno", "CvccnoCvcvCvcv", "CvccCvcvnoCvcv",
        "CvccCvcvCvcvno", "CvcvnoCvccCvcv", "CvcvCvccnoCvcv", "CvcvCvccCvcvno", "CvcvnoCvcvCvcc",
        "CvcvCvcvnoCvcc", "CvcvCvcvCvccno", "CvccnoCvccCvcv", "CvccCvccnoCvcv", "CvccCvccCvcvno",
        "CvcvnoCvccCvcc", "CvcvCvccnoCvcc", "CvcvCvccCvccno", "CvccnoCvcvCvcc", "CvccCvcvnoCvcc",
        "CvccCvcvCvccno"}},
      {"medium", {"CvcnoCvc", "CvcCvcno"}},
      {"short", {"Cvcn"}},
      {"basic", {"aaanaaan", "aannaaan", "aaannaaa"}},
      {"pin", {"nnnn"}},
  };
  return t;
}

// Gives the characters a template letter stands for. Their order matters as much as their choice,
// because derivePassword indexes into the text with a derived byte.
std::string_view characterClass(char c) {
  switch (c) {
    case 'V':
      return "AEIOU";
    case 'C':
      return "BCDFGHJKLMNPQRSTVWXYZ";
    case 'v':
      return "aeiou";
    case 'c':
      return "bcdfghjklmnpqrstvwxyz";
    case 'A':
      return "AEIOUBCDFGHJKLMNPQRSTVWXYZ";
    case 'a':
      return "AEIOUaeiouBCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz";
    case 'n':
      return "0123456789";
    case 'o':
      return "@&%?,=[]_:-+*$#!'^~;()/.";
    // Reached for "x", the widest class, and for any letter not listed above.
    default:
      return "AEIOUaeiouBCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz0123456789!@#$%^&*()";
  }
}

// Appends the highest byte first, whatever the machine's byte order: 258 becomes the bytes 0, 0,
// 1, 2.
void appendBE32(std::string& s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s += static_cast<char>(v >> (8 * k));
}

// The same five inputs give the same password: nothing here is random or stored. The password and
// user name make the key, and the site and counter make the message hashed with it.
Result derivePassword(uint32_t counter, const std::string& type, const std::string& password,
                      const std::string& user, const std::string& site) {
  auto it = passwordTemplates().find(type);
  // An unknown type yields this sentence as the function's result, not an error, so rendering goes
  // on with it.
  if (it == passwordTemplates().end())
    return Value::String("cannot find password template " + type);
  const std::string scope = "com.lyndir.masterpassword";
  std::string salt = scope;
  // The length stands before the name, so the salt's layout is scope, 4 bytes of length, name. The
  // message below is laid out the same way, with the counter last.
  appendBE32(salt, static_cast<uint32_t>(user.size()));
  salt += user;
  unsigned char key[64];
  // With these settings scrypt needs 128 * 8 * 32768 bytes, 32 MiB, for its table alone. The
  // explicit limit of 64 MiB leaves room for that and the smaller buffers; OpenSSL's default limit
  // would refuse the call.
  if (EVP_PBE_scrypt(password.data(), password.size(),
                     reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), 32768, 8, 2,
                     64 * 1024 * 1024, key, sizeof key) != 1)
    return failWith("failed to derive password: " + opensslError());
  std::string msg = scope;
  appendBE32(msg, static_cast<uint32_t>(site.size()));
  msg += site;
  // Raising the counter changes the whole seed, which gives a new password for the same site.
  appendBE32(msg, counter);
  unsigned char seed[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key, sizeof key, reinterpret_cast<const unsigned char*>(msg.data()),
       msg.size(), seed, &n);
  // The first seed byte selects the template and is not used again. Each later byte serves one
  // character, and SHA-256 gives 32 bytes, so a template may have at most 31 letters.
  const std::string& tmpl = it->second[seed[0] % it->second.size()];
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    std::string_view cls = characterClass(tmpl[i]);
    // The byte is reduced to the size of the class: 137 for an "n" gives 137 % 10 = 7, the digit
    // 7.
    out += cls[seed[i + 1] % cls.size()];
  }
  return Value::String(std::move(out));
}

// A bcrypt hash ("$2a$10$..."); failures come back as text, as the library users know.
std::string bcryptHash(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  std::string random = randomBytes(16);
  // The cost of 10 means 2^10 rounds, and the 16 random bytes are the full size of a bcrypt salt.
  if (!crypt_gensalt_rn("$2a$", 10, random.data(), static_cast<int>(random.size()), salt,
                        sizeof salt))
    return "failed to encrypt string with bcrypt: cannot make a salt";
  // The structure must be zeroed before its first use. The hash lies inside it, so the return
  // below copies the text into a string before it goes away.
  crypt_data data{};
  const char* hash = crypt_rn(password.c_str(), salt, &data, sizeof data);
  // libcrypt can signal failure by a null pointer or by a text starting with "*", so both are
  // tested.
  if (!hash || hash[0] == '*') return "failed to encrypt string with bcrypt: hashing failed";
  return hash;
}

// The AES-256 key: the password's bytes, cut or padded with zeros to 32.
std::string aesKey(const std::string& password) {
  std::string key(32, '\0');
  std::copy_n(password.begin(), std::min<size_t>(password.size(), 32), key.begin());
  return key;
}

// AES-256-CBC over whole blocks, without padding of its own.
std::string cbc(const std::string& key, const std::string& iv, const std::string& in,
                bool encrypt) {
  // The spare block is room that EVP may use beyond the input size; the resize at the end cuts the
  // text to what was written.
  std::string out(in.size() + 16, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0, tail = 0;
  EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                    reinterpret_cast<const unsigned char*>(key.data()),
                    reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0);
  // The callers add and remove the padding themselves, so the input must be a multiple of 16
  // bytes. With padding left on, encryption would append another block and decryption would check
  // and strip the last one.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                   reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

// A random IV, then the text padded to whole blocks (PKCS#7) and encrypted; base64.
std::string encryptAES(const std::string& password, const std::string& plain) {
  if (plain.empty()) return "";
  // The pad runs from 1 to 16 and each added byte holds its count: 5 bytes of text get 11 bytes of
  // value 11. Text that already fills its blocks gets a whole extra block, so the last byte is a
  // count in every case.
  size_t pad = 16 - plain.size() % 16;
  std::string padded = plain + std::string(pad, static_cast<char>(pad));
  std::string iv = randomBytes(16);
  // The IV goes in front in the clear, since decryptAES needs it to undo the first block.
  return base64Encode(iv + cbc(aesKey(password), iv, padded, true));
}

// The reverse of encryptAES. A wrong password is not detected as such: the
// padding is not checked, only used, and failures are the ones that use gives.
Result decryptAES(const std::string& password, const std::string& text) {
  if (text.empty()) return Value::String("");
  auto raw = base64Decode(text);
  if (!raw) return std::unexpected(raw.error());
  // The first 16 bytes are the IV. The capacity in the message is worked out from the length of
  // the base64 text, not from the decoded bytes, so 8 characters report 6.
  if (raw->size() < 16)
    return failWith(fmt::format("runtime error: slice bounds out of range [:16] with capacity {}",
                                text.size() / 4 * 3));
  std::string body = raw->substr(16);
  if (body.size() % 16 != 0) return failWith("crypto/cipher: input not full blocks");
  // An IV with nothing after it passes the block test, as 0 is a multiple of 16, and must stop
  // here: plain.back() needs at least one byte.
  if (body.empty()) return failWith("runtime error: index out of range [-1]");
  std::string plain = cbc(aesKey(password), raw->substr(0, 16), body, false);
  // The last byte says how many to drop, read as unsigned so that 128 and above do not turn
  // negative. From 16 bytes ending in 11, 5 are kept; ending in 200, the result is -184 and the
  // call fails.
  auto keep = static_cast<int64_t>(plain.size()) - static_cast<unsigned char>(plain.back());
  if (keep < 0)
    return failWith(fmt::format("runtime error: slice bounds out of range [:{}]", keep));
  plain.resize(static_cast<size_t>(keep));
  return Value::String(std::move(plain));
}

}  // namespace

void registerCrypto(gotmpl::FuncMap& m) {
  def(m, "genPrivateKey", {P::String}, [](Args a) -> Result {
    const std::string& type = a[0].asString();
    // The types are checked first, so generateKey is called only with one of these four. Both this
    // refusal and a failed generation come back as text, not as an error.
    if (type != "rsa" && type != "dsa" && type != "ecdsa" && type != "ed25519")
      return Value::String("Unknown type " + type);
    auto key = generateKey(type);
    if (!key) return Value::String("failed to generate private key: " + key.error().message());
    return Value::String(keyPem(key->get()));
  });
  def(m, "bcrypt", {P::String},
      [](Args a) -> Result { return Value::String(bcryptHash(a[0].asString())); });
  def(m, "htpasswd", {P::String, P::String}, [](Args a) -> Result {
    const std::string& user = a[0].asString();
    // The colon separates the name from the hash in the line built below, so a name holding one
    // could not be told apart from it.
    if (user.find(':') != std::string::npos) return Value::String("invalid username: " + user);
    return Value::String(user + ":" + bcryptHash(a[1].asString()));
  });
  def(m, "encryptAES", {P::String, P::String},
      [](Args a) -> Result { return Value::String(encryptAES(a[0].asString(), a[1].asString())); });
  def(m, "decryptAES", {P::String, P::String},
      [](Args a) { return decryptAES(a[0].asString(), a[1].asString()); });
  def(m, "derivePassword", {P::Uint32, P::String, P::String, P::String, P::String}, [](Args a) {
    return derivePassword(static_cast<uint32_t>(a[0].asUint()), a[1].asString(), a[2].asString(),
                          a[3].asString(), a[4].asString());
  });
}

}  // namespace funcs
