/*
 * Turns a release's values, secrets, set values and env overrides into Helm arguments and checks
 * both the arguments and the files they name. The fixture edits one release, copies it into the
 * state and calls valuesFlags on the copy. Tests then read the temporary files back from an
 * in-memory file system, which the recording Helm shares. Clean works from the state's releases,
 * so it only has something to remove after a build. Some tests set environment variables of the
 * whole process and unset them at their end, so they must not run side by side in one process.
 */
#include "plan/values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "fs/path.h"
#include "load/recording_helm.h"
#include "plan/state_dir_test.h"
#include "value/format.h"
#include "yaml/yaml.h"

namespace state {
namespace {

using helmexec::Flags;
using testing::CapturedLog;
using testing::RecordingHelm;
using value::Value;

// The last backslash case is the four characters a\,b: only the comma gains a backslash, so the
// result holds two in a row.
TEST(Escape, BracesAndCommasOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},   {"x,y", "x\\,y"},
      {"{a}", "\\{a\\}"},   {"a\\,b", "a\\\\,b"},  // an existing backslash stays single
      {"=[]\"'", "=[]\"'"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(escape(in), want) << in;
}

class Values : public testing::StateDirTest {
 protected:
  // The base SetUp goes first: it creates the state directory and gives the state its file system
  // and logger.
  void SetUp() override {
    StateDirTest::SetUp();
    st.Namespace = "ns1";
    st.Env.Name = "staging";
    release.Name = "web";
    // Decrypted files must land in the state's own file system, because secretsEntry asks that one
    // whether the file is private and reads it back.
    helm.files = files;
  }
  void write(const std::string& rel, const std::string& text) {
    files->addFile(base + "/" + rel, text);
  }
  // Each call replaces the state's release with a fresh copy, so edits to `release` between calls
  // take effect. The copies share one generatedValues handle, so files recorded by earlier builds
  // stay known to a later Clean.
  errors::Result<ValuesArgs> buildAll() {
    st.Releases = {release};
    return valuesFlags(st, helm, st.Releases[0]);
  }
  // Keeps only the plain flags. A test that cares about secretSets or visible has to call
  // buildAll.
  errors::Result<Flags> build() {
    auto all = buildAll();
    if (!all) return errors::fail(all.error());
    return std::move(all->flags);
  }

  ReleaseSpec release;
  RecordingHelm helm;
};

// With no env pairs, appendSetArgs returns early, so not even a lone "--set" without a value
// appears.
TEST_F(Values, EmptyReleaseEmptyList) {
  auto got = build();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->empty());
}

TEST_F(Values, OrderIsValuesSecretsSetEnv) {
  write("app.yaml", "image: {{ raw }}\n");
  write("secrets.yaml", "enc");
  ::setenv("QD_TEST_TOKEN", "t,1", 1);
  Value inline_ = Value::NewMap();
  inline_.map()["replicas"] = Value::Int(2);
  release.Namespace = "prod";
  // The number and the empty value are neither map nor text: valuesEntry passes nothing for them
  // and writes no temporary file.
  release.Values = {Value::String("app.yaml"), inline_, Value::Int(7), Value()};
  release.Secrets = {"secrets.yaml"};
  release.SetValues = {{"a.b", "x,y", "", {}}};
  release.EnvValues = {{"token", "QD_TEST_TOKEN", "", {}}};
  // A non-empty env override counts as secret, yet the token is expected below as an ordinary
  // --set. valuesFlags does that only for Helm 2, so this test relies on the recording Helm
  // starting at version 2.
  auto got = build();
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // The decrypted secret is a private file of the run, not the release's to remove.
  auto generated = st.Releases[0].generatedValues->snapshot();
  ASSERT_EQ(generated.size(), 2u);
  // Three "--values" pairs (app.yaml, the inline map, the decrypted secret) and two "--set" pairs
  // make ten. The secret's path is therefore at index 5.
  ASSERT_EQ(got->size(), 10u);
  const std::string secret = got->at(5);
  EXPECT_TRUE(files->isPrivate(secret)) << secret;
  EXPECT_EQ(*files->readFile(secret), "dec: " + base + "/secrets.yaml");
  // The namespace is the forms' to place.
  EXPECT_EQ(*got, (Flags{"--values", generated[0], "--values", generated[1], "--values", secret,
                         "--set", "a.b=x\\,y", "--set", "token=t\\,1"}));
  EXPECT_EQ(helm.calls(), (std::vector<testing::Call>{{"secrets", "dec", base + "/secrets.yaml"}}));

  // A plain values file goes through byte for byte, via an owner-only "values…" file.
  EXPECT_EQ(*files->readFile(generated[0]), "image: {{ raw }}\n");
  // Parsed rather than compared as text, so the check holds whatever layout the YAML writer picks.
  auto mapping = yaml::fromYaml(*files->readFile(generated[1]));
  ASSERT_TRUE(mapping.has_value());
  ASSERT_EQ(mapping->map().size(), 1u);
  EXPECT_EQ(mapping->map().at("replicas").asInt(), 2);
  for (const auto& path : {generated[0], generated[1]}) {
    EXPECT_EQ(fs::dir(path), tmp);
    EXPECT_TRUE(fs::base(path).starts_with("values")) << path;
    EXPECT_EQ(files->stat(path)->mode & 0777, 0600u) << path;
  }
  // The name does not end in .gotmpl, so the braces are logged as they stand and not rendered. The
  // text holds no registered secret for redact to mask.
  EXPECT_NE(log.text().find("successfully generated the value file at " + base +
                            "/app.yaml. produced:\nimage: {{ raw }}\n"),
            std::string::npos);

  EXPECT_TRUE(Clean(st).empty());
  EXPECT_TRUE(tmpNames().empty());
  // Records are kept, so a second Clean reports every file as gone.
  auto again = Clean(st);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].message(), "remove " + generated[0] + ": no such file or directory");
  ::unsetenv("QD_TEST_TOKEN");
}

