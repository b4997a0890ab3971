// The library's table as a whole: every name is there, callable with the
// parameter kinds the engine converts to; and the functions whose results are
// random or time-dependent, checked by shape and validity.
#include <crypt.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <set>

#include "funcs/funcs.h"
#include "value/limits.h"

namespace {

using gotmpl::Param;
using value::Value;

constexpr const char* kNames[] = {
    // dates
    "date",
    "date_in_zone",
    "date_modify",
    "now",
    "htmlDate",
    "htmlDateInZone",
    "dateInZone",
    "dateModify",
    "ago",
    "toDate",
    // text
    "hello",
    "abbrev",
    "abbrevboth",
    "trunc",
    "trim",
    "upper",
    "lower",
    "title",
    "untitle",
    "substr",
    "repeat",
    "trimall",
    "trimAll",
    "trimSuffix",
    "trimPrefix",
    "nospace",
    "initials",
    "randAlphaNum",
    "randAlpha",
    "randAscii",
    "randNumeric",
    "swapcase",
    "shuffle",
    "snakecase",
    "camelcase",
    "wrap",
    "wrapWith",
    "contains",
    "hasPrefix",
    "hasSuffix",
    "quote",
    "squote",
    "cat",
    "indent",
    "nindent",
    "replace",
    "plural",
    "split",
    "splitList",
    "join",
    "sortAlpha",
    // regular expressions
    "regexMatch",
    "regexFindAll",
    "regexFind",
    "regexReplaceAll",
    "regexReplaceAllLiteral",
    "regexSplit",
    // conversions
    "toString",
    "toStrings",
    "atoi",
    "int64",
    "int",
    "float64",
    "toJson",
    "toPrettyJson",
    // arithmetic
    "until",
    "untilStep",
    "add1",
    "add",
    "sub",
    "div",
    "mod",
    "mul",
    "biggest",
    "max",
    "min",
    "ceil",
    "floor",
    "round",
    // defaults, types, failure
    "default",
    "empty",
    "coalesce",
    "ternary",
    "typeOf",
    "typeIs",
    "typeIsLike",
    "kindOf",
    "kindIs",
    "fail",
    // lists
    "tuple",
    "list",
    "append",
    "push",
    "prepend",
    "first",
    "rest",
    "last",
    "initial",
    "reverse",
    "uniq",
    "without",
    "has",
    "compact",
    // dictionaries
    "dict",
    "set",
    "unset",
    "hasKey",
    "pluck",
    "keys",
    "pick",
    "omit",
    "merge",
    // environment and paths
    "env",
    "expandenv",
    "base",
    "dir",
    "clean",
    "ext",
    "isAbs",
    // encodings and digests
    "b64enc",
    "b64dec",
    "b32enc",
    "b32dec",
    "sha1sum",
    "sha256sum",
    "uuidv4",
    // keys and certificates
    "genPrivateKey",
    "derivePassword",
    "buildCustomCert",
    "genCA",
    "genSelfSignedCert",
    "genSignedCert",
    // versions
    "semver",
    "semverCompare",
};

// The names the library carries beyond the classic ones.
constexpr const char* kExtraNames[] = {
    "add1f",
    "addf",
    "adler32sum",
    "all",
    "any",
    "bcrypt",
    "chunk",
    "concat",
    "decryptAES",
    "deepCopy",
    "deepEqual",
    "dig",
    "divf",
    "duration",
    "durationRound",
    "encryptAES",
    "fromJson",
    "genCAWithKey",
    "genSelfSignedCertWithKey",
    "genSignedCertWithKey",
    "getHostByName",
    "htpasswd",
    "kebabcase",
    "maxf",
    "mergeOverwrite",
    "minf",
    "mulf",
    "mustAppend",
    "mustChunk",
    "mustCompact",
    "mustDateModify",
    "mustDeepCopy",
    "mustFirst",
    "mustFromJson",
    "mustHas",
    "mustInitial",
    "mustLast",
    "mustMerge",
    "mustMergeOverwrite",
    "mustPrepend",
    "mustRegexFind",
    "mustRegexFindAll",
    "mustRegexMatch",
    "mustRegexReplaceAll",
    "mustRegexReplaceAllLiteral",
    "mustRegexSplit",
    "mustRest",
    "mustReverse",
    "mustSlice",
    "mustToDate",
    "mustToJson",
    "mustToPrettyJson",
    "mustToRawJson",
    "mustUniq",
    "mustWithout",
    "must_date_modify",
    "osBase",
    "osClean",
    "osDir",
    "osExt",
    "osIsAbs",
    "randBytes",
    "randInt",
    "regexQuoteMeta",
    "seq",
    "splitn",
    "subf",
    "toDecimal",
    "toRawJson",
    "unixEpoch",
    "urlJoin",
    "urlParse",
    "values",
};

const gotmpl::Func& fn(const std::string& name) {
  const auto& lib = funcs::library();
  auto it = lib.find(name);
  if (it == lib.end()) throw std::runtime_error("missing function " + name);
  return it->second;
}

errors::Result<Value> call(const std::string& name, std::vector<Value> args) {
  return fn(name).call(args);
}

std::string text(const std::string& name, std::vector<Value> args) {
  auto r = call(name, std::move(args));
  EXPECT_TRUE(r.has_value()) << name << ": " << r.error().message();
  return r && r->isString() ? r->asString() : "";
}

TEST(Library, HasEveryName) {
  std::set<std::string> unique(std::begin(kNames), std::end(kNames));
  EXPECT_EQ(unique.size(), 134u) << "the list above names each function once";
  for (const char* name : kNames) EXPECT_TRUE(funcs::library().contains(name)) << name;
  std::set<std::string> extra(std::begin(kExtraNames), std::end(kExtraNames));
  EXPECT_EQ(extra.size(), 73u) << "the list of further names names each function once";
  for (const char* name : kExtraNames) EXPECT_TRUE(funcs::library().contains(name)) << name;
  EXPECT_EQ(funcs::library().size(), unique.size() + extra.size())
      << "no function beyond the lists";
}

TEST(Library, DeclaresParameterKinds) {
  const struct {
    const char* name;
    std::vector<Param> params;
    std::optional<Param> variadic;
  } cases[] = {
      {"substr", {Param::Int, Param::Int, Param::String}, std::nullopt},
      {"add", {}, Param::Any},
      {"round", {Param::Any, Param::Int}, Param::Float64},
      {"dateModify", {Param::String, Param::Time}, std::nullopt},
      {"merge", {Param::Map}, Param::Map},
      {"pick", {Param::Map}, Param::String},
      {"ternary", {Param::Any, Param::Any, Param::Bool}, std::nullopt},
      {"genSelfSignedCert", {Param::String, Param::List, Param::List, Param::Int}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fn(c.name).params, c.params) << c.name;
    EXPECT_EQ(fn(c.name).variadic, c.variadic) << c.name;
  }
}

TEST(Library, HugeResultsFailInsteadOfExhaustingMemory) {
  const struct {
    const char* name;
    std::vector<Value> args;
    const char* message;
  } cases[] = {
      {"repeat",
       {Value::Int(99999999999), Value::String("ab")},
       "repeat: result of 99999999999 x 2 bytes"},
      {"until",
       {Value::Int(99999999999)},
       "range of 99999999999 elements is larger than the limit"},
      {"untilStep",
       {Value::Int(0), Value::Int(int64_t(1) << 62), Value::Int(1)},
       "elements is larger than the limit"},
      {"randAlpha", {Value::Int(int64_t(1) << 40)}, "is longer than the limit"},
      {"randBytes", {Value::Int(int64_t(1) << 40)}, "are more than the limit"},
  };
  for (const auto& c : cases) {
    auto r = call(c.name, c.args);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_NE(r.error().message().find(c.message), std::string::npos) << r.error().message();
  }
  // Just below the bound still works.
  auto r = call("until", {Value::Int(1000)});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->list().size(), 1000u);
}

