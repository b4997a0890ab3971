// Templates: any text parses and executes over state-like data with the full
// function table, or fails with an error. exec and readFile are the inert
// first-pass versions; functions whose cost grows with a number argument are
// capped so that a large count reads as an error rather than a slow input.
// A leading 'z' selects missingkey=zero.
#include <string>

#include "funcs/funcs.h"
#include "gotmpl/template.h"
#include "input.h"
#include "tmpl/context.h"
#include "yaml/yaml.h"

namespace {

constexpr int64_t kMaxCount = 4096;

// Key and certificate generation, key derivation and password hashing cost a
// real amount of CPU per call, and name lookups wait on the network; they are
// exercised by their own tests, not here.
bool tooCostly(const std::string& name) {
  for (const char* n : {"genPrivateKey", "genCA", "genSelfSignedCert", "genSignedCert",
                        "genCAWithKey", "genSelfSignedCertWithKey", "genSignedCertWithKey",
                        "buildCustomCert", "derivePassword", "bcrypt", "htpasswd", "getHostByName"})
    if (name == n) return true;
  return false;
}

// Which argument is a size or count, for the functions that build output from one.
int countArgument(const std::string& name) {
  for (const char* n : {"repeat", "until", "randAlpha", "randAlphaNum", "randAscii", "randNumeric",
                        "randBytes", "indent", "nindent"})
    if (name == n) return 0;
  return -1;
}

gotmpl::FuncMap boundedLibrary() {
  gotmpl::FuncMap m;
  for (const auto& [name, f] : funcs::library()) {
    if (tooCostly(name)) continue;
    gotmpl::Func g = f;
    if (int at = countArgument(name); at >= 0) {
      g.call = [call = f.call,
                at](std::span<const value::Value> a) -> errors::Result<value::Value> {
        if (a[at].asInt() > kMaxCount) return errors::fail("fuzz: count over the cap");
        return call(a);
      };
    } else if (name == "seq") {
      g.call = [call = f.call](std::span<const value::Value> a) -> errors::Result<value::Value> {
        for (const value::Value& v : a)
          if (v.asInt() > kMaxCount || v.asInt() < -kMaxCount)
            return errors::fail("fuzz: count over the cap");
        return call(a);
      };
    } else if (name == "untilStep") {
      g.call = [call = f.call](std::span<const value::Value> a) -> errors::Result<value::Value> {
        int64_t start = a[0].asInt(), stop = a[1].asInt(), step = a[2].asInt();
        int64_t span = stop > start ? stop - start : start - stop;
        if (step != 0 && span / (step < 0 ? -step : step) > kMaxCount)
          return errors::fail("fuzz: count over the cap");
        return call(a);
      };
    }
    m.emplace(name, std::move(g));
  }
  return m;
}

const value::Value& sampleData() {
  static const value::Value data = [] {
    auto v = yaml::fromYaml(
        "Environment: {Name: default, Values: {image: {tag: '1.2'}, replicas: 3}}\n"
        "Values: {image: {tag: '1.2'}, replicas: 3, list: [a, 1, 2.5, null, true], empty: {}}\n"
        "Namespace: kube-system\n"
        "Release: {Name: web, Labels: {tier: front}}\n");
    return v ? *v : value::Value();
  }();
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const gotmpl::FuncMap library = boundedLibrary();
  static const gotmpl::FuncMap tool = [] {
    tmpl::Context ctx;
    ctx.preRender = true;
    ctx.readFile = [](const std::string& p) -> errors::Result<std::string> {
      return errors::fail("no file " + p);
    };
    return ctx.createFuncMap();
  }();
  std::string_view text = fuzz::asText(data, size);
  gotmpl::Template t("stringTemplate");
  t.funcs({&tool, &library});
  t.missingKey(!text.empty() && text[0] == 'z' ? gotmpl::MissingKey::Zero
                                               : gotmpl::MissingKey::Error);
  if (!t.parse(text)) return 0;
  std::string out;
  (void)t.execute(out, &sampleData());
  return 0;
}