// readFile finds other.txt beside the template because the rendering's base path is the template's
// directory, not the state's. The namespace shown is the state's.
TEST_F(Values, GotmplFilesAreRenderedRelativeToTheirDirectory) {
  write("sub/app.yaml.gotmpl",
        "env: {{ .Environment.Name }}\nns: {{ .Namespace }}\nx: {{ .Environment.Values.x }}\n"
        "other: {{ readFile \"other.txt\" }}\n");
  write("sub/other.txt", "o");
  Value values = Value::NewMap();
  values.map()["x"] = Value::Int(5);
  st.Env.Values = values;
  release.Values = {Value::String("sub/app.yaml.gotmpl")};
  auto got = build();
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*files->readFile((*got)[1]), "env: staging\nns: ns1\nx: 5\nother: o\n");
  EXPECT_TRUE(Clean(st).empty());
}

// No separator is added between prefix and entry: "envs" and "prod.yaml" give "envsprod.yaml",
// while "envs/" reaches into the directory.
TEST_F(Values, PrefixIsPlainConcatenation) {
  write("envs/prod.yaml", "a: 1\n");
  write("envsprod.yaml", "b: 2\n");
  for (auto [prefix, want] : {std::pair{"envs/", "a: 1\n"}, std::pair{"envs", "b: 2\n"}}) {
    release.ValuesPathPrefix = prefix;
    release.Values = {Value::String("prod.yaml")};
    auto got = build();
    ASSERT_TRUE(got.has_value()) << prefix;
    EXPECT_EQ(*files->readFile((*got)[1]), want) << prefix;
  }
}

TEST_F(Values, MissingFileRule) {
  struct Case {
    std::optional<std::string> handler;
    std::optional<helmexec::Level> level;  // nullopt: the release fails
  };
  using L = helmexec::Level;
  // Handler names are compared exactly, so "warn" is not "Warn" and falls through to debug, as
  // does any unknown name. An unset handler acts as "Error".
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt}, {"Error", std::nullopt}, {"Warn", L::Warn}, {"Info", L::Info},
      {"warn", L::Debug},           {"Skip", L::Debug},
  };
  write("present.yaml", "x: 1\n");
  for (const auto& c : cases) {
    const std::string tag = c.handler.value_or("(none)");
    for (auto [field, what] : {std::pair{"values", "values"}, std::pair{"secrets", "secrets"}}) {
      for (L threshold : {L::Debug, L::Info, L::Warn}) {
        CapturedLog captured(threshold);
        st.logger = captured.logger;
        release.MissingFileHandler = c.handler;
        // The loop variables are C strings, so one side is made a std::string to compare text
        // instead of pointers. Only one of the two fields names a missing file at a time.
        release.Values = {
            Value::String(field == std::string("values") ? "gone.yaml" : "present.yaml")};
        release.Secrets = field == std::string("secrets") ? std::vector<std::string>{"gone.yaml"}
                                                          : std::vector<std::string>{};
        // Set values come after values and secrets, so finding this one last shows that a skipped
        // file did not stop the rest.
        release.SetValues = {{"k", "v", "", {}}};
        auto got = build();
        const std::string msg =
            fmt::format("skipping missing {} file \"{}/gone.yaml\"\n", what, base);
        if (!c.level) {
          ASSERT_FALSE(got.has_value()) << tag;
          EXPECT_EQ(got.error().message(),
                    "stat " + base + "/gone.yaml: no such file or directory");
          continue;
        }
        ASSERT_TRUE(got.has_value()) << tag << " " << what;
        EXPECT_EQ(got->back(), "k=v") << tag << ": other entries still count";
        // The message must show exactly when its level reaches the logger's threshold: an Info
        // message shows at Debug and Info but not at Warn.
        EXPECT_EQ(captured.text().find(msg) != std::string::npos, *c.level >= threshold)
            << tag << " " << what << " at threshold " << static_cast<int>(threshold);
      }
    }
  }
  // Builds that failed on the missing secret had already written present.yaml's copy. The shared
  // handle recorded those too, so one Clean removes the files of every round.
  EXPECT_TRUE(Clean(st).empty());
}

