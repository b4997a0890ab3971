// Certificates: a CA, self-signed and CA-signed server certificates, and
// records assembled from existing PEM data. Results are records with the
// fields Cert and Key (PEM texts).
#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "funcs/base_codec.h"
#include "funcs/pem_keys.h"
#include "funcs/support.h"

namespace funcs {

namespace {

// Stored as the record's type name and quoted in type errors; certificateParts goes by the fields
// and does not compare it.
constexpr const char* kCertificateType = "funcs.certificate";

// Makes Cert the owner of its X509. Plain X509 pointers in the functions below are borrowed.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using Cert = std::unique_ptr<X509, X509Free>;

Value certificateRecord(std::string cert, std::string key) {
  value::Record r;
  r.typeName = kCertificateType;
  r.fields = {{"Cert", Value::String(std::move(cert))}, {"Key", Value::String(std::move(key))}};
  return Value::FromRecord(std::move(r));
}

std::string certPem(X509* x) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, x);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // data points into the BIO's own buffer, so the text must be copied before the BIO is freed.
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

// value uses OpenSSL's configuration syntax, as in "critical,CA:TRUE". Returns false if the value
// cannot be parsed or the extension cannot be added.
bool addExtension(X509* x, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  // X509_add_ext stores a copy, so ext is freed here whether or not adding worked; -1 appends it
  // at the end.
  bool ok = X509_add_ext(x, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// What a certificate should say, apart from its keys: ips and dns become subject alternative
// names, days is the lifetime counted from now, and ca selects the usages of an authority.
struct CertSpec {
  std::string cn;
  std::vector<std::string> ips, dns;
  int64_t days = 0;
  bool ca = false;
};

// Builds and signs a certificate for `key`; `issuer`/`issuerKey` null means self-signed.
errors::Result<Cert> makeCert(const CertSpec& spec, EVP_PKEY* key, X509* issuer,
                              EVP_PKEY* issuerKey) {
  Cert x(X509_new());
  // The version field counts from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(x.get(), 2);
  BIGNUM* serial = BN_new();
  // A random serial needs no record of earlier ones to keep certificates of one issuer apart.
  BN_rand(serial, 128, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(x.get()));
  BN_free(serial);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  // A null start time means the current time.
  X509_time_adj_ex(X509_getm_notAfter(x.get()), static_cast<int>(spec.days), 0, nullptr);
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(spec.cn.c_str()), -1, -1, 0);
  // The name is copied, so for a self-signed certificate the CN entry must already have been added
  // at this point.
  X509_set_issuer_name(x.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(x.get(), key);
  // A self-signed certificate is its own issuer in the extension context too.
  X509* signer = issuer ? issuer : x.get();
  // The chain stops at the first extension that fails; the result is looked at just before
  // signing.
  bool ok = addExtension(x.get(), signer, NID_key_usage,
                         spec.ca ? "critical,digitalSignature,keyEncipherment,keyCertSign"
                                 : "critical,digitalSignature,keyEncipherment") &&
            addExtension(x.get(), signer, NID_ext_key_usage, "serverAuth,clientAuth") &&
            addExtension(x.get(), signer, NID_basic_constraints,
                         spec.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  // Builds one list such as "DNS:a,DNS:b", names before IP addresses. With both lists empty the
  // extension is left out.
  std::string san;
  for (const auto& d : spec.dns) san += (san.empty() ? "DNS:" : ",DNS:") + d;
  for (const auto& ip : spec.ips) san += (san.empty() ? "IP:" : ",IP:") + ip;
  if (ok && !san.empty()) ok = addExtension(x.get(), signer, NID_subject_alt_name, san);
  EVP_PKEY* signingKey = issuerKey ? issuerKey : key;
  int kind = EVP_PKEY_get_base_id(signingKey);
  // parseGivenKey also accepts DSA keys; they are turned down here, before OpenSSL is asked to
  // sign with them.
  if (kind != EVP_PKEY_RSA && kind != EVP_PKEY_EC && kind != EVP_PKEY_ED25519)
    return errors::fail(
        "error creating certificate: x509: certificate private key does not implement "
        "crypto.Signer");
  // Ed25519 signs the whole message itself: no separate digest.
  const EVP_MD* md = kind == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
  // Signing comes last because the signature covers all the fields and extensions set above.
  // X509_sign returns the signature's size, so zero or less is a failure.
  if (!ok || X509_sign(x.get(), signingKey, md) <= 0)
    return errors::fail("error creating certificate: " + opensslError());
  return x;
}

// Copies a list of texts, with nil counting as empty. what is the prefix of the error for the
// first bad item, and ip demands that each item parse as IPv4 or IPv6.
errors::Result<std::vector<std::string>> texts(const Value& list, const char* what, bool ip) {
  std::vector<std::string> out;
  if (list.isNil()) return out;
  for (const Value& v : list.list()) {
    if (!v.isString()) return failWith(std::string(what) + strval(v) + " is not a string");
    if (ip) {
      // Sixteen bytes hold either address family. The parsed form is dropped: makeCert needs the
      // text.
      unsigned char buf[16];
      if (inet_pton(AF_INET, v.asString().c_str(), buf) != 1 &&
          inet_pton(AF_INET6, v.asString().c_str(), buf) != 1)
        return failWith(std::string(what) + v.asString());
    }
    out.push_back(v.asString());
  }
  return out;
}

// Relies on the functions that call it sharing their first four parameters: common name, IPs, DNS
// names, days. ca keeps its default of false.
errors::Result<CertSpec> specFrom(Args a) {
  CertSpec s;
  s.cn = a[0].asString();
  auto ips = texts(a[1], "error parsing ip: ", true);
  if (!ips) return std::unexpected(ips.error());
  auto dns = texts(a[2], "error processing alternate dns name: ", false);
  if (!dns) return std::unexpected(dns.error());
  s.ips = *ips;
  s.dns = *dns;
  s.days = a[3].asInt();
  return s;
}

// A certificate for `key`, or for a new RSA key when it is null.
Result issue(const CertSpec& spec, X509* issuer, EVP_PKEY* issuerKey, EVP_PKEY* key = nullptr) {
  // Owns a generated key. It is declared outside the branch because key only borrows from it and
  // is used until the return.
  Pkey fresh;
  if (!key) {
    auto made = generateKey("rsa", 2048);
    if (!made) return failWith("error generating key: " + made.error().message());
    fresh = std::move(*made);
    key = fresh.get();
  }
  auto cert = makeCert(spec, key, issuer, issuerKey);
  if (!cert) return std::unexpected(cert.error());
  return certificateRecord(certPem(cert->get()), keyPem(key));
}

// A private key given as PEM text: PKCS#1 RSA, SEC 1 EC, PKCS#8 or DSA.
errors::Result<Pkey> parseGivenKey(const std::string& pem) {
  auto fail = [](const std::string& why) { return errors::fail("parsing private key: " + why); };
  // 11 is the length of the BEGIN marker with its trailing space, so type becomes the words
  // between the marker and the closing dashes, such as "RSA PRIVATE KEY".
  size_t begin = pem.find("-----BEGIN ");
  size_t typeEnd = begin == std::string::npos ? begin : pem.find("-----", begin + 11);
  if (typeEnd == std::string::npos || pem.find("-----END ", typeEnd) == std::string::npos)
    return fail("no PEM data in input");
  std::string type = pem.substr(begin + 11, typeEnd - begin - 11);
  // The label serves the error texts and turns away other block types; the OpenSSL reader works
  // out the format from the block itself.
  const char* what = type == "RSA PRIVATE KEY"   ? "RSA"
                     : type == "EC PRIVATE KEY"  ? "EC"
                     : type == "PRIVATE KEY"     ? "PKCS#8"
                     : type == "DSA PRIVATE KEY" ? "DSA"
                                                 : nullptr;
  if (!what) return fail("no private key data in PEM block of type " + type);
  std::string block = pem.substr(begin);
  // A memory BIO over a buffer does not copy it, so block must stay alive until the BIO is freed.
  BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
  EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!k) return fail(std::string("parsing ") + what + " private key from PEM: " + opensslError());
  return Pkey(k);
}

// Reads the first certificate in the text; later ones in a chain are ignored. The returned Cert
// owns it.
errors::Result<Cert> parseCert(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!x) return errors::fail("unable to decode certificate");
  return Cert(x);
}

// Used for the CA key of a record and for buildCustomCert. Unlike parseGivenKey it has one fixed
// error text, whatever the cause.
errors::Result<Pkey> parseKey(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!k) return errors::fail("error parsing private key: no PEM data in input");
  return Pkey(k);
}

// The PEM texts of a certificate record.
std::optional<std::pair<std::string, std::string>> certificateParts(const Value& v) {
  // Goes by shape: a record with the text fields Cert and Key will do, and anything else gives
  // nullopt, which callers report as a type error.
  if (v.kind() != value::Kind::Record) return std::nullopt;
  const Value* c = v.record().field("Cert");
  const Value* k = v.record().field("Key");
  if (!c || !k || !c->isString() || !k->isString()) return std::nullopt;
  return std::pair{c->asString(), k->asString()};
}

}  // namespace