TEST(Random, TextsHaveTheRequestedLengthAndAlphabet) {
  const struct {
    const char* name;
    bool (*allowed)(char);
  } cases[] = {
      {"randAlphaNum", [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }},
      {"randAlpha", [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }},
      {"randNumeric", [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }},
      {"randAscii", [](char c) { return c >= ' ' && c <= '~'; }},
  };
  for (const auto& c : cases) {
    std::string s = text(c.name, {Value::Int(200)});
    EXPECT_EQ(s.size(), 200u) << c.name;
    for (char ch : s) EXPECT_TRUE(c.allowed(ch)) << c.name << " gave " << ch;
    EXPECT_NE(s, text(c.name, {Value::Int(200)})) << c.name << " repeats itself";
    EXPECT_EQ(text(c.name, {Value::Int(0)}), "");
  }
}

TEST(Random, BytesAndIntegers) {
  std::set<std::string> seen;
  for (int n : {1, 2, 3, 16, 100}) {
    std::string enc = text("randBytes", {Value::Int(n)});
    EXPECT_EQ(enc.size(), size_t((n + 2) / 3 * 4)) << n;
    EXPECT_EQ(text("b64dec", {Value::String(enc)}).size(), size_t(n));
    seen.insert(enc);
  }
  EXPECT_EQ(text("randBytes", {Value::Int(0)}), "");
  std::set<int64_t> drawn;
  for (int i = 0; i < 200; ++i) {
    auto r = call("randInt", {Value::Int(-3), Value::Int(3)});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->typeName(), "int");
    EXPECT_GE(r->asInt(), -3);
    EXPECT_LT(r->asInt(), 3);
    drawn.insert(r->asInt());
  }
  EXPECT_EQ(drawn.size(), 6u) << "every value of the range comes up";
}