TEST_F(Values, UrlEntriesAreNotJoined) {
  release.MissingFileHandler = "Warn";
  release.Values = {Value::String("https://example.com/v.yaml")};
  auto got = build();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->empty());
  EXPECT_NE(log.text().find("skipping missing values file \"https://example.com/v.yaml\""),
            std::string::npos);
}

// A directory exists, so the missing-file rule does not apply and the reading itself fails. The
// message quotes "./adir" as written, not the normalized path, and no temporary file is made
// because rendering comes first.
TEST_F(Values, UnreadableValuesFileNamesTheEntryAsWritten) {
  files->addDir(base + "/adir");
  release.Values = {Value::String("./adir")};
  auto got = build();
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message().starts_with("failed to render values files \"./adir\": "))
      << got.error().message();
  EXPECT_TRUE(tmpNames().empty());
}

// The write error must come through without added text. A path is recorded only after a successful
// write, so Clean has nothing to trip over.
TEST_F(Values, TempFileThatCannotBeMadeFailsTheReleaseUnchangedAndIsNotRecorded) {
  write("app.yaml", "a: 1\n");
  release.Values = {Value::String("app.yaml")};
  files->failOn("writeTemp", "", errors::Error("open /tmp/values*: no space left on device"));
  auto got = build();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "open /tmp/values*: no space left on device");
  EXPECT_TRUE(st.Releases[0].generatedValues->snapshot().empty());
  EXPECT_TRUE(tmpNames().empty());
}

// Values are handled before secrets, so a.yaml's temporary file already exists when decryption
// fails. Its record is what lets Clean remove it.
TEST_F(Values, DecryptionFailureIsUnchangedAndEarlierFilesStayRecorded) {
  write("a.yaml", "a: 1\n");
  write("s.yaml", "enc");
  release.Values = {Value::String("a.yaml")};
  release.Secrets = {"s.yaml"};
  helm.failing["dec"] = {base + "/s.yaml"};
  auto got = build();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), base + "/s.yaml failed");
  EXPECT_EQ(st.Releases[0].generatedValues->snapshot().size(), 1u);
  EXPECT_TRUE(Clean(st).empty());
  EXPECT_TRUE(tmpNames().empty());
}

// The first non-empty of Value, File and Values wins. A --set-file path keeps its comma unescaped,
// unlike names and values, and an entry with all three empty gives no argument.
TEST_F(Values, SetEntries) {
  struct Case {
    SetValue set;
    Flags want;
  };
  const std::vector<Case> cases = {
      {{"a.b", "x,y", "", {}}, {"--set", "a.b=x\\,y"}},
      {{"a", "v", "ignored.txt", {"z"}}, {"--set", "a=v"}},
      {{"cfg", "", "conf/app,1.txt", {}}, {"--set-file", "cfg=" + base + "/conf/app,1.txt"}},
      {{"cfg", "", "/etc/app.txt", {}}, {"--set-file", "cfg=/etc/app.txt"}},
      {{"list", "", "", {"a", "b,c"}}, {"--set", "list={a,b\\,c}"}},
      {{"m{x}", "", "", {"{1}"}}, {"--set", "m\\{x\\}={\\{1\\}}"}},
      {{"none", "", "", {}}, {}},
  };
  for (const auto& c : cases) {
    release.SetValues = {c.set};
    EXPECT_EQ(build(), c.want) << c.set.Name;
  }
}

