/*
 * Runs YAML texts through the record codec and checks the filled fields, the exact error text or
 * the record written back. The record types nest, and a yamlSchema overload for each lists its
 * fields. decodeOk and decodeFails parse a text, decode its first document in strict or lenient
 * mode and check the outcome, so a test can go straight to the record or the message. Several
 * tests share kDoc, and expected messages quote its line numbers, so a line added to it shifts
 * them.
 */
#include "yaml/decode.h"

#include <gtest/gtest.h>

#include "value/format.h"
#include "yaml/yaml.h"

namespace rec {

struct Spec {
  std::string Name;
  std::string Version;
  // Optional, so that a missing key stays apart from an explicit false.
  std::optional<bool> Wait;
  int64_t Timeout = 0;
  std::vector<std::string> Args;
  std::map<std::string, std::string> Labels;
  std::vector<value::Value> Values;
};

struct Meta {
  std::string Owner;
};

struct Top {
  Meta meta;  // its keys stand in Top's mapping
  std::string Namespace;
  Spec Defaults;
  std::vector<Spec> Releases;
  std::map<std::string, Spec> Templates;
  std::string Note;  // filled by a custom field
};

// The pointer argument is never read; its type alone picks the overload. The schema is a
// function-local static, built on the first call and shared by later ones.
const yaml::Schema<Spec>& yamlSchema(const Spec*) {
  // The name given here is the one that error messages print, as in "field color not found in type
  // rec.Spec".
  static const yaml::Schema<Spec> s(
      "rec.Spec", {yaml::field("name", &Spec::Name), yaml::field("version", &Spec::Version),
                   yaml::field("wait", &Spec::Wait), yaml::field("timeout", &Spec::Timeout),
                   yaml::field("args", &Spec::Args), yaml::field("labels", &Spec::Labels),
                   yaml::field("values", &Spec::Values)});
  return s;
}

const yaml::Schema<Meta>& yamlSchema(const Meta*) {
  static const yaml::Schema<Meta> s("rec.Meta", {yaml::field("owner", &Meta::Owner)});
  return s;
}

const yaml::Schema<Top>& yamlSchema(const Top*) {
  static const yaml::Schema<Top> s(
      "rec.Top", {yaml::inlined(&Top::meta), yaml::field("namespace", &Top::Namespace),
                  yaml::field("defaults", &Top::Defaults), yaml::field("releases", &Top::Releases),
                  yaml::field("templates", &Top::Templates),
                  yaml::custom<Top>(
                      "note",
                      [](const yaml::Node& n, Top& t, yaml::DecodeState& st) {
                        // Going through the string codec with the caller's state lets a wrong
                        // kind, such as a sequence, be reported along with the other problems.
                        yaml::Codec<std::string>::decode(n, t.Note, st);
                        // The brackets make each decoding pass visible: "hi" becomes "<hi>", and
                        // decoding that again gives "<<hi>>".
                        t.Note = "<" + t.Note + ">";
                      },
                      [](const Top& t) { return value::Value::String(t.Note); })});
  return s;
}

}  // namespace rec

