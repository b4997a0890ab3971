// Keys and derived passwords.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <map>
#include <vector>

#include "funcs/pem_keys.h"
#include "funcs/support.h"

namespace funcs {

namespace {

// The site-password scheme: scrypt of the master password salted with the
// user name, HMAC of the site and counter, mapped through a template of
// character classes chosen by the first byte.
const std::map<std::string, std::vector<std::string>, std::less<>>& passwordTemplates() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> t = {
      {"maximum", {"anoxxxxxxxxxxxxxxxxx", "axxxxxxxxxxxxxxxxxno"}},
      {"long",
       {"CvcvnoCvcvCvcv", "CvcvCvcvnoCvcv", "CvcvCvcvCvcvno", "CvccnoCvcvCvcv", "CvccCvcvnoCvcv", "CvccCvcvCvcvno",
        "CvcvnoCvccCvcv", "CvcvCvccnoCvcv", "CvcvCvccCvcvno", "CvcvnoCvcvCvcc", "CvcvCvcvnoCvcc", "CvcvCvcvCvccno",
        "CvccnoCvccCvcv", "CvccCvccnoCvcv", "CvccCvccCvcvno", "CvcvnoCvccCvcc", "CvcvCvccnoCvcc", "CvcvCvccCvccno",
        "CvccnoCvcvCvcc", "CvccCvcvnoCvcc", "CvccCvcvCvccno"}},
      {"medium", {"CvcnoCvc", "CvcCvcno"}},
      {"short", {"Cvcn"}},
      {"basic", {"aaanaaan", "aannaaan", "aaannaaa"}},
      {"pin", {"nnnn"}},
  };
  return t;
}

std::string_view characterClass(char c) {
  switch (c) {
    case 'V': return "AEIOU";
    case 'C': return "BCDFGHJKLMNPQRSTVWXYZ";
    case 'v': return "aeiou";
    case 'c': return "bcdfghjklmnpqrstvwxyz";
    case 'A': return "AEIOUBCDFGHJKLMNPQRSTVWXYZ";
    case 'a': return "AEIOUaeiouBCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz";
    case 'n': return "0123456789";
    case 'o': return "@&%?,=[]_:-+*$#!'^~;()/.";
    default: return "AEIOUaeiouBCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz0123456789!@#$%^&*()";
  }
}

void appendBE32(std::string& s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s += static_cast<char>(v >> (8 * k));
}

Result derivePassword(uint32_t counter, const std::string& type, const std::string& password,
                      const std::string& user, const std::string& site) {
  auto it = passwordTemplates().find(type);
  if (it == passwordTemplates().end()) return Value::String("cannot find password template " + type);
  const std::string scope = "com.lyndir.masterpassword";
  std::string salt = scope;
  appendBE32(salt, static_cast<uint32_t>(user.size()));
  salt += user;
  unsigned char key[64];
  if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                     32768, 8, 2, 64 * 1024 * 1024, key, sizeof key) != 1)
    return failWith("failed to derive password: " + opensslError());
  std::string msg = scope;
  appendBE32(msg, static_cast<uint32_t>(site.size()));
  msg += site;
  appendBE32(msg, counter);
  unsigned char seed[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key, sizeof key, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), seed, &n);
  const std::string& tmpl = it->second[seed[0] % it->second.size()];
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    std::string_view cls = characterClass(tmpl[i]);
    out += cls[seed[i + 1] % cls.size()];
  }
  return Value::String(std::move(out));
}

}  // namespace

void registerCrypto(gotmpl::FuncMap& m) {
  def(m, "genPrivateKey", {P::String}, [](Args a) -> Result {
    const std::string& type = a[0].asString();
    if (type != "rsa" && type != "dsa" && type != "ecdsa") return Value::String("Unknown type " + type);
    auto key = generateKey(type);
    if (!key) return Value::String("failed to generate private key: " + key.error().message());
    return Value::String(keyPem(key->get()));
  });
  def(m, "derivePassword", {P::Int, P::String, P::String, P::String, P::String}, [](Args a) {
    return derivePassword(static_cast<uint32_t>(a[0].asInt()), a[1].asString(), a[2].asString(), a[3].asString(),
                          a[4].asString());
  });
}

}  // namespace funcs