TEST(Crypto, PasswordHashesVerify) {
  for (const char* pw : {"", "pw", "a much longer password with spaces and ünïcode"}) {
    std::string hash = text("bcrypt", {Value::String(pw)});
    ASSERT_EQ(hash.size(), 60u) << hash;
    EXPECT_EQ(hash.rfind("$2a$10$", 0), 0u) << hash;
    crypt_data data{};
    EXPECT_EQ(std::string(crypt_r(pw, hash.c_str(), &data)), hash)
        << "the hash checks the password";
    EXPECT_NE(text("bcrypt", {Value::String(pw)}), hash) << "salted afresh";
  }
  std::string line = text("htpasswd", {Value::String("admin"), Value::String("pw")});
  ASSERT_EQ(line.rfind("admin:$2a$10$", 0), 0u) << line;
  crypt_data data{};
  EXPECT_EQ(std::string(crypt_r("pw", line.c_str() + 6, &data)), line.substr(6));
}

TEST(Crypto, AesRoundTripsAndHidesTheText) {
  for (size_t n : {1u, 15u, 16u, 17u, 40u}) {
    std::string plain(n, 'x');
    std::string enc = text("encryptAES", {Value::String("key"), Value::String(plain)});
    std::string raw = text("b64dec", {Value::String(enc)});
    EXPECT_EQ(raw.size(), 16 + (n / 16 + 1) * 16) << "an IV, then whole blocks";
    // A short text may turn up in random bytes by chance; eight bytes do not.
    if (n >= 8) {
      EXPECT_EQ(raw.find(plain), std::string::npos) << n;
    }
    EXPECT_NE(text("encryptAES", {Value::String("key"), Value::String(plain)}), enc)
        << "a fresh IV each time";
    EXPECT_EQ(text("decryptAES", {Value::String("key"), Value::String(enc)}), plain) << n;
  }
  // Keys longer than 32 bytes are cut: only the first 32 count.
  std::string longKey(40, 'k'), other = std::string(32, 'k') + "zzzzzzzz";
  std::string enc = text("encryptAES", {Value::String(longKey), Value::String("secret")});
  EXPECT_EQ(text("decryptAES", {Value::String(other), Value::String(enc)}), "secret");
}