TEST_F(Values, EnvEntries) {
  ::setenv("QD_A", "1", 1);
  ::setenv("QD_EMPTY", "", 1);
  ::unsetenv("QD_UNSET_1");
  ::unsetenv("QD_UNSET_2");
  release.EnvValues = {{"a", "QD_A", "", {}}, {"e", "QD_EMPTY", "", {}}};
  // A variable set to the empty text is still found: it gives "e=" and is not reported as missing.
  EXPECT_EQ(build(), (Flags{"--set", "a=1,e="}));

  release.EnvValues = {
      {"x", "QD_UNSET_1", "", {}}, {"a", "QD_A", "", {}}, {"y", "QD_UNSET_2", "", {}}};
  // Every missing variable is listed in entry order, not just the first; QD_A is set and so stays
  // out of the message.
  auto got = build();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(),
            "Environment Variables not found. Please make sure they are set and try again:\n"
            "\tQD_UNSET_1\n\tQD_UNSET_2");

  // Names that no variable can have are unset, not a prefix match of QD_A's entry.
  ::setenv("QD_A", "B=c", 1);
  // With QD_A holding "B=c", the environment entry reads "QD_A=B=c", which a plain getenv of
  // "QD_A=B" could match. The explicit length 6 keeps the NUL and the z, which a C string would
  // cut off.
  release.EnvValues = {{"x", "QD_A=B", "", {}}, {"y", std::string("QD_A\0z", 6), "", {}}};
  got = build();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(),
            "Environment Variables not found. Please make sure they are set and try again:\n"
            "\tQD_A=B\n\tQD_A" +
                std::string(1, '\0') + "z");
  ::unsetenv("QD_A");
  ::unsetenv("QD_EMPTY");
}

// From Helm 3 on, a set value or env override holding a secret reaches Helm
// in a values file private to the run, typed as --set types it; every other
// entry keeps its argument. Helm 2 keeps every argument, the secret ones
// marked visible.
TEST_F(Values, SecretSetValuesGoInAPrivateValuesFile) {
  // Registering this text is what marks set values as secret: valuesFlags treats a --set as secret
  // when masking would change it.
  log.logger->secrets().add("s3cr3t-pw");
  ::setenv("QD_TEST_TOKEN", "4242", 1);
  ::setenv("QD_TEST_EMPTY", "", 1);
  release.SetValues = {{"db.password", "s3cr3t-pw", "", {}},
                       {"replicas", "3", "", {}},
                       {"db.user", "admin", "", {}},
                       {"cfg", "", "conf.txt", {}},
                       {"keys", "", "", {"s3cr3t-pw", "true"}}};
  release.EnvValues = {{"token", "QD_TEST_TOKEN", "", {}}, {"none", "QD_TEST_EMPTY", "", {}}};
  const Flags plain{"--set",         "replicas=3", "--set",
                    "db.user=admin", "--set-file", "cfg=" + base + "/conf.txt"};
  std::set<std::string> paths;
  for (int version : {3, 4}) {
    helm.version = version;
    auto got = buildAll();
    ASSERT_TRUE(got) << got.error().message();
    Flags want = plain;
    // The secret token is taken out before the env overrides are joined, so the empty one is left
    // alone in their --set.
    want.insert(want.end(), {"--set", "none="});
    EXPECT_EQ(got->flags, want);
    ASSERT_EQ(got->secretSets.size(), 2u);
    EXPECT_EQ(got->secretSets[0], "--values");
    EXPECT_TRUE(files->isPrivate(got->secretSets[1]));
    // Values keep their --set types: true is a boolean and 4242, being under a million, an
    // unquoted number. The dotted name becomes a nested map.
    EXPECT_EQ(*files->readFile(got->secretSets[1]),
              "db:\n  password: s3cr3t-pw\nkeys:\n- s3cr3t-pw\n- true\ntoken: 4242\n");
    EXPECT_TRUE(got->visible.empty());
    paths.insert(got->secretSets[1]);
  }
  EXPECT_EQ(paths.size(), 1u) << "one private file a run for one content";
  // Without "keys" the document differs, and since the private file is looked up by content, a new
  // one must be made.
  release.SetValues.pop_back();
  helm.version = 3;
  EXPECT_FALSE(paths.contains(buildAll()->secretSets.at(1)));
  release.SetValues.push_back({"keys", "", "", {"s3cr3t-pw", "true"}});
  helm.version = 2;
  auto got = buildAll();
  ASSERT_TRUE(got) << got.error().message();
  Flags want{"--set", "db.password=s3cr3t-pw"};
  want.insert(want.end(), plain.begin(), plain.end());
  want.insert(want.end(), {"--set", "keys={s3cr3t-pw,true}", "--set", "token=4242,none="});
  EXPECT_EQ(got->flags, want);
  EXPECT_TRUE(got->secretSets.empty());
  // Entries here carry no option name. The env overrides share one argument, so the harmless
  // "none=" is listed along with the token.
  EXPECT_EQ(got->visible,
            (Flags{"db.password=s3cr3t-pw", "keys={s3cr3t-pw,true}", "token=4242,none="}));
  ::unsetenv("QD_TEST_TOKEN");
  ::unsetenv("QD_TEST_EMPTY");
}

