/*
 * Generates private keys by type name and writes them as unencrypted PEM text. generateKey returns
 * an owning Pkey, and keyPem only borrows its raw pointer. When generation fails, opensslError
 * supplies the message from OpenSSL's error queue.
 */
#include "funcs/pem_keys.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace funcs {

// Removes the oldest entry from the calling thread's queue, so a second call gives the next one or
// "unknown error".
std::string opensslError() {
  unsigned long e = ERR_get_error();
  if (!e) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

namespace {

struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// A DSA key is drawn from domain parameters, so one context generates those and a second, built on
// them, makes the key.
errors::Result<Pkey> generateDsa() {
  PkeyCtx pctx(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr));
  EVP_PKEY* params = nullptr;
  if (!pctx || EVP_PKEY_paramgen_init(pctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx.get(), 2048) <= 0 ||
      EVP_PKEY_paramgen(pctx.get(), &params) <= 0)
    return errors::fail(opensslError());
  Pkey p(params);
  PkeyCtx kctx(EVP_PKEY_CTX_new(p.get(), nullptr));
  EVP_PKEY* key = nullptr;
  if (!kctx || EVP_PKEY_keygen_init(kctx.get()) <= 0 || EVP_PKEY_keygen(kctx.get(), &key) <= 0)
    return errors::fail(opensslError());
  return Pkey(key);
}

}  // namespace

errors::Result<Pkey> generateKey(const std::string& type, int rsaBits) {
  EVP_PKEY* key = nullptr;
  if (type == "rsa")
    key = EVP_RSA_gen(static_cast<unsigned>(rsaBits));
  else if (type == "ecdsa")
    key = EVP_EC_gen("P-256");
  else if (type == "dsa")
    return generateDsa();
  else if (type == "ed25519")
    key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  else
    return errors::fail("Unknown type " + type);
  // Reached by rsa, ecdsa and ed25519; dsa has already returned with its own error.
  if (!key) return errors::fail(opensslError());
  return Pkey(key);
}

std::string keyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // Keys without a traditional form (Ed25519 ...) are written as PKCS#8 "PRIVATE KEY".
  int id = EVP_PKEY_get_base_id(key);
  if (id == EVP_PKEY_RSA || id == EVP_PKEY_EC || id == EVP_PKEY_DSA)
    PEM_write_bio_PrivateKey_traditional(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  else
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // `data` points into the BIO's own buffer, so the text is copied by length before BIO_free
  // releases it.
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

}  // namespace funcs
