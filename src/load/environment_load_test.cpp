#include "load/environment_load.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "helmexec/helm.h"
#include "host/files/memory_file_system.h"
#include "value/format.h"

namespace state {
namespace {

// Decrypts as the secrets plug-in does: the input's content written beside
// it as INPUT.dec; every decryption run is remembered.
class DecryptingHelm : public helmexec::Executor {
 public:
  explicit DecryptingHelm(std::shared_ptr<host::MemoryFileSystem> f) : files(std::move(f)) {}
  std::shared_ptr<host::MemoryFileSystem> files;
  std::optional<std::string> failWith;
  std::vector<helmexec::Flags> runs;
  int calls = 0;

  // The arguments are recorded before the purpose is checked, so `runs` holds unexpected
  // invocations too, while `calls` counts decryptions alone.
  helmexec::Outcome run(const helmexec::Invocation& inv) override {
    runs.push_back(inv.args);
    if (inv.purpose != helmexec::Purpose::Decrypt)
      return {"", errors::fail("not expected in environment loading")};
    ++calls;
    // A set `failWith` ends the run before anything is written, so no decrypted copy is left
    // behind by a failed decryption.
    if (failWith) return {"", errors::fail(*failWith)};
    // The arguments are "secrets", "dec" and the input path, so the path is at index 2.
    auto content = files->readFile(inv.args.at(2));
    if (!content) return {"", errors::fail(content.error())};
    if (auto w = files->writeFile(inv.args.at(2) + ".dec", *content, 0600); !w) return {"", w};
    return {};
  }
};

// A state directory on a file system in memory.
class EnvLoad : public ::testing::Test {
 protected:
  // The state gets no logger, so the texts of decrypted files are not registered with a secrets
  // list in these tests.
  void SetUp() override {
    files_->addDir(dir_);
    st_.basePath = dir_;
    st_.FilePath = dir_ + "/quaydeck.yaml";
    st_.files = files_;
  }

  void write(const std::string& rel, const std::string& content) {
    files_->addFile(dir_ + "/" + rel, content);
  }

  // A new Helm is made for each load over the same executor, so `runs` and `calls` add up across
  // the loads of one test.
  errors::Result<model::Environment> load(const std::string& name) {
    helmexec::Helm helm(helm_, helmexec::Dialect{});
    return loadEnv(st_, name, &helm);
  }

  // The loaded values in their default printed form.
  std::string loaded(const std::string& name) {
    // A failure is turned into text with an "error: " prefix, so one string comparison covers both
    // outcomes.
    auto env = load(name);
    if (!env) return "error: " + env.error().message();
    EXPECT_EQ(env->Name, name);
    return env->Values ? value::toString(*env->Values) : "<no values>";
  }

  // Must be declared before `helm_`, whose initializer copies this pointer; members are
  // initialized in declaration order.
  std::shared_ptr<host::MemoryFileSystem> files_ = std::make_shared<host::MemoryFileSystem>();
  std::string dir_ = "/srv/envload";
  HelmState st_;
  std::shared_ptr<DecryptingHelm> helm_ = std::make_shared<DecryptingHelm>(files_);
};

TEST_F(EnvLoad, ValuesFilesMergeInOrder) {
  struct Case {
    std::string first, second, want;
  };
  // Maps merge key by key, so replacing host a with b keeps port 1, but a list is replaced whole.
  // A null does not override, while an empty text, false and 0 do. A map does not replace a text:
  // `a: x` stays when the second file makes `a` a map.
  const Case cases[] = {
      {"db: {host: a, port: 1}\n", "db: {host: b}\n", "map[db:map[host:b port:1]]"},
      {"a: 1\n", "a: null\n", "map[a:1]"},
      {"a: x\nb: true\nc: 5\n", "a: ''\nb: false\nc: 0\n", "map[a: b:false c:0]"},
      {"l: [1, 2]\n", "l: [3]\n", "map[l:[3]]"},
      {"a: x\n", "a: {b: 1}\n", "map[a:x]"},
      {"a: {b: 1}\n", "a: {c: {d: 2}}\n", "map[a:map[b:1 c:map[d:2]]]"},
      {"", "a: 1\n", "map[a:1]"},
  };
  for (const auto& c : cases) {
    write("one.yaml", c.first);
    write("two.yaml", c.second);
    // The first list holds the values files and the second the secrets files, here and in the
    // tests below.
    st_.Environments["prod"] = {{"one.yaml", "two.yaml"}, {}};
    EXPECT_EQ(loaded("prod"), c.want) << c.first << " then " << c.second;
  }
  EXPECT_TRUE(helm_->runs.empty()) << "no Helm run for an environment without secrets";
}

// Only the name "default" may be used without being declared. It yields an empty map rather than
// absent values; another undeclared name is an error with its own kind.
TEST_F(EnvLoad, UndeclaredEnvironments) {
  auto def = load("default");
  ASSERT_TRUE(def.has_value());
  EXPECT_EQ(def->Name, "default");
  ASSERT_TRUE(def->Values.has_value());
  EXPECT_EQ(value::toString(*def->Values), "map[]");

  auto other = load("staging");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().message(), "environment \"staging\" is not defined");
  const auto* kind = errors::errorAs<UndefinedEnvError>(other.error());
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->msg, "environment \"staging\" is not defined");
}

// A leading "/" does not lead to the root of the file system: "/etc/shared.yaml" is joined to the
// state directory and becomes /srv/envload/etc/shared.yaml. The joined path is also cleaned, so
// "./a/../b.yaml" becomes b.yaml in that directory.
TEST_F(EnvLoad, PathsStayBelowTheStateDirectory) {
  write("etc/shared.yaml", "where: below\n");
  st_.Environments["default"] = {{"/etc/shared.yaml"}, {}};
  EXPECT_EQ(loaded("default"), "map[where:below]");
  EXPECT_EQ(envFilePath(st_, "/etc/shared.yaml"), dir_ + "/etc/shared.yaml");
  EXPECT_EQ(envFilePath(st_, "./a/../b.yaml"), dir_ + "/b.yaml");
}