TEST(Network, GetHostByNameUsesTheSystemResolver) {
  std::set<std::string> known;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  ASSERT_EQ(getaddrinfo("localhost", nullptr, &hints, &res), 0);
  for (addrinfo* a = res; a; a = a->ai_next) {
    char host[NI_MAXHOST];
    if (getnameinfo(a->ai_addr, a->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
      known.insert(host);
  }
  freeaddrinfo(res);
  for (int i = 0; i < 5; ++i) {
    std::string addr = text("getHostByName", {Value::String("localhost")});
    EXPECT_TRUE(known.contains(addr)) << addr;
  }
  EXPECT_EQ(text("getHostByName", {Value::String("127.0.0.1")}), "127.0.0.1");
  auto missing = call("getHostByName", {Value::String("no-such-host.invalid")});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "lookup no-such-host.invalid: no such host");
}

TEST(Dates, RoughDurationOfATimeIsTheTimeSince) {
  auto then = call("toDate", {Value::String("2006-01-02"), Value::String("2019-06-01")});
  ASSERT_TRUE(then);
  std::string years = text("durationRound", {*then});
  ASSERT_GE(years.size(), 2u);
  EXPECT_EQ(years.back(), 'y');
  EXPECT_GE(std::stoi(years), 7);
}

TEST(Random, ShuffleKeepsTheRunes) {
  std::string in = "héllo wörld ✓";
  std::string out = text("shuffle", {Value::String(in)});
  auto sorted = [](const std::string& s) {
    std::multiset<std::string> runes;  // each rune's UTF-8 bytes
    for (size_t i = 0; i < s.size();) {
      size_t n = 1;
      while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
      runes.insert(s.substr(i, n));
      i += n;
    }
    return runes;
  };
  EXPECT_EQ(out.size(), in.size());
  EXPECT_EQ(sorted(out), sorted(in));
}

TEST(Random, Uuidv4IsVersion4AndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string u = text("uuidv4", {});
    ASSERT_EQ(u.size(), 36u);
    EXPECT_EQ(u[8], '-');
    EXPECT_EQ(u[14], '4');
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Dates, NowIsTheCurrentTime) {
  auto r = call("now", {});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->kind(), value::Kind::Time);
  int64_t sys = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  EXPECT_LE(std::llabs(r->time().sec - sys), 2);
  EXPECT_EQ(r->typeName(), "time.Time");
  // date of now formats the current year.
  std::string year = text("date", {Value::String("2006"), *r});
  EXPECT_EQ(year.size(), 4u);
  EXPECT_EQ(text("ago", {*r}), "0s");
}

// ---- keys and certificates: parsed back with OpenSSL ----

struct Bio {
  BIO* b;
  explicit Bio(const std::string& s) : b(BIO_new_mem_buf(s.data(), static_cast<int>(s.size()))) {}
  ~Bio() { BIO_free(b); }
};

std::unique_ptr<X509, decltype(&X509_free)> parseCert(const std::string& pem) {
  Bio bio(pem);
  return {PEM_read_bio_X509(bio.b, nullptr, nullptr, nullptr), &X509_free};
}

std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> parseKey(const std::string& pem) {
  Bio bio(pem);
  return {PEM_read_bio_PrivateKey(bio.b, nullptr, nullptr, nullptr), &EVP_PKEY_free};
}

std::string commonName(X509_NAME* name) {
  char buf[256] = {};
  X509_NAME_get_text_by_NID(name, NID_commonName, buf, sizeof buf);
  return buf;
}

std::string field(const Value& cert, const char* f) {
  const Value* v = cert.record().field(f);
  return v && v->isString() ? v->asString() : "";
}

int validDays(X509* x) {
  int days = 0, secs = 0;
  ASN1_TIME_diff(&days, &secs, X509_get0_notBefore(x), X509_get0_notAfter(x));
  return days;
}

