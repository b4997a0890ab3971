/*
 * Checks the option lists word for word, order included, against a recording executor whose Helm
 * version can be set. Table-driven cases cover how a release's settings combine with the defaults,
 * and a fixture runs one release through the upgrade, diff, template and lint builders to show
 * which options each adds before the shared namespace and values flags. The later tests change the
 * executor's version to compare the spellings of Helm 2, 3 and 4, and read back the warnings it
 * recorded. Where the version is left alone, the wanted lists are in Helm 2's forms.
 */
#include "state/flags.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "state/recording_helm.h"

namespace state {
namespace {

using helmexec::Flags;
using testing::RecordingHelm;

// The wanted lists hold timeouts without a unit, so these cases rest on the executor's starting
// version giving Helm 2's forms.
TEST(FlagsForUpgrade, OverrideAndEitherPrecedence) {
  struct Case {
    const char* name;
    ReleaseSpec release;
    HelmSpec defaults;
    Flags want;
  };
  // Sets only the fields a case is about. The rest stay unset, which matters because an unset
  // optional and an explicit false take different paths for devel and timeout.
  auto rel = [](auto set) {
    ReleaseSpec r;
    set(r);
    return r;
  };
  auto defs = [](auto set) {
    HelmSpec d;
    set(d);
    return d;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}, {}},
      {"release false does not switch off a default's verify",
       rel([](ReleaseSpec& r) { r.Verify = false; }),
       defs([](HelmSpec& d) { d.Verify = true; }),
       {"--verify"}},
      {"release false switches off a default's devel",
       rel([](ReleaseSpec& r) { r.Devel = false; }),
       defs([](HelmSpec& d) { d.Devel = true; }),
       {}},
      {"devel left out takes the default",
       {},
       defs([](HelmSpec& d) { d.Devel = true; }),
       {"--devel"}},
      {"devel given true", rel([](ReleaseSpec& r) { r.Devel = true; }), {}, {"--devel"}},
      {"timeout from defaults",
       {},
       defs([](HelmSpec& d) { d.Timeout = 600; }),
       {"--timeout", "600"}},
      {"release timeout 0 wins over the default",
       rel([](ReleaseSpec& r) { r.Timeout = 0; }),
       defs([](HelmSpec& d) { d.Timeout = 600; }),
       {}},
      {"negative timeout keeps its sign",
       rel([](ReleaseSpec& r) { r.Timeout = -5; }),
       {},
       {"--timeout", "-5"}},
      {"either-rule flags from release and defaults",
       rel([](ReleaseSpec& r) {
         // Wait comes from the release although the defaults say false, and Force from the
         // defaults alone, so both sides of the either rule are covered.
         r.Wait = true;
         r.RecreatePods = true;
       }),
       defs([](HelmSpec& d) {
         d.Force = true;
         d.Wait = false;
       }),
       {"--wait", "--force", "--recreate-pods"}},
      {"all in order",
       rel([](ReleaseSpec& r) {
         // No defaults are given, so the whole list comes from the release. It pins the order in
         // which flagsForUpgrade appends its options.
         r.Version = "1.2.3";
         r.Devel = true;
         r.Verify = true;
         r.Wait = true;
         r.Timeout = 10;
         r.Force = true;
         r.RecreatePods = true;
       }),
       {},
       {"--version", "1.2.3", "--devel", "--verify", "--wait", "--timeout", "10", "--force",
        "--recreate-pods"}},
  };
  for (const auto& c : cases) {
    HelmState st;
    st.HelmDefaults = c.defaults;
    RecordingHelm helm;
    auto got = flagsForUpgrade(st, helm, c.release);
    // Must stop the test on failure, since reading *got from a result that holds an error is
    // undefined.
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// GoogleTest makes a new fixture object for each test, so a test may change the release or the
// Helm version without affecting the others.
class Builders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Relative values files are resolved against this directory; FailWithTheValuesError expects it
    // in the message.
    st.basePath = "/srv/app";
    // These two defaults should show up in the upgrade list only; diff, template and lint ignore
    // them.
    st.HelmDefaults.Timeout = 300;
    st.HelmDefaults.Force = true;
    release.Name = "web";
    release.Version = "1.2.3";
    release.Wait = true;
    release.Namespace = "prod";
    release.SetValues = {{"image.tag", "v1", "", {}}};
  }
  HelmState st;
  ReleaseSpec release;
  RecordingHelm helm;
  // What namespaceAndValuesFlags should give for the release above. It must be kept in step with
  // the namespace and set value in SetUp.
  const Flags shared = {"--namespace", "prod", "--set", "image.tag=v1"};
};

