/*
 * Checks how a release's settings are laid over the state's helmDefaults, what a whole plan holds,
 * and which lifecycle and cluster keys are refused or reported. The settings tests go through
 * upgradeOptions, which turns the merged settings into command-line arguments, so they pin the
 * flags and their order as well as the precedence. The Plans fixture calls planRelease with a
 * recording Helm and a release it owns; its tests change the state, the release or the helm before
 * they call plan(). The table-driven tests build a new HelmState for each case, so nothing carries
 * over from one case to the next.
 */
#include "plan/plan.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "fs/file.h"
#include "fs/private_file.h"
#include "load/recording_helm.h"

namespace state {
namespace {

using helmexec::Flags;
using testing::RecordingHelm;

// The options an upgrade of `r` takes after its name and chart, in `version`'s forms.
Flags upgradeOptions(const HelmState& st, const ReleaseSpec& r, int version = 2) {
  // The namespace is resolved first because it is used twice: in the form, and by upgradeSettings
  // when it decides whether the namespace is to be created.
  helmexec::ReleaseForm form{"n", "c", releaseNamespace(st, r), {}};
  Flags args = helmexec::upgradeForm(helmexec::Dialect{version, {}, ""}, form,
                                     upgradeSettings(st, r, form.ns))
                   .args;
  // Drops the five leading arguments, up to and including name and chart, so that a case lists
  // options only. If upgradeForm puts more or fewer arguments in front, this offset has to change
  // with it, or every expectation built on it shifts.
  return Flags(args.begin() + 5, args.end());
}

// Two rules are at work. For devel and timeout a value on the release replaces the default, even
// when it is false or 0. For verify, wait, force and recreatePods the flag appears when either
// side says true.
TEST(UpgradeSettings, OverrideAndEitherPrecedence) {
  struct Case {
    const char* name;
    ReleaseSpec release;
    HelmSpec defaults;
    Flags want;
  };
  // Each helper starts from an empty object and lets the lambda set a few fields, so a case shows
  // just the keys it is about and all the others count as left out.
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
         // Each side supplies a flag the other lacks: wait and recreatePods come from the release,
         // force from the defaults.
         r.Wait = true;
         r.RecreatePods = true;
       }),
       defs([](HelmSpec& d) {
         d.Force = true;
         // A default's false does not cancel the release's true, so --wait is still expected.
         d.Wait = false;
       }),
       {"--wait", "--force", "--recreate-pods"}},
      {"all in order",
       rel([](ReleaseSpec& r) {
         // Flags are compared element by element, so this case fixes the order in which the
         // options are written, whatever order the fields are set in here.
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
    // No case sets a namespace, so --namespace does not turn up in the expected options.
    EXPECT_EQ(upgradeOptions(st, c.release), c.want) << c.name;
  }
}

class Plans : public ::testing::Test {
 protected:
  // Timeout and force are set on the defaults only, version and wait on the release only, so a
  // plan that read just one of the two would fail the checks on the merged settings.
  void SetUp() override {
    st.basePath = "/srv/app";
    st.HelmDefaults.Timeout = 300;
    st.HelmDefaults.Force = true;
    release.Name = "web";
    release.Chart = "./charts/web";
    release.Version = "1.2.3";
    release.Wait = true;
    release.Namespace = "prod";
    release.SetValues = {{"image.tag", "v1", "", {}}};
  }
  // Reads the fixture's state, release and helm as they are at the moment of the call; a test that
  // changes them afterwards has to plan again.
  std::expected<ReleasePlan, errors::Errors> plan(PlanRequest req = {}) {
    return planRelease(st, helm, release, req);
  }
  HelmState st;
  ReleaseSpec release;
  RecordingHelm helm;
};

TEST_F(Plans, HoldWhatEveryOperationNeeds) {
  auto p = plan();
  ASSERT_TRUE(p);
  // The plan points at the caller's own entry and not at a copy, so the release has to outlive the
  // plan.
  EXPECT_EQ(p->release, &release);
  EXPECT_EQ(p->form.name, "web");
  // The relative chart ./charts/web is taken against basePath /srv/app, and the leading ./
  // disappears.
  EXPECT_EQ(p->form.chart, "/srv/app/charts/web");
  EXPECT_EQ(p->form.ns, "prod");
  EXPECT_EQ(p->form.values, (Flags{"--set", "image.tag=v1"}));
  EXPECT_EQ(p->upgrade.version, "1.2.3");
  EXPECT_TRUE(p->upgrade.wait);
  EXPECT_TRUE(p->upgrade.force);
  // The release sets no timeout, so the default's 300 comes through.
  EXPECT_EQ(p->upgrade.timeout, 300);
  EXPECT_EQ(p->diff.version, "1.2.3");
  EXPECT_TRUE(helm.calls().empty()) << "planning runs no Helm command but decryptions";
}

// The state's namespace overrides the release's on the cluster only.
TEST_F(Plans, TheStateNamespaceRule) {
  st.Namespace = "forced";
  EXPECT_EQ(plan({PlanFor::Cluster, {}})->form.ns, "forced");
  EXPECT_EQ(plan({PlanFor::Chart, {}})->form.ns, "prod");
  // releaseNamespace takes no purpose: it gives the answer for the cluster, where the state's
  // namespace wins.
  EXPECT_EQ(releaseNamespace(st, release), "forced");
  // An empty state namespace counts as not set, and the release's own is used again.
  st.Namespace = "";
  EXPECT_EQ(releaseNamespace(st, release), "prod");
}

TEST_F(Plans, FailWithTheValuesErrorAndTheAdditionalFilesErrors) {
  // A relative values file is looked for under basePath, which is why the expected message names
  // /srv/app/missing.yaml.
  release.Values = {value::Value::String("missing.yaml")};
  const std::string values = "stat /srv/app/missing.yaml: no such file or directory";
  // Without stopAtValuesError the additional files are checked even though the release's own
  // values have failed. Both errors come back, the release's own first.
  auto all = plan({PlanFor::Cluster, {"/no/extra.yaml"}});
  ASSERT_FALSE(all);
  ASSERT_EQ(all.error().size(), 2u);
  EXPECT_EQ(all.error()[0].message(), values);
  EXPECT_EQ(all.error()[1].message(), "stat /no/extra.yaml: no such file or directory");
  // The false is onlyMissingAdditional at its default, written out so that the fourth member can
  // be given by position.
  auto first = plan({PlanFor::Cluster, {"/no/extra.yaml"}, false, /*stopAtValuesError=*/true});
  ASSERT_FALSE(first);
  ASSERT_EQ(first.error().size(), 1u);
  EXPECT_EQ(first.error()[0].message(), values);
}

// The secret set values' file comes after every other values file, the
// additional ones included: Helm applies --set after all of them.
TEST_F(Plans, SecretSetValuesComeAfterTheAdditionalValuesFiles) {
  helm.version = 3;
  ::setenv("QD_PLAN_TOKEN", "tok3n-value", 1);
  release.EnvValues = {{"token", "QD_PLAN_TOKEN", "", {}}};
  // The variable is read while the plan is made: it has to be set before this call and may be
  // unset right after it. /dev/null serves as an additional file that exists on any Unix system.
  auto p = plan({PlanFor::Cluster, {"/dev/null"}});
  ::unsetenv("QD_PLAN_TOKEN");
  ASSERT_TRUE(p);
  // Six arguments: --set and its pair, --values and /dev/null, --values and the file made for the
  // secret.
  ASSERT_EQ(p->form.values.size(), 6u);
  // The first five are known in advance. The sixth is the path of a generated file, so it is
  // checked by its properties and content instead of its name.
  EXPECT_EQ(Flags(p->form.values.begin(), p->form.values.begin() + 5),
            (Flags{"--set", "image.tag=v1", "--values", "/dev/null", "--values"}));
  EXPECT_TRUE(fs::isPrivateFile(p->form.values.back())) << p->form.values.back();
  // A file that cannot be read yields an empty string here, which fails the comparison instead of
  // ending the test run.
  EXPECT_EQ(fs::readFile(p->form.values.back()).value_or(""), "token: tok3n-value\n");
}

TEST(UpgradeSettings, CreateNamespaceFromHelm3On) {
  const struct {
    const char* name;
    int version;
    std::string ns;
    // An empty optional means the key was left out, which is different from false: left out on
    // both sides, the namespace is created; false on the deciding side, it is not.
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
    Flags want;
    // The expected flags follow from the case: prod with want true gives --create-namespace
    // --namespace prod. With want false --namespace prod remains, and an empty namespace gives no
    // flags at all.
    if (c.want) want.push_back("--create-namespace");
    if (!c.ns.empty()) want.insert(want.end(), {"--namespace", c.ns});
    EXPECT_EQ(upgradeOptions(st, r, c.version), want) << c.name;
  }
}

// The lifecycle keys: a release's value replaces the default's, true or false.
TEST(UpgradeSettings, LifecycleKeysOverTheDefaults) {
  const struct {
    const char* name;
    // Gets both the release and the defaults, so that a case can put a key on either side or set
    // the two against each other.
    std::function<void(ReleaseSpec&, HelmSpec&)> set;
    Flags want;
  } cases[] = {
      {"none", [](ReleaseSpec&, HelmSpec&) {}, {}},
      {"every default",
       [](ReleaseSpec&, HelmSpec& d) {
         d.RollbackOnFailure = d.CleanupOnFail = d.WaitForJobs = d.TakeOwnership = true;
         d.ServerSide = "auto";
       },
       {"--rollback-on-failure", "--cleanup-on-fail", "--wait-for-jobs", "--server-side", "auto",
        "--take-ownership"}},
      {"the release's false switches a default off",
       [](ReleaseSpec& r, HelmSpec& d) {
         // Two defaults are on and the release switches off one of them; the other has to survive,
         // which shows that each key is decided by itself.
         d.RollbackOnFailure = d.TakeOwnership = true;
         r.RollbackOnFailure = false;
       },
       {"--take-ownership"}},
      {"the release's serverSide replaces the default's",
       [](ReleaseSpec& r, HelmSpec& d) {
         d.ServerSide = "true";
         r.ServerSide = "false";
       },
       {"--server-side", "false"}},
  };
  for (const auto& c : cases) {
    HelmState st;
    ReleaseSpec r;
    c.set(r, st.HelmDefaults);
    // Version 4 is passed because these flags are expected in the forms of Helm 4.
    EXPECT_EQ(upgradeOptions(st, r, 4), c.want) << c.name;
  }
}

// The check works on the effective values, after the release has been laid over the defaults, and
// compares serverSide by exact spelling: "True" is refused.
TEST(CheckLifecycleKeys, RefusesUnknownServerSideAndServerSideWithForce) {
  const struct {
    const char* name;
    std::function<void(ReleaseSpec&, HelmSpec&)> set;
    std::string error;  // empty: accepted
  } cases[] = {
      {"nothing set", [](ReleaseSpec&, HelmSpec&) {}, ""},
      {"each known value",
       [](ReleaseSpec& r, HelmSpec& d) {
         d.ServerSide = "auto";
         r.ServerSide = "false";
       },
       ""},
      {"force with serverSide false",
       [](ReleaseSpec& r, HelmSpec&) {
         r.Force = true;
         r.ServerSide = "false";
       },
       ""},
      {"force with serverSide auto: force's client-side form",
       [](ReleaseSpec& r, HelmSpec& d) {
         d.Force = true;
         r.ServerSide = "auto";
       },
       ""},
      {"a release's unknown value", [](ReleaseSpec& r, HelmSpec&) { r.ServerSide = "yes"; },
       "release \"web\": serverSide must be true, false or auto, not \"yes\""},
      {"a default's unknown value", [](ReleaseSpec&, HelmSpec& d) { d.ServerSide = "True"; },
       "helmDefaults: serverSide must be true, false or auto, not \"True\""},
      {"the release's true with the default's force",
       [](ReleaseSpec& r, HelmSpec& d) {
         // The two halves of the conflict come from different places, yet the error names the
         // release, since that is where they meet.
         d.Force = true;
         r.ServerSide = "true";
       },
       "release \"web\": serverSide: true cannot go with force: true (a forced replace is "
       "applied client-side); set one of them to false"},
      {"the default's true with the release's force",
       [](ReleaseSpec& r, HelmSpec& d) {
         d.ServerSide = "true";
         r.Force = true;
       },
       "release \"web\": serverSide: true cannot go with force: true (a forced replace is "
       "applied client-side); set one of them to false"},
      {"the default's true switched off by the release",
       [](ReleaseSpec& r, HelmSpec& d) {
         // The defaults alone would conflict, but the release's false replaces serverSide, so the
         // effective pair is false with force and is accepted.
         d.ServerSide = "true";
         d.Force = true;
         r.ServerSide = "false";
       },
       ""},
  };
  for (const auto& c : cases) {
    HelmState st;
    ReleaseSpec r;
    r.Name = "web";
    c.set(r, st.HelmDefaults);
    // The release is copied into the state, so this has to come after c.set has filled it in.
    st.Releases.push_back(r);
    auto checked = CheckLifecycleKeys(st);
    EXPECT_EQ(checked ? "" : checked.error().message(), c.error) << c.name;
  }
}

// What a run with --kube-context is refused for, and what it is not.
TEST(ClusterKeys, TheFirstKeyNamingACluster) {
  // The keys are added from the lowest precedence to the highest, and each addition displaces the
  // answer before it. The order of the search is thus the selected environment, helmDefaults, then
  // the releases.
  HelmState st;
  EXPECT_EQ(clusterKeyOf(st), "");
  st.HelmDefaults.KubeContext = "hd";
  st.Environments["staging"].KubeContext = "not selected";
  // The selected environment has no entry in Environments yet, and the search has to cope with
  // that; staging has one but is not selected, so it does not count.
  st.Env.Name = "prod";
  // The first release stays empty, so the search has to go past it to find the second one's keys.
  st.Releases.resize(2);
  st.Releases[1].Name = "web";
  EXPECT_EQ(clusterKeyOf(st), "") << "helmDefaults.kubeContext has its own clash";
  st.Releases[1].Kubeconfig = "k";
  EXPECT_EQ(clusterKeyOf(st), "kubeconfig of release \"web\"");
  // Within one release kubeContext is reported before kubeconfig, although both are set now.
  st.Releases[1].KubeContext = "c";
  EXPECT_EQ(clusterKeyOf(st), "kubeContext of release \"web\"");
  st.HelmDefaults.Kubeconfig = "k";
  EXPECT_EQ(clusterKeyOf(st), "helmDefaults.kubeconfig");
  st.Environments["prod"].Kubeconfig = "k";
  EXPECT_EQ(clusterKeyOf(st), "environments.prod.kubeconfig");
}

}  // namespace
}  // namespace state