std::string subjectAltNames(X509* x) {
  auto* names =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
  std::string out;
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
    GENERAL_NAME* n = sk_GENERAL_NAME_value(names, i);
    if (n->type == GEN_DNS)
      out +=
          "DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName))) +
          " ";
    if (n->type == GEN_IPADD)
      out += "IP:" + std::to_string(ASN1_STRING_length(n->d.iPAddress)) + "bytes ";
  }
  GENERAL_NAMES_free(names);
  return out;
}

TEST(Keys, GeneratedKeysParseAsTheirType) {
  const struct {
    const char* type;
    int id;
    const char* header;
  } cases[] = {{"rsa", EVP_PKEY_RSA, "-----BEGIN RSA PRIVATE KEY-----"},
               {"dsa", EVP_PKEY_DSA, "-----BEGIN DSA PRIVATE KEY-----"},
               {"ecdsa", EVP_PKEY_EC, "-----BEGIN EC PRIVATE KEY-----"},
               {"ed25519", EVP_PKEY_ED25519, "-----BEGIN PRIVATE KEY-----"}};
  for (const auto& c : cases) {
    std::string pem = text("genPrivateKey", {Value::String(c.type)});
    EXPECT_EQ(pem.rfind(c.header, 0), 0u) << pem.substr(0, 40);
    auto key = parseKey(pem);
    ASSERT_TRUE(key) << c.type;
    EXPECT_EQ(EVP_PKEY_get_base_id(key.get()), c.id) << c.type;
  }
  EXPECT_EQ(EVP_PKEY_get_bits(parseKey(text("genPrivateKey", {Value::String("rsa")})).get()), 4096);
}

TEST(Certs, CaIsSelfSignedWithTheSubjectAndValidity) {
  auto ca = call("genCA", {Value::String("my-ca"), Value::Int(30)});
  ASSERT_TRUE(ca);
  auto cert = parseCert(field(*ca, "Cert"));
  auto key = parseKey(field(*ca, "Key"));
  ASSERT_TRUE(cert && key);
  EXPECT_EQ(commonName(X509_get_subject_name(cert.get())), "my-ca");
  EXPECT_EQ(commonName(X509_get_issuer_name(cert.get())), "my-ca");
  EXPECT_EQ(validDays(cert.get()), 30);
  EXPECT_EQ(X509_check_ca(cert.get()), 1);
  EXPECT_EQ(X509_verify(cert.get(), key.get()), 1);
  EXPECT_EQ(X509_check_private_key(cert.get(), key.get()), 1);
}

TEST(Certs, SelfSignedCarriesNamesAndAddresses) {
  Value ips = Value::FromList({Value::String("10.0.0.1"), Value::String("::1")});
  Value dns = Value::FromList({Value::String("a.example"), Value::String("b.example")});
  auto c = call("genSelfSignedCert", {Value::String("srv"), ips, dns, Value::Int(7)});
  ASSERT_TRUE(c) << c.error().message();
  auto cert = parseCert(field(*c, "Cert"));
  ASSERT_TRUE(cert);
  EXPECT_EQ(commonName(X509_get_subject_name(cert.get())), "srv");
  EXPECT_EQ(validDays(cert.get()), 7);
  EXPECT_EQ(subjectAltNames(cert.get()), "DNS:a.example DNS:b.example IP:4bytes IP:16bytes ");
  EXPECT_EQ(X509_check_ca(cert.get()), 0);
  EXPECT_EQ(X509_check_host(cert.get(), "b.example", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ip_asc(cert.get(), "10.0.0.1", 0), 1);
}

TEST(Certs, SignedCertVerifiesAgainstItsCa) {
  auto ca = call("genCA", {Value::String("root"), Value::Int(10)});
  ASSERT_TRUE(ca);
  auto c =
      call("genSignedCert", {Value::String("leaf"), Value(),
                             Value::FromList({Value::String("leaf.example")}), Value::Int(5), *ca});
  ASSERT_TRUE(c) << c.error().message();
  auto leaf = parseCert(field(*c, "Cert"));
  auto caKey = parseKey(field(*ca, "Key"));
  ASSERT_TRUE(leaf && caKey);
  EXPECT_EQ(commonName(X509_get_subject_name(leaf.get())), "leaf");
  EXPECT_EQ(commonName(X509_get_issuer_name(leaf.get())), "root");
  EXPECT_EQ(X509_verify(leaf.get(), caKey.get()), 1);
  EXPECT_EQ(X509_check_private_key(leaf.get(), parseKey(field(*c, "Key")).get()), 1);
  // Anything but a certificate record is refused.
  auto bad =
      call("genSignedCert", {Value::String("x"), Value(), Value(), Value::Int(1), Value::NewMap()});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("expected"), std::string::npos);
}

