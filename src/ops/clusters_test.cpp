// The cluster of a release on each of its commands, as the operations run them.
#include <gtest/gtest.h>

#include "load/recording_helm.h"
#include "ops/release_ops.h"
#include "ops/sync.h"
#include "plan/plan.h"
#include "plan/state_dir_test.h"

namespace state {
namespace {

using helmexec::Flags;
using testing::RecordingHelm;

// Where a release's cluster comes from, and what each of its commands then
// carries: the release's own key over the selected environment's over
// helmDefaults', key by key; a file naming no cluster beyond
// helmDefaults.kubeContext keeps that as the extra option it always was.
class Clusters : public testing::StateDirTest {
 protected:
  struct Keys {
    std::string context, kubeconfig;
  };
  struct Case {
    const char* name;
    Keys defaults, environment, own;
    Flags tail;       // what closes each command of the release
    Flags env;        // Helm's (and its plug-ins') environment
    Keys other = {};  // of another release of the same file
    std::string selected = "prod";
  };

  void load(const Case& c) {
    st.Env.Name = c.selected;
    st.Environments["prod"] = {{}, {}, c.environment.context, c.environment.kubeconfig};
    st.HelmDefaults.KubeContext = c.defaults.context;
    st.HelmDefaults.Kubeconfig = c.defaults.kubeconfig;
    ReleaseSpec web, other;
    web.Name = "web";
    web.Chart = "/c/web";
    web.Namespace = "prod";
    web.KubeContext = c.own.context;
    web.Kubeconfig = c.own.kubeconfig;
    other.Name = "other";
    other.KubeContext = c.other.context;
    other.Kubeconfig = c.other.kubeconfig;
    st.Releases = {web, other};
    ResolveClusters(st);
    rec = std::make_unique<RecordingHelm>();
    rec->version = 3;
    rec->files = files;
    rec->helm().setExtraArgs(extraOptions());
  }

  // The extra options as the commands merge them: --args, then helmDefaults.kubeContext.
  Flags extraOptions() const {
    Flags extra{"--debug"};
    if (!st.HelmDefaults.KubeContext.empty())
      extra.push_back("--kube-context=" + st.HelmDefaults.KubeContext);
    return extra;
  }

  std::unique_ptr<RecordingHelm> rec;
};

TEST_F(Clusters, PrecedenceKeyByKeyOnEveryCommandOfTheRelease) {
  const Case cases[] = {
      {"none anywhere: as before", {}, {}, {}, {"--debug"}, {}},
      {"helmDefaults.kubeContext alone: the extra option, as before",
       {"hd", ""},
       {},
       {},
       {"--debug", "--kube-context=hd"},
       {}},
      {"the release's context over helmDefaults'",
       {"hd", ""},
       {},
       {"own", ""},
       {"--debug", "--kube-context", "own"},
       {"HELM_KUBECONTEXT=own"}},
      {"the environment's over helmDefaults'",
       {"hd", ""},
       {"env", ""},
       {},
       {"--debug", "--kube-context", "env"},
       {"HELM_KUBECONTEXT=env"}},
      {"the release's over the environment's",
       {"hd", ""},
       {"env", ""},
       {"own", ""},
       {"--debug", "--kube-context", "own"},
       {"HELM_KUBECONTEXT=own"}},
      {"key by key: the environment's context, the release's kubeconfig below the file's "
       "directory",
       {"hd", "hd.yaml"},
       {"env", ""},
       {"", "kube/own.yaml"},
       {"--debug", "--kube-context", "env", "--kubeconfig", "/srv/state/kube/own.yaml"},
       {"HELM_KUBECONTEXT=env", "KUBECONFIG=/srv/state/kube/own.yaml"}},
      {"helmDefaults.kubeconfig names a cluster: its context joins it",
       {"hd", "/etc/kube/hd"},
       {},
       {},
       {"--debug", "--kube-context", "hd", "--kubeconfig", "/etc/kube/hd"},
       {"HELM_KUBECONTEXT=hd", "KUBECONFIG=/etc/kube/hd"}},
      {"another release naming a cluster gives this one helmDefaults'",
       {"hd", ""},
       {},
       {},
       {"--debug", "--kube-context", "hd"},
       {"HELM_KUBECONTEXT=hd"},
       {"east", ""}},
      {"a release naming only another kubeconfig leaves this one to Helm's own",
       {},
       {},
       {},
       {"--debug"},
       {},
       {"", "/k/east"}},
      {"an environment not selected names nothing",
       {"hd", ""},
       {"env", ""},
       {},
       {"--debug", "--kube-context=hd"},
       {},
       {},
       "staging"},
  };
  for (const auto& c : cases) {
    load(c);
    const ReleaseSpec& web = st.Releases[0];
    auto p = planRelease(st, *rec, web, {});
    ASSERT_TRUE(p) << c.name;
    ASSERT_TRUE(syncPlanned(*rec, *p).empty());
    st.Releases.resize(1);
    ASSERT_TRUE(DeleteReleases(st, *rec, true).empty());
    ASSERT_TRUE(ReleaseStatuses(st, *rec, 1).empty());
    const auto runs = rec->invocations();
    ASSERT_EQ(runs.size(), 3u);
    const Flags want[] = {{"upgrade", "--install", "--reset-values", "web", "/c/web",
                           "--create-namespace", "--namespace", "prod"},
                          {"uninstall", "web", "--namespace", "prod"},
                          {"status", "web", "--namespace", "prod"}};
    for (size_t i = 0; i < runs.size(); ++i) {
      Flags args = want[i];
      args.insert(args.end(), c.tail.begin(), c.tail.end());
      EXPECT_EQ(runs[i].args, args) << c.name;
      EXPECT_EQ(runs[i].env, c.env) << c.name;
    }
  }
}

// The secrets plug-in decrypting for a release sees its cluster; the hooks
// see it as well (their variables are the plug-ins').
TEST_F(Clusters, TheSecretsPlugInAndTheHooksSeeTheCluster) {
  load({"", {"hd", ""}, {}, {"own", "kube.yaml"}, {}, {}});
  rec->version = 2;  // whose forms decrypt without asking for the plug-in's version
  rec->helm().setExtraArgs(extraOptions());
  files->addFile(base + "/secrets.yaml", "enc");
  st.Releases[0].Secrets = {"secrets.yaml"};
  auto p = planRelease(st, *rec, st.Releases[0], {});
  ASSERT_TRUE(p) << p.error()[0].message();
  const auto runs = rec->invocations();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].purpose, helmexec::Purpose::Decrypt);
  EXPECT_EQ(runs[0].args, (Flags{"secrets", "dec", base + "/secrets.yaml", "--debug",
                                 "--kube-context", "own", "--kubeconfig", base + "/kube.yaml"}));
  const Flags seen{"HELM_KUBECONTEXT=own", "KUBECONFIG=" + base + "/kube.yaml"};
  EXPECT_EQ(runs[0].env, seen);
  EXPECT_EQ(clusterEnvironment(st.Releases[0]), seen);
  EXPECT_EQ(clusterEnvironment(st.Releases[1]), (Flags{"HELM_KUBECONTEXT=hd"}));
  EXPECT_TRUE(clusterEnvironment(ReleaseSpec{}).empty());
}

}  // namespace
}  // namespace state