// Works on a copy of the first list, so the shared one can be reused for each expectation.
Flags concat(Flags a, const Flags& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Builders, EachEmitsItsOwnOptionsThenTheSharedList) {
  // There is no --create-namespace despite the namespace "prod", because the executor starts with
  // Helm 2's forms.
  EXPECT_EQ(flagsForUpgrade(st, helm, release),
            concat({"--version", "1.2.3", "--wait", "--timeout", "300", "--force"}, shared));
  EXPECT_EQ(flagsForDiff(st, helm, release), concat({"--version", "1.2.3"}, shared));
  EXPECT_EQ(flagsForTemplate(st, helm, release), concat({"--name", "web"}, shared));
  EXPECT_EQ(flagsForLint(st, helm, release), shared);
  // An empty name must still be written after --name; without it Helm would take the following
  // option as the name.
  release.Name = "";
  EXPECT_EQ(flagsForTemplate(st, helm, release), concat({"--name", ""}, shared));
}

TEST_F(Builders, FailWithTheValuesError) {
  release.Values = {value::Value::String("missing.yaml")};
  // The four builders have one signature, so their addresses fit one list and each must pass the
  // values error on unchanged.
  for (auto* build : {&flagsForUpgrade, &flagsForDiff, &flagsForTemplate, &flagsForLint}) {
    auto got = (*build)(st, helm, release);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "stat /srv/app/missing.yaml: no such file or directory");
  }
}

// Each later Helm: the same release in the forms that Helm accepts.
TEST_F(Builders, LaterHelmForms) {
  // Only upgrade and template have a column here: the diff and lint lists are the same for each
  // version.
  const struct {
    int version;
    Flags upgrade, tmpl;
  } cases[] = {
      {2, {"--version", "1.2.3", "--wait", "--timeout", "300", "--force"}, {"--name", "web"}},
      {3,
       {"--version", "1.2.3", "--wait", "--timeout", "300s", "--force", "--create-namespace"},
       {}},
      {4,
       {"--version", "1.2.3", "--wait", "--timeout", "300s", "--force-replace",
        "--server-side=false", "--create-namespace"},
       {}},
  };
  for (const auto& c : cases) {
    helm.version = c.version;
    EXPECT_EQ(flagsForUpgrade(st, helm, release), concat(c.upgrade, shared)) << c.version;
    EXPECT_EQ(flagsForDiff(st, helm, release), concat({"--version", "1.2.3"}, shared)) << c.version;
    EXPECT_EQ(flagsForTemplate(st, helm, release), concat(c.tmpl, shared)) << c.version;
    EXPECT_EQ(flagsForLint(st, helm, release), shared) << c.version;
  }
  // Spelling --force differently for Helm 4 loses nothing, so it gives no warning.
  EXPECT_EQ(helm.warnings(), std::vector<std::string>{});
}