TEST(Certs, BuildCustomCertRoundTrips) {
  auto ca = call("genCA", {Value::String("x"), Value::Int(1)});
  ASSERT_TRUE(ca);
  auto b64 = [](const std::string& s) { return text("b64enc", {Value::String(s)}); };
  auto c = call("buildCustomCert",
                {Value::String(b64(field(*ca, "Cert"))), Value::String(b64(field(*ca, "Key")))});
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(field(*c, "Cert"), field(*ca, "Cert"));
  EXPECT_EQ(field(*c, "Key"), field(*ca, "Key"));
}

// A leaf made with a given key, signed by a CA made with a given key, passes
// OpenSSL's chain verification against that CA alone.
TEST(Certs, CertificatesWithGivenKeysVerifyAgainstTheirCa) {
  for (const char* type : {"ecdsa", "rsa"}) {
    std::string caKeyPem = text("genPrivateKey", {Value::String(type)});
    std::string leafKeyPem = text("genPrivateKey", {Value::String("ecdsa")});
    auto ca =
        call("genCAWithKey", {Value::String("root"), Value::Int(10), Value::String(caKeyPem)});
    ASSERT_TRUE(ca) << ca.error().message();
    EXPECT_EQ(field(*ca, "Key"), caKeyPem) << "the CA keeps the given key";
    auto leaf = call("genSignedCertWithKey",
                     {Value::String("leaf"), Value::FromList({Value::String("10.1.2.3")}),
                      Value::FromList({Value::String("leaf.example")}), Value::Int(5), *ca,
                      Value::String(leafKeyPem)});
    ASSERT_TRUE(leaf) << leaf.error().message();
    EXPECT_EQ(field(*leaf, "Key"), leafKeyPem);
    auto caCert = parseCert(field(*ca, "Cert"));
    auto leafCert = parseCert(field(*leaf, "Cert"));
    ASSERT_TRUE(caCert && leafCert);
    EXPECT_EQ(X509_check_private_key(leafCert.get(), parseKey(leafKeyPem).get()), 1);
    EXPECT_EQ(X509_check_host(leafCert.get(), "leaf.example", 0, 0, nullptr), 1);
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, caCert.get());
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, leafCert.get(), nullptr);
    EXPECT_EQ(X509_verify_cert(ctx), 1)
        << type << ": " << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
  }
  std::string key = text("genPrivateKey", {Value::String("ecdsa")});
  auto self = call("genSelfSignedCertWithKey",
                   {Value::String("srv"), Value(), Value(), Value::Int(3), Value::String(key)});
  ASSERT_TRUE(self) << self.error().message();
  auto cert = parseCert(field(*self, "Cert"));
  ASSERT_TRUE(cert);
  EXPECT_EQ(X509_verify(cert.get(), parseKey(key).get()), 1);
  EXPECT_EQ(validDays(cert.get()), 3);
}

}  // namespace

namespace {

// {"k": 1, "me": <itself>}; release() empties it so that the test frees it.
struct SelfMap {
  Value m = Value::FromMap({{"k", Value::Int(1)}});
  SelfMap() { m.map()["me"] = m; }
  ~SelfMap() { m.map().clear(); }
};

Value nestedMaps(size_t levels) {
  Value v = Value::NewMap();
  for (size_t i = 1; i < levels; ++i) v = Value::FromMap({{"a", v}});
  return v;
}

// The function's error, or what it threw for the engine to report.
std::string errorOf(const std::string& name, std::vector<Value> args) {
  try {
    auto r = call(name, std::move(args));
    return r ? "(no error)" : r.error().message();
  } catch (const value::LimitError& e) {
    return std::string("thrown: ") + e.what();
  }
}

}  // namespace