namespace yaml {
namespace {

const char* kDoc = R"(owner: ops
namespace: one
namespace: two
defaults: &d
  timeout: 300
  wait: false
  color: blue
releases:
- name: web
  version: 1.10
  labels: {tier: front}
  args: [--a, --b]
  values: [v.yaml, {a: {b: 1}}]
- <<: *d
  name: db
  timeout: 60
templates:
  t: {name: tpl}
note: hi
extra: 1
)";

rec::Top decodeOk(bool strict, const char* text) {
  auto docs = parseDocuments(text);
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_TRUE(docs.has_value());
  rec::Top t;
  auto st = decodeRecord((*docs)[0], t, strict);
  EXPECT_TRUE(st.has_value()) << st.error().message();
  return t;
}

errors::Error decodeFails(bool strict, const char* text) {
  auto docs = parseDocuments(text);
  EXPECT_TRUE(docs.has_value());
  rec::Top t;
  auto st = decodeRecord((*docs)[0], t, strict);
  EXPECT_FALSE(st.has_value());
  // A decode that succeeds against expectation has no error to read, so a default one is returned
  // and the failure stays with the check above.
  return st ? errors::Error() : st.error();
}

TEST(Decode, LenientIgnoresUnknownKeysAndTakesTheLastRepeat) {
  rec::Top t = decodeOk(false, kDoc);
  EXPECT_EQ(t.meta.Owner, "ops");
  EXPECT_EQ(t.Namespace, "two");
  EXPECT_EQ(t.Defaults.Timeout, 300);
  // Fatal, since the next line dereferences the optional.
  ASSERT_TRUE(t.Defaults.Wait.has_value());
  EXPECT_FALSE(*t.Defaults.Wait);
  ASSERT_EQ(t.Releases.size(), 2u);
  const rec::Spec& web = t.Releases[0];
  EXPECT_EQ(web.Version, "1.10");  // kept as written, not read as a number
  EXPECT_FALSE(web.Wait.has_value());
  EXPECT_EQ(web.Labels.at("tier"), "front");
  EXPECT_EQ(web.Args, (std::vector<std::string>{"--a", "--b"}));
  ASSERT_EQ(web.Values.size(), 2u);
  EXPECT_EQ(value::toString(web.Values[1]), "map[a:map[b:1]]");
  EXPECT_EQ(web.Values[1].typeName(), "map[interface {}]interface {}");
  const rec::Spec& db = t.Releases[1];
  EXPECT_EQ(db.Name, "db");
  EXPECT_EQ(db.Timeout, 60);  // the mapping's own key wins over the merged one
  // The db release has no wait of its own; the value comes from the merged defaults.
  EXPECT_TRUE(db.Wait.has_value());
  EXPECT_EQ(t.Templates.at("t").Name, "tpl");
  EXPECT_EQ(t.Note, "<hi>");
}

TEST(Decode, StrictRejectsUnknownAndRepeatedKeysAtAnyDepth) {
  // All three problems come back in one error, in line order. The unknown "color" also reaches the
  // second release through the merge, yet it is reported once, at the line where it is written.
  errors::Error e = decodeFails(true, kDoc);
  EXPECT_EQ(e.message(),
            "yaml: unmarshal errors:\n"
            "  line 3: field namespace already set in type rec.Top\n"
            "  line 7: field color not found in type rec.Spec\n"
            "  line 20: field extra not found in type rec.Top");
  // Templates is a map and not a record, so the message names the repeated key and no type.
  EXPECT_EQ(decodeFails(true, "templates: {a: {}, a: {}}\n").message(),
            "yaml: unmarshal errors:\n  line 1: key \"a\" already set in map");
}

TEST(Decode, StrictRejectsRepeatedKeysInsideFreeFormValues) {
  struct Case {
    const char* text;
    const char* want;  // empty: decodes, strictly too
  };
  // Keys are compared by value, not by spelling: 1 and 0x1 are both the integer 1, so the repeat
  // is reported as "key 1". Both repeats in that mapping are listed.
  const Case cases[] = {
      {"releases:\n- values:\n  - {a: 1, a: 2}\n", "line 3: key \"a\" already set in map"},
      {"releases:\n- values:\n  - a:\n      b: 1\n      b: 2\n",
       "line 5: key \"b\" already set in map"},
      {"releases:\n- values:\n  - {1: x, 0x1: y, true: a, true: b}\n",
       "line 3: key 1 already set in map\n  line 3: key true already set in map"},
      // The same key in two maps, and a merged key that the mapping sets again, are no repeats.
      {"releases:\n- values:\n  - {a: 1}\n  - {a: 2}\n", ""},
      {"releases:\n- values:\n  - &m {a: 1}\n  - {<<: *m, a: 2}\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    decodeOk(false, c.text);
    if (*c.want)
      EXPECT_EQ(decodeFails(true, c.text).message(),
                std::string("yaml: unmarshal errors:\n  ") + c.want)
          << c.text;
    else
      decodeOk(true, c.text);
  }
}

TEST(Decode, KindMismatchesAreCollectedWithTheirLines) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A scalar is quoted in the message with its tag, while a sequence or mapping shows the tag
  // alone. Long text is cut: "averylongtext" appears as its first seven characters and three dots.
  // The last case shows that decoding goes on after a mismatch and gathers the later one too.
  const Case cases[] = {
      {"defaults: [1]\n", "line 1: cannot unmarshal !!seq into rec.Spec"},
      {"defaults: {timeout: abc}\n", "line 1: cannot unmarshal !!str `abc` into int64"},
      {"defaults: {timeout: 1.5}\n", "line 1: cannot unmarshal !!float `1.5` into int64"},
      {"defaults: {wait: 1}\n", "line 1: cannot unmarshal !!int `1` into bool"},
      {"releases: {a: 1}\n", "line 1: cannot unmarshal !!map into []rec.Spec"},
      {"releases:\n- args: [[x]]\n", "line 2: cannot unmarshal !!seq into string"},
      {"- a\n", "line 1: cannot unmarshal !!seq into rec.Top"},
      {"defaults: {timeout: a}\nreleases:\n- timeout: averylongtext\n",
       "line 1: cannot unmarshal !!str `a` into int64\n"
       "  line 3: cannot unmarshal !!str `averylo...` into int64"},
  };
  // Strictness concerns unknown and repeated keys, so both modes must give the same message here.
  for (const Case& c : cases)
    for (bool strict : {false, true})
      EXPECT_EQ(decodeFails(strict, c.text).message(),
                std::string("yaml: unmarshal errors:\n  ") + c.want)
          << c.text;
}

TEST(Decode, WritesRecordsBackForCloning) {
  rec::Top t = decodeOk(false, kDoc);
  auto text = toYaml(encodeRecord(t));
  ASSERT_TRUE(text.has_value());
  // Strict decoding works on the written text although kDoc itself fails it: the record holds no
  // unknown keys, and namespace is written once.
  rec::Top back = decodeOk(true, text->c_str());
  EXPECT_EQ(back.meta.Owner, "ops");
  ASSERT_EQ(back.Releases.size(), 2u);
  EXPECT_EQ(back.Releases[0].Version, "1.10");
  // An unset optional must come back unset, and the false below must not be dropped as if it were
  // empty.
  EXPECT_FALSE(back.Releases[0].Wait.has_value());
  EXPECT_EQ(back.Releases[1].Wait, std::optional<bool>(false));
  EXPECT_EQ(value::toString(back.Releases[0].Values[1]), "map[a:map[b:1]]");
  EXPECT_EQ(back.Note, "<<hi>>");  // the custom field reads its own output again
}

TEST(Decode, FindsATextWhereverTheWrittenRecordHoldsIt) {
  // A control character that kDoc does not contain, so a hit can only come from a planted mark.
  const std::string mark = "\x01";
  auto marked = [&](std::string_view s) { return s.find(mark) != std::string_view::npos; };
  const rec::Top plain = decodeOk(false, kDoc);
  // Without a mark neither search may match. anyTextIn takes the record itself and anyText its
  // encoded value; the two must agree here and for each plant below.
  EXPECT_FALSE(anyTextIn(plain, marked));
  EXPECT_FALSE(anyText(encodeRecord(plain), marked));
  const std::vector<std::function<void(rec::Top&)>> plants = {
      [&](rec::Top& t) { t.meta.Owner += mark; },  // inline record
      [&](rec::Top& t) { t.Namespace = mark; },
      [&](rec::Top& t) { t.Releases[0].Args[1] += mark; },
      [&](rec::Top& t) { t.Releases[0].Labels["tier"] = mark; },
      [&](rec::Top& t) { t.Releases[0].Labels[mark] = "x"; },  // a map key
      [&](rec::Top& t) { t.Releases[1].Values.push_back(value::Value::String(mark)); },
      [&](rec::Top& t) {
        value::Value m = value::Value::NewAnyMap();
        m.anyMap().set(value::Value::String(mark), value::Value::Int(1));
        t.Defaults.Values.push_back(m);  // a key inside a free-form value
      },
      [&](rec::Top& t) { t.Templates[mark] = rec::Spec{}; },
      [&](rec::Top& t) { t.Note = mark; },  // a custom field, looked at as written
  };
  for (size_t i = 0; i < plants.size(); ++i) {
    // A fresh record for each plant, so that an earlier mark cannot hide a place the search
    // misses.
    rec::Top t = decodeOk(false, kDoc);
    plants[i](t);
    EXPECT_TRUE(anyText(encodeRecord(t), marked)) << i;
    EXPECT_TRUE(anyTextIn(t, marked)) << i;
  }
}

// Skimming fails exactly where decoding fails, with the same problems, on
// every text above (strict and lenient); it keeps only the keys it is asked
// for, and the lengths of other lists.
TEST(Decode, SkimmingReportsWhatDecodingReportsAndKeepsOnlyTheKeysAsked) {
  // The last three texts add a merge that supplies namespace and releases, mismatches in the
  // custom field and the inlined record, and a sequence used as a key.
  const char* texts[] = {
      kDoc,
      "templates: {a: {}, a: {}}\n",
      "releases:\n- values:\n  - {a: 1, a: 2}\n",
      "releases:\n- values:\n  - a:\n      b: 1\n      b: 2\n",
      "releases:\n- values:\n  - {1: x, 0x1: y, true: a, true: b}\n",
      "releases:\n- values:\n  - &m {a: 1}\n  - {<<: *m, a: 2}\n",
      "defaults: [1]\n",
      "defaults: {timeout: abc}\n",
      "defaults: {wait: 1}\n",
      "releases: {a: 1}\n",
      "releases:\n- args: [[x]]\n",
      "- a\n",
      "defaults: {timeout: a}\nreleases:\n- timeout: averylongtext\n",
      "<<: {namespace: n, releases: [{name: a}]}\nnamespace: m\n",
      "note: [x]\nowner: [y]\n",
      "[1, 2]: x\n",
  };
  // The keys that skimming must fill in completely.
  const std::vector<std::string_view> whole = {"namespace"};
  for (const char* text : texts) {
    auto docs = parseDocuments(text);
    ASSERT_TRUE(docs.has_value()) << text;
    for (bool strict : {false, true}) {
      rec::Top decoded, skimmed;
      auto d = decodeRecord((*docs)[0], decoded, strict);
      auto k = skimRecord((*docs)[0], skimmed, strict, whole);
      // Fatal, because the code below reads both errors or both records on the strength of this
      // agreement.
      ASSERT_EQ(d.has_value(), k.has_value()) << text;
      if (!d) {
        EXPECT_EQ(d.error().message(), k.error().message()) << text;
        continue;
      }
      EXPECT_EQ(skimmed.Namespace, decoded.Namespace) << text;
      // The list keeps its length while its elements stay unfilled: kDoc gives two releases, both
      // with an empty name.
      EXPECT_EQ(skimmed.Releases.size(), decoded.Releases.size()) << text;
      for (const rec::Spec& r : skimmed.Releases) EXPECT_TRUE(r.Name.empty()) << text;
      // The custom field would leave at least "<>" in Note, so an empty Note shows that its result
      // was not kept.
      EXPECT_TRUE(skimmed.meta.Owner.empty() && skimmed.Note.empty() && skimmed.Templates.empty() &&
                  skimmed.Defaults.Name.empty())
          << text;
    }
  }
}

}  // namespace
}  // namespace yaml