// The file is applied before every --set: a plain --set of the same value
// before a secret one goes in the file too (it lost to the secret and must
// still lose); one after it keeps its argument and still wins. What a values
// file cannot say fails the release with a message that shows no secret.
TEST_F(Values, SecretSetValuesKeepTheirOrderAgainstOtherSets) {
  log.logger->secrets().add("s3cr3t-pw");
  helm.version = 3;
  // "db" is a prefix of "db.host", so db.host goes in the file first and is then replaced by the
  // secret. db.port comes after the secret and stays an argument.
  release.SetValues = {{"db.host", "h1", "", {}},
                       {"other", "o", "", {}},
                       {"db", "s3cr3t-pw", "", {}},
                       {"db.port", "5432", "", {}}};
  auto got = buildAll();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->flags, (Flags{"--set", "other=o", "--set", "db.port=5432"}));
  EXPECT_EQ(*files->readFile(got->secretSets.at(1)), "db: s3cr3t-pw\n");

  // In the second case only the name "db" is read from the --set-file entry. It overlaps the later
  // db.pw, but its content cannot be moved into the values document, so the release fails.
  const std::vector<std::pair<std::vector<SetValue>, std::string>> failing = {
      {{{"hosts[0].pw", "s3cr3t-pw", "", {}}},
       "cannot pass set value \"hosts[0].pw\" to Helm: it holds a secret, which Helm gets in a "
       "values file instead of its command line, and a values file cannot set one element of a "
       "list; set the whole list, or put the value in a secrets file"},
      {{{"db", "", "db.txt", {}}, {"db.pw", "s3cr3t-pw", "", {}}},
       "cannot pass set value \"db.pw\" to Helm: it holds a secret, which Helm gets in a values "
       "file instead of its command line, and set value \"db\" before it names the same value; "
       "put that one after it"},
  };
  for (const auto& [sets, message] : failing) {
    release.SetValues = sets;
    auto failed = buildAll();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), message);
  }
}

// Values files that change .Environment.Values render side by side: each
// rendering changes its own copy, nested maps included, and the state's
// environment stays as loaded.
TEST_F(Values, ConcurrentRenderingsEachChangeTheirOwnEnvironmentCopy) {
  // Each rendering raises the count from 0 to 1 and adds k0 to k19 beside "a", giving 21 keys.
  // Sharing one environment would let the count climb past 1.
  write("count.yaml.gotmpl",
        "{{- $_ := setValueAtPath \"a.count\" (add1 .Environment.Values.a.count) "
        ".Environment.Values -}}\n"
        "{{- range $i := until 20 }}{{ $_ := setValueAtPath (printf \"k%d\" $i) $i "
        "$.Environment.Values }}{{ end -}}\n"
        "count: {{ .Environment.Values.a.count }} keys: {{ len .Environment.Values }}\n");
  auto loaded = yaml::fromYaml("a: {count: 0}\n");
  ASSERT_TRUE(loaded.has_value());
  st.Env.Values = *loaded;
  // Kept as text, so a change to a nested map cannot alter the expected value too.
  const std::string before = value::toString(*loaded);
  std::vector<errors::Result<std::string>> got(16, std::string());
  {
    // The inner block ends the threads' lifetime: each jthread joins when destroyed, so all
    // results are written before they are read. Each worker writes its own element of a vector
    // that is not resized, so no lock is needed.
    std::vector<std::jthread> workers;
    for (auto& g : got)
      workers.emplace_back([&] { g = RenderValuesFileToBytes(st, base + "/count.yaml.gotmpl"); });
  }
  for (const auto& g : got) {
    ASSERT_TRUE(g.has_value()) << g.error().message();
    EXPECT_EQ(*g, "count: 1 keys: 21\n");
  }
  EXPECT_EQ(value::toString(*st.Env.Values), before);
}

}  // namespace
}  // namespace state
