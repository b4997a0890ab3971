#include "helmexec/redact.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "helmexec/logger.h"

namespace helmexec {
namespace {

// One registry for the suite, as one run has: every test of it sees these.
class Redact : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* s :
         {"hunter2", "tok-123", "tok-123-long", "overlapAB", "ABtail", "", "e", "7", "-x-"})
      registerSecret(s);
  }
  static void registerSecret(std::string s) { secrets.add(std::move(s)); }
  static void registerSecretAssignment(std::string_view arg) { secrets.addAssignment(arg); }
  static std::string redact(std::string_view text) { return secrets.redact(text); }

  static inline Secrets secrets;
};

TEST_F(Redact, MasksRegisteredTextsAndPasswordValues) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"no secret here", "no secret here"},
      {"", ""},
      {"exec: helm --set a=hunter2,b=hunter2", "exec: helm --set a=********,b=********"},
      // the longer of two nested secrets is masked whole
      {"x tok-123-long y tok-123", "x ******** y ********"},
      // two secrets that overlap in the text become one mask
      {"overlapABtail", "********"},
      // short secrets only where they stand alone, never inside another word
      {"exec: helm upgrade --namespace kube-system --set region=e,n=7 --timeout 70",
       "exec: helm upgrade --namespace kube-system --set region=********,n=******** --timeout 70"},
      {"e 7\n\"e\" [7] 7_ e2 a-x-b", "******** ********\n\"********\" [********] 7_ e2 a********b"},
      {"password: plain", "password: ********"},
      {"  Password:   spaced # note", "  Password:   ********"},
      {"- PASSWORD: x\n  name: y", "- PASSWORD: ********\n  name: y"},
      {"\"password\": \"q\"", "\"password\": ********"},
      {"repositories:\n- name: r\n  password: pw\n  url: u\n",
       "repositories:\n- name: r\n  password: ********\n  url: u\n"},
      // the numbered lines of the rendering debug logs
      {" 3:   password: pw\n10: password: x", " 3:   password: ********\n10: password: ********"},
      // a block scalar: every line of the block, up to the next key of the same level
      {"password: |\n  line1\n\n  line2\nuser: me",
       "password: ********\n  ********\n\n  ********\nuser: me"},
      {"a:\n  password: >-\n    folded\n  next: 1",
       "a:\n  password: ********\n    ********\n  next: 1"},
      // not a password key
      {"passwords: x\npassword_file: y\nmypassword: z",
       "passwords: x\npassword_file: y\nmypassword: z"},
      {"password:\n  nested: v", "password:\n  nested: v"},
      {"password:x", "password:x"},
      {"--password secret", "--password secret"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact(c.in), c.want) << c.in;
}

TEST(MaskUrlPasswords, MasksThePasswordOfEveryUrl) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"Adding repo r https://bob:s3cr3t@charts.example.com/stable",
       "Adding repo r https://bob:********@charts.example.com/stable"},
      // every URL of the text, whatever the scheme; port, query and fragment stay
      {"a oci://u:p@h:5000/x b git+ssh://me:pw@host?x#y",
       "a oci://u:********@h:5000/x b git+ssh://me:********@host?x#y"},
      // the last @ of the authority ends the password; an empty one is masked too
      {"http://u:p@ss@host/p@th", "http://u:********@host/p@th"},
      {"\"https://u:@h\" 'http://v:w@h'", "\"https://u:********@h\" 'http://v:********@h'"},
      {"url: https://u:pw@h\nnext: https://x:y@z",
       "url: https://u:********@h\nnext: https://x:********@z"},
      // no password, or no user information: unchanged
      {"https://bob@host/charts https://host:8443/a@b",
       "https://bob@host/charts https://host:8443/a@b"},
      {"://u:p@h and a:b@c", "://u:p@h and a:b@c"},
      {"plain text", "plain text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskUrlPasswords(c.in), c.want) << c.in;
    EXPECT_EQ(Secrets().redact(c.in), c.want) << c.in;
  }
}

