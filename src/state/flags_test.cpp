#include "state/flags.h"

#include <gtest/gtest.h>

#include "state/recording_helm.h"

namespace state {
namespace {

using helmexec::Flags;
using testing::RecordingHelm;

TEST(FlagsForUpgrade, OverrideAndEitherPrecedence) {
  struct Case {
    const char* name;
    ReleaseSpec release;
    HelmSpec defaults;
    Flags want;
  };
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
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

class Builders : public ::testing::Test {
 protected:
  void SetUp() override {
    st.basePath = "/srv/app";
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
  const Flags shared = {"--namespace", "prod", "--set", "image.tag=v1"};
};

Flags concat(Flags a, const Flags& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Builders, EachEmitsItsOwnOptionsThenTheSharedList) {
  EXPECT_EQ(flagsForUpgrade(st, helm, release),
            concat({"--version", "1.2.3", "--wait", "--timeout", "300", "--force"}, shared));
  EXPECT_EQ(flagsForDiff(st, helm, release), concat({"--version", "1.2.3"}, shared));
  EXPECT_EQ(flagsForTemplate(st, helm, release), concat({"--name", "web"}, shared));
  EXPECT_EQ(flagsForLint(st, helm, release), shared);
  release.Name = "";
  EXPECT_EQ(flagsForTemplate(st, helm, release), concat({"--name", ""}, shared));
}

TEST_F(Builders, FailWithTheValuesError) {
  release.Values = {value::Value::String("missing.yaml")};
  for (auto* build : {&flagsForUpgrade, &flagsForDiff, &flagsForTemplate, &flagsForLint}) {
    auto got = (*build)(st, helm, release);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "stat /srv/app/missing.yaml: no such file or directory");
  }
}

}  // namespace
}  // namespace state