TEST_F(EnvLoad, GotmplValuesFilesSeeTheEmptyEnvironment) {
  // The expressions are quoted because they render to nothing: `''` reads as an empty text, where
  // a bare empty value would read as null.
  write("env/values.yaml.gotmpl", "name: '{{ .Environment.Name }}'\nns: '{{ .Namespace }}'\n");
  write("env/strict.gotmpl", "x: {{ .Environment.Values.foo }}\n");
  write("plain.yaml", "raw: '{{ not rendered }}'\n");
  st_.Environments["prod"] = {{"env/values.yaml.gotmpl", "plain.yaml"}, {}};
  // The name comes out empty although prod is being loaded, since values files are rendered before
  // an environment exists. The braces in plain.yaml pass through unchanged.
  EXPECT_EQ(loaded("prod"), "map[name: ns: raw:{{ not rendered }}]");

  // A key missing from the empty values makes rendering fail instead of giving an empty text.
  st_.Environments["strict"] = {{"env/strict.gotmpl"}, {}};
  std::string got = loaded("strict");
  // The message holds two forms of the path: as written in the state first, then the full path
  // from the renderer.
  std::string full = dir_ + "/env/strict.gotmpl";
  EXPECT_TRUE(
      got.starts_with("error: failed to load environment values file \"env/strict.gotmpl\": "
                      "failed to render [" +
                      full + "], because of template: stringTemplate:"))
      << got;
  EXPECT_NE(got.find("\"foo\""), std::string::npos) << got;
}

TEST_F(EnvLoad, ValuesFileFailures) {
  write("bad.yaml", "a: [1\n");
  // This is valid YAML, but its top level is a list, and only a map can be merged into the values.
  write("list.yaml", "- a\n- b\n");
  struct Case {
    std::string path, causePrefix;
  };
  const Case cases[] = {
      {"missing.yaml", "failed to load [" + dir_ + "/missing.yaml]: open " + dir_ +
                           "/missing.yaml: no such file or directory"},
      {"missing.gotmpl", "failed to render [" + dir_ + "/missing.gotmpl], because of open " + dir_ +
                             "/missing.gotmpl: no such file or directory"},
      {"bad.yaml", "yaml: "},
      {"list.yaml", "yaml: "},
  };
  for (const auto& c : cases) {
    st_.Environments["prod"] = {{c.path}, {}};
    std::string got = loaded("prod");
    // Only the start is compared, so the YAML reader's wording after "yaml: " is left open.
    EXPECT_TRUE(got.starts_with("error: failed to load environment values file \"" + c.path +
                                "\": " + c.causePrefix))
        << got;
  }
}

TEST_F(EnvLoad, SecretsOverrideValuesAndLeaveNoDecryptedCopy) {
  write("values.yaml", "db: {user: app, password: none}\n");
  write("secrets.yaml", "db: {password: s3cret}\n");
  write("more.gotmpl", "token: '{{ .Environment.Name }}'\n");
  // The password "none" from the values file gives way to the decrypted one, while `user`, absent
  // from the secrets, survives the merge. The second path has a leading "/" and must still resolve
  // inside the state directory.
  st_.Environments["prod"] = {{"values.yaml"}, {"secrets.yaml", "/more.gotmpl"}};
  // Secrets files are decrypted, never rendered, whatever their name.
  EXPECT_EQ(loaded("prod"), "map[db:map[password:s3cret user:app] token:{{ .Environment.Name }}]");
  // One decryption runs for each secrets file, in the order listed.
  EXPECT_EQ(helm_->runs, (std::vector<helmexec::Flags>{{"secrets", "dec", dir_ + "/secrets.yaml"},
                                                       {"secrets", "dec", dir_ + "/more.gotmpl"}}));
  // Both places are checked for leftovers: beside the input, where the executor writes its copy,
  // and the temporary directory.
  EXPECT_FALSE(files_->fileExists(dir_ + "/secrets.yaml.dec"));
  EXPECT_TRUE(files_->filesBelow(files_->tempDir()).empty());
}

TEST_F(EnvLoad, SecretsFailures) {
  write("bad.yaml", "\n# the whole document is one text\ns3cret-text\n");
  st_.Environments["prod"] = {{}, {"missing.yaml"}};
  EXPECT_EQ(loaded("prod"), "error: stat " + dir_ + "/missing.yaml: no such file or directory");
  // The missing file is noticed by the stat before decryption, so Helm is not started.
  EXPECT_EQ(helm_->calls, 0);

  st_.Environments["prod"] = {{}, {"bad.yaml"}};
  // The reader would quote the text it stumbled on: only the line is told.
  EXPECT_EQ(
      loaded("prod"),
      "error: failed to load environment secrets file \"bad.yaml\": the decrypted content does "
      "not decode as a map of values at line 3 (the reader's message is withheld, as it may "
      "quote secret values)");
  EXPECT_EQ(helm_->calls, 1);
  // The copy is removed even though its content could not be decoded, because removal follows the
  // read directly and comes before decoding.
  EXPECT_FALSE(files_->fileExists(dir_ + "/bad.yaml.dec"));
  EXPECT_TRUE(files_->filesBelow(files_->tempDir()).empty());

  helm_->failWith = "exit status 1";
  // An error from the decryption run is passed on as it is, without the file name prefix that
  // decoding errors get.
  EXPECT_EQ(loaded("prod"), "error: exit status 1");
}

}  // namespace
}  // namespace state