TEST(Limits, SelfContainingValuesFailOrCompareInsteadOfRecursing) {
  SelfMap a, b;
  // The must forms report what the others swallow (they give an empty text).
  EXPECT_EQ(errorOf("mustToJson", {a.m}),
            "json: unsupported value: encountered a cycle via map[string]interface {}");
  EXPECT_EQ(errorOf("mustToPrettyJson", {a.m}),
            "json: unsupported value: encountered a cycle via map[string]interface {}");
  EXPECT_EQ(text("toJson", {a.m}), "");
  // Equal shapes that each contain themselves are deeply equal.
  auto eq = call("deepEqual", {a.m, b.m});
  ASSERT_TRUE(eq);
  EXPECT_TRUE(eq->asBool());
  b.m.map()["k"] = Value::Int(2);
  EXPECT_FALSE(call("deepEqual", {a.m, b.m})->asBool());
  // Merging a map into itself meets itself again below.
  EXPECT_EQ(errorOf("merge", {a.m, a.m}), "cannot merge a value that contains itself");
  auto merged = call("merge", {Value::NewMap(), a.m});  // one level: nothing to walk into
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->map().size(), 2u);
  merged->map().clear();
}

TEST(Limits, DeepValuesAreBoundedOrWalkedWithoutRecursion) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "single-threaded and too slow at this depth under ThreadSanitizer; ASan runs it";
#endif
  Value deep = nestedMaps(30000), twin = nestedMaps(30000);
  EXPECT_EQ(errorOf("mustToJson", {deep}),
            "json: unsupported value: nested deeper than 10000 levels");
  EXPECT_EQ(errorOf("deepCopy", {deep}),
            "thrown: cannot copy a value nested deeper than 10000 levels");
  EXPECT_EQ(errorOf("toString", {deep}),
            "thrown: cannot print a value nested deeper than 10000 levels");
  EXPECT_EQ(errorOf("mergeOverwrite", {deep, twin}),
            "cannot merge a value nested deeper than 10000 levels");
  // deepEqual needs no limit: it keeps its own list of pairs to compare.
  Value deeper = nestedMaps(200000), deeperTwin = nestedMaps(200000);
  EXPECT_TRUE(call("deepEqual", {deeper, deeperTwin})->asBool());
  EXPECT_FALSE(call("deepEqual", {deeper, nestedMaps(199999)})->asBool());
  auto ok = call("mustToJson", {nestedMaps(10000)});
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->asString().size(), 10000 * 6 - 4);  // {"a":...{}}
}

TEST(Limits, RegularExpressionsTrackOnlyTheGroupsTheyUse) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "single-threaded and too slow at this depth under ThreadSanitizer; ASan runs it";
#endif
  // 100,000 groups: tracking every group of every thread of the matcher would
  // take gigabytes; a match test needs none, a replacement only those it names.
  std::string groups;
  for (int i = 0; i < 100000; ++i) groups += "(a*)*";
  Value pattern = Value::String(groups);
  EXPECT_TRUE(call("regexMatch", {pattern, Value::String("aaa")})->asBool());
  EXPECT_EQ(text("regexFind", {pattern, Value::String("aaab")}), "aaa");
  EXPECT_EQ(text("regexReplaceAll", {Value::String("(a+)(b+)" + groups), Value::String("xaabb"),
                                     Value::String("<$2$1>")}),
            "x<bbaa>");
  // Beyond the memory one expression may use, it does not compile.
  std::string huge;
  for (int i = 0; i < 1000; ++i) huge += "[a-z]{1000}";
  EXPECT_EQ(errorOf("mustRegexMatch", {Value::String("(" + huge + ")"), Value::String("a")}),
            "error parsing regexp: expression too large: `(" + huge + ")`");
  EXPECT_FALSE(call("regexMatch", {Value::String(huge), Value::String("a")})->asBool());
}