void registerCerts(gotmpl::FuncMap& m) {
  // Null issuer arguments make the CA sign itself, and the final true sets ca.
  def(m, "genCA", {P::String, P::Int}, [](Args a) {
    return issue(CertSpec{a[0].asString(), {}, {}, a[1].asInt(), true}, nullptr, nullptr);
  });
  def(m, "genSelfSignedCert", {P::String, P::List, P::List, P::Int}, [](Args a) -> Result {
    auto spec = specFrom(a);
    if (!spec) return std::unexpected(spec.error());
    return issue(*spec, nullptr, nullptr);
  });
  def(m, "genSignedCert", {P::String, P::List, P::List, P::Int, P::Any}, [](Args a) -> Result {
    auto parts = certificateParts(a[4]);
    if (!parts)
      return failWith(std::string("wrong type for value; expected ") + kCertificateType + "; got " +
                      a[4].typeName());
    auto spec = specFrom(a);
    if (!spec) return std::unexpected(spec.error());
    auto caCert = parseCert(parts->first);
    if (!caCert) return failWith("error parsing ca certificate: " + caCert.error().message());
    auto caKey = parseKey(parts->second);
    if (!caKey) return std::unexpected(caKey.error());
    // caCert and caKey keep ownership; issue only borrows them for the call.
    return issue(*spec, caCert->get(), caKey->get());
  });
  // The same with a key given as PEM text instead of a new one.
  def(m, "genCAWithKey", {P::String, P::Int, P::String}, [](Args a) -> Result {
    auto key = parseGivenKey(a[2].asString());
    if (!key) return std::unexpected(key.error());
    return issue(CertSpec{a[0].asString(), {}, {}, a[1].asInt(), true}, nullptr, nullptr,
                 key->get());
  });
  // Here key belongs to this function, so issue generates none and the record carries the given
  // key as keyPem writes it.
  def(m, "genSelfSignedCertWithKey", {P::String, P::List, P::List, P::Int, P::String},
      [](Args a) -> Result {
        auto spec = specFrom(a);
        if (!spec) return std::unexpected(spec.error());
        auto key = parseGivenKey(a[4].asString());
        if (!key) return std::unexpected(key.error());
        return issue(*spec, nullptr, nullptr, key->get());
      });
  def(m, "genSignedCertWithKey", {P::String, P::List, P::List, P::Int, P::Any, P::String},
      [](Args a) -> Result {
        // The order of the checks decides which error is reported when several arguments are bad:
        // the CA record, the lists, the given key, then the CA's certificate and key.
        auto parts = certificateParts(a[4]);
        if (!parts)
          return failWith(std::string("wrong type for value; expected ") + kCertificateType +
                          "; got " + a[4].typeName());
        auto spec = specFrom(a);
        if (!spec) return std::unexpected(spec.error());
        auto key = parseGivenKey(a[5].asString());
        if (!key) return std::unexpected(key.error());
        auto caCert = parseCert(parts->first);
        if (!caCert) return failWith("error parsing ca certificate: " + caCert.error().message());
        auto caKey = parseKey(parts->second);
        if (!caKey) return std::unexpected(caKey.error());
        return issue(*spec, caCert->get(), caKey->get(), key->get());
      });
  def(m, "buildCustomCert", {P::String, P::String}, [](Args a) -> Result {
    auto cert = base64Decode(a[0].asString());
    if (!cert) return failWith("unable to decode base64 certificate");
    auto key = base64Decode(a[1].asString());
    if (!key) return failWith("unable to decode base64 private key");
    // Parsing is only a check here and its results are dropped; the record keeps the decoded texts
    // as they were given.
    if (auto c = parseCert(*cert); !c) return std::unexpected(c.error());
    if (auto k = parseKey(*key); !k) return std::unexpected(k.error());
    return certificateRecord(*cert, *key);
  });
}

}  // namespace funcs