TEST_F(Redact, AssignmentsMaskTheirValueOrTheWholeArgument) {
  registerSecretAssignment("db.password=Zx81-long-enough");
  registerSecretAssignment("replicas=3");
  registerSecretAssignment("list={a\\,b}");
  EXPECT_EQ(redact("--set db.password=Zx81-long-enough --set replicas=3 --set list={a\\,b} 3 x=3"),
            "--set db.password=******** --set ******** --set list=******** 3 x=3");
}

// Arguments are masked whole: a secret that is also a Helm word leaves the
// option words alone, and a value holding a secret shows none of it.
TEST(MaskArgs, MasksWholeValuesNeverOptionWords) {
  Secrets secrets;
  for (const char* s : {"install", "namespace", "Zx81-long-enough", "x\\,y", "-dash-pw"})
    secrets.add(s);
  secrets.addAssignment("replicas=3");
  using Args = std::vector<std::string>;
  const struct {
    Args in, want;
  } cases[] = {
      {{"upgrade", "--install", "--reset-values", "web", "./charts/web"},
       {"upgrade", "--install", "--reset-values", "web", "./charts/web"}},
      {{"repo", "add", "r", "https://u:install@h/c", "--username", "u", "--password", "install"},
       {"repo", "add", "r", "https://u:********@h/c", "--username", "u", "--password", "********"}},
      // whatever the password, even one that looks like an option
      {{"--password", "-dash-pw", "--key-password=abc", "-password", "p"},
       {"--password", "********", "--key-password=********", "-password", "********"}},
      {{"--namespace", "namespace", "--namespace=namespace"},
       {"--namespace", "********", "--namespace=********"}},
      // a --set piece's value whole, the other pieces and the names kept
      {{"--set", "a=1,db=pre-Zx81-long-enough-post,b=2", "--set", "list=x\\,y"},
       {"--set", "a=1,db=********,b=2", "--set", "list=********"}},
      {{"--set", "replicas=3", "--set", "replicas=4"},
       {"--set", "********", "--set", "replicas=4"}},
      {{"--values=/tmp/Zx81-long-enough.yaml", "pre-Zx81-long-enough"},
       {"--values=********", "********"}},
      {{"--passwords", "kept", "--password-stdin", "kept"},
       {"--passwords", "kept", "--password-stdin", "kept"}},
  };
  for (const auto& c : cases) EXPECT_EQ(secrets.maskArgs(c.in), c.want) << c.in[0];
}

TEST_F(Redact, ConcurrentRegistrationAndUse) {
  std::vector<std::jthread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        std::string s = "w" + std::to_string(t) + "-secret-" + std::to_string(i);
        registerSecret(s);
        EXPECT_EQ(redact("[" + s + "]"), "[********]");
      }
    });
  workers.clear();
  EXPECT_EQ(redact("w3-secret-199 w0-secret-0"), "******** ********");
}

// Each run has its own registry: what one registers, another does not mask,
// and a logger hands its registry to whoever logs through it.
TEST(Secrets, RegistriesAreSeparate) {
  Secrets a, b;
  a.add("alpha-secret");
  b.add("bravo-secret");
  b.addAssignment("k=v");
  const struct {
    const Secrets& registry;
    std::string in, want;
  } cases[] = {
      {a, "alpha-secret bravo-secret k=v", "******** bravo-secret k=v"},
      {b, "alpha-secret bravo-secret k=v", "alpha-secret ******** ********"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.registry.redact(c.in), c.want) << c.in;

  auto shared = std::make_shared<Secrets>();
  Logger one(-1, Level::Fatal, shared), other(-1, Level::Fatal);
  one.secrets().add("via-the-logger");
  EXPECT_EQ(shared->redact("[via-the-logger]"), "[********]");
  EXPECT_EQ(other.secrets().redact("[via-the-logger]"), "[via-the-logger]");
  EXPECT_EQ(one.sharedSecrets(), shared);
}

}  // namespace
}  // namespace helmexec
