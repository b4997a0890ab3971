// Private keys and their PEM forms (OpenSSL underneath).
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "errors/error.h"

namespace funcs {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

/// A new key: "rsa" (`bits` long), "dsa" (2048 bits), "ecdsa" (P-256) or "ed25519".
errors::Result<Pkey> generateKey(const std::string& type, int rsaBits = 4096);
/// The key in its traditional PEM form ("RSA PRIVATE KEY", "EC PRIVATE KEY" ...),
/// PKCS#8 ("PRIVATE KEY") for kinds without one (Ed25519).
std::string keyPem(EVP_PKEY* key);
/// The last OpenSSL error as text.
std::string opensslError();

}  // namespace funcs