TEST(FlagsForUpgrade, CreateNamespaceFromHelm3On) {
  const struct {
    const char* name;
    int version;
    std::string ns;
    // Both may be unset. The release's value is tried first, then the defaults', then true: unset
    // and false give false, while true and false give true.
    std::optional<bool> own, byDefault;
    bool want;
  } cases[] = {
      {"a namespace is created by default", 3, "prod", {}, {}, true},
      {"and by Helm 4", 4, "prod", {}, {}, true},
      {"never by Helm 2's forms", 2, "prod", {}, {}, false},
      {"no namespace, nothing to create", 3, "", {}, {}, false},
      {"the release says false", 3, "prod", false, {}, false},
      {"the defaults say false", 3, "prod", {}, false, false},
      {"the release's true overrides the defaults' false", 3, "prod", true, false, true},
      {"the release's false overrides the defaults' true", 4, "prod", false, true, false},
  };
  for (const auto& c : cases) {
    HelmState st;
    st.HelmDefaults.CreateNamespace = c.byDefault;
    ReleaseSpec r;
    r.Namespace = c.ns;
    r.CreateNamespace = c.own;
    RecordingHelm helm;
    helm.version = c.version;
    Flags want;
    // The builder's own option comes before the shared flags, so --create-namespace is wanted
    // ahead of --namespace. With an empty namespace neither appears.
    if (c.want) want.push_back("--create-namespace");
    if (!c.ns.empty()) want.insert(want.end(), {"--namespace", c.ns});
    EXPECT_EQ(flagsForUpgrade(st, helm, r), want) << c.name;
  }
}

TEST(FlagsForUpgrade, Helm4DropsRecreatePodsWithOneWarning) {
  HelmState st;
  st.HelmDefaults.RecreatePods = true;
  RecordingHelm helm;
  helm.version = 4;
  // The first release gets the setting from the defaults and the second also sets it itself. Both
  // go through one executor, which should record the warning once.
  ReleaseSpec a, b;
  b.RecreatePods = true;
  EXPECT_EQ(flagsForUpgrade(st, helm, a), Flags{});
  EXPECT_EQ(flagsForUpgrade(st, helm, b), Flags{});
  EXPECT_EQ(helm.warnings(),
            std::vector<std::string>{
                "--recreate-pods is dropped: Helm 4 has no such option of helm upgrade"});
  helm.version = 3;  // deprecated there, but still taken
  // The same release gets its option back once the version is 3, so the drop depends on the
  // version alone.
  EXPECT_EQ(flagsForUpgrade(st, helm, a), Flags{"--recreate-pods"});
}

TEST(DeleteAndTestFlags, PerVersion) {
  const struct {
    int version;
    bool purge, cleanup;
    Flags del, test;
  } cases[] = {
      {2, true, true, {"--purge"}, {"--cleanup", "--timeout", "300"}},
      {2, false, false, {}, {"--timeout", "300"}},
      {3, true, true, {}, {"--timeout", "300s"}},
      {3, false, false, {"--keep-history"}, {"--timeout", "300s"}},
      {4, true, false, {}, {"--timeout", "300s"}},
      {4, false, true, {"--keep-history"}, {"--timeout", "300s"}},
  };
  for (const auto& c : cases) {
    RecordingHelm helm;
    // A new executor for each case keeps the warnings of one row out of the next.
    helm.version = c.version;
    EXPECT_EQ(deleteFlags(helm, c.purge), c.del) << c.version;
    EXPECT_EQ(testFlags(helm, c.cleanup, 300), c.test) << c.version;
    std::vector<std::string> warned;
    // Only --cleanup can be dropped, so the row with version 3 and cleanup set wants one warning
    // naming Helm 3, and the Helm 2 rows want none.
    if (c.cleanup && c.version != 2)
      warned.push_back(
          fmt::format("--cleanup is dropped: Helm {} has no such option of helm test", c.version));
    EXPECT_EQ(helm.warnings(), warned) << c.version;
  }
}

// An executor that cannot tell its Helm version fails every builder with that error.
TEST(Flags, AnUnknownVersionFailsTheBuilders) {
  // Overrides just the version query; the rest of the recording executor is kept.
  struct Unknown : RecordingHelm {
    errors::Result<int> HelmVersion() override {
      return errors::fail("cannot tell the Helm version");
    }
  } helm;
  HelmState st;
  ReleaseSpec r;
  // Diff and lint are left out because they do not ask for the version themselves.
  for (auto* build : {&flagsForUpgrade, &flagsForTemplate}) {
    auto got = (*build)(st, helm, r);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "cannot tell the Helm version");
  }
  EXPECT_FALSE(deleteFlags(helm, true).has_value());
  EXPECT_FALSE(testFlags(helm, false, 1).has_value());
}

}  // namespace
}  // namespace state
