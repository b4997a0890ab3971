/*
 * Checks the Invocations that the form functions build, as plain data: the argument list in its
 * exact order, then the warnings, exposure marks, environment entries and standard input that go
 * with it. The tests are mainly tables: a row holds the input and the expected parts, and a loop
 * builds the form for several Helm versions from a Dialect made by one small helper. Lists are
 * mostly compared whole, so moving an option breaks a test just as losing it does. The shared
 * release is const and the rest is local to its test, so the tests do not depend on their order.
 */
#include "helmexec/forms.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <functional>

namespace helmexec {
namespace {

// Fills the Dialect by position and names no cluster; a test that needs one wraps the result in
// onCluster. With the defaults, finishForm has nothing to add, so a form's arguments are exactly
// its own words.
Dialect helm(int version, Flags extra = {}, std::string kubeContext = "") {
  return Dialect{version, std::move(extra), std::move(kubeContext)};
}

// Filled by position: name, chart, namespace, values options. The access and visible lists stay
// empty, so what a form writes after the chart comes from its settings, the namespace "prod" and
// the two values words.
const ReleaseForm web{"web", "/c/app", "prod", {"--values", "/tmp/v"}};

// Every form in each version, one row per operation: the whole argument list.
TEST(Forms, ArgumentListsPerHelmVersion) {
  // Declared before the table because the second row's lambda captures it by reference and runs
  // only in the loop at the end; it has to live as long as the table.
  UpgradeSettings all;
  all.version = "1.2.3";
  all.devel = all.verify = all.wait = all.force = all.recreatePods = true;
  // A nonzero timeout is needed for the option to appear, as upgradeArgs leaves out 0. The 300
  // then shows both spellings: "300" for Helm 2 and "300s" from Helm 3 on.
  all.timeout = 300;
  const struct {
    std::string label;
    // The form is a function rather than a finished Invocation, so that one row can be built again
    // for each version and compared with that version's own list.
    std::function<Invocation(const Dialect&)> form;
    Flags helm2, helm3, helm4;
  } cases[] = {
      {"upgrade",
       [](const Dialect& d) { return upgradeForm(d, web, UpgradeSettings{}); },
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--namespace", "prod",
        "--values", "/tmp/v"},
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--create-namespace",
        "--namespace", "prod", "--values", "/tmp/v"},
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--create-namespace",
        "--namespace", "prod", "--values", "/tmp/v"}},
      {"upgrade with every setting, in order",
       [&all](const Dialect& d) {
         // With no namespace and no values, neither --create-namespace nor --namespace is written
         // and the list ends with the settings. In Helm 4 it ends with force's two words, because
         // --recreate-pods is dropped there.
         return upgradeForm(d, {"web", "/c/app", "", {}}, all);
       },
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--version", "1.2.3", "--devel",
        "--verify", "--wait", "--timeout", "300", "--force", "--recreate-pods"},
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--version", "1.2.3", "--devel",
        "--verify", "--wait", "--timeout", "300s", "--force", "--recreate-pods"},
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--version", "1.2.3", "--devel",
        "--verify", "--wait", "--timeout", "300s", "--force-replace", "--server-side=false"}},
      {"upgrade without creating the namespace",
       [](const Dialect& d) {
         UpgradeSettings s;
         // The first row, with default settings, expects --create-namespace from Helm 3 on, so the
         // default is on and this row covers the other branch. Helm 2's list is the same in both
         // rows, since upgradeArgs never writes the option for it.
         s.createNamespace = false;
         return upgradeForm(d, web, s);
       },
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--namespace", "prod",
        "--values", "/tmp/v"},
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--namespace", "prod",
        "--values", "/tmp/v"},
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--namespace", "prod",
        "--values", "/tmp/v"}},
      {"diff, detailed",
       [](const Dialect& d) {
         // By position: version, devel, detailed exit code, suppressed secrets. The first two are
         // written before the namespace and values, the last two after them, which is why the
         // expected list is split around "--values".
         return diffForm(d, web, {"1.0", true, true, true});
       },
       {"diff", "upgrade", "--allow-unreleased", "web", "/c/app", "--version", "1.0", "--devel",
        "--namespace", "prod", "--values", "/tmp/v", "--detailed-exitcode", "--suppress-secrets"},
       {"diff", "upgrade", "--allow-unreleased", "web", "/c/app", "--version", "1.0", "--devel",
        "--namespace", "prod", "--values", "/tmp/v", "--detailed-exitcode", "--suppress-secrets"},
       {"diff", "upgrade", "--allow-unreleased", "web", "/c/app", "--version", "1.0", "--devel",
        "--namespace", "prod", "--values", "/tmp/v", "--detailed-exitcode", "--suppress-secrets"}},
      {"server-side dry-run of the upgrade, as the upgrade's own arguments",
       [](const Dialect& d) { return dryRunUpgradeForm(d, web, UpgradeSettings{}); },
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--namespace", "prod",
        "--values", "/tmp/v", "--dry-run=server", "--output", "json"},
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--create-namespace",
        "--namespace", "prod", "--values", "/tmp/v", "--dry-run=server", "--output", "json"},
       {"upgrade", "--install", "--reset-values", "web", "/c/app", "--create-namespace",
        "--namespace", "prod", "--values", "/tmp/v", "--dry-run=server", "--output", "json"}},
      {"deployed manifest",
       [](const Dialect& d) { return manifestForm(d, "web", "prod"); },
       {"get", "manifest", "web"},
       {"get", "manifest", "web", "--namespace", "prod"},
       {"get", "manifest", "web", "--namespace", "prod"}},
      {"deployed manifest in Helm's current namespace",
       [](const Dialect& d) { return manifestForm(d, "web", ""); },
       {"get", "manifest", "web"},
       {"get", "manifest", "web"},
       {"get", "manifest", "web"}},
      {"last revision",
       [](const Dialect& d) { return lastRevisionForm(d, "web", "prod"); },
       {"history", "web", "--max", "1", "--output", "json"},
       {"history", "web", "--max", "1", "--output", "json", "--namespace", "prod"},
       {"history", "web", "--max", "1", "--output", "json", "--namespace", "prod"}},
      {"template",
       [](const Dialect& d) { return templateForm(d, web); },
       {"template", "/c/app", "--name", "web", "--namespace", "prod", "--values", "/tmp/v"},
       {"template", "web", "/c/app", "--namespace", "prod", "--values", "/tmp/v"},
       {"template", "web", "/c/app", "--namespace", "prod", "--values", "/tmp/v"}},
      {"template without a name",
       [](const Dialect& d) {
         // Helm 2 passes the name as the value of --name, so an empty one is still written as an
         // empty word. From Helm 3 on the name is a positional argument in front of the chart, and
         // templateForm leaves it out when empty so that the chart comes first.
         return templateForm(d, {"", "/c/app", "", {}});
       },
       {"template", "/c/app", "--name", ""},
       {"template", "/c/app"},
       {"template", "/c/app"}},
      {"lint",
       [](const Dialect& d) { return lintForm(d, web); },
       {"lint", "/c/app", "--namespace", "prod", "--values", "/tmp/v"},
       {"lint", "/c/app", "--namespace", "prod", "--values", "/tmp/v"},
       {"lint", "/c/app", "--namespace", "prod", "--values", "/tmp/v"}},
      {"status",
       [](const Dialect& d) { return statusForm(d, "web", "prod"); },
       {"status", "web"},
       {"status", "web", "--namespace", "prod"},
       {"status", "web", "--namespace", "prod"}},
      {"status in Helm's current namespace",
       [](const Dialect& d) { return statusForm(d, "web", ""); },
       {"status", "web"},
       {"status", "web"},
       {"status", "web"}},
      {"delete, history kept",
       [](const Dialect& d) { return deleteForm(d, "web", "prod", false); },
       {"delete", "web"},
       {"uninstall", "web", "--keep-history", "--namespace", "prod"},
       {"uninstall", "web", "--keep-history", "--namespace", "prod"}},
      {"delete, purged",
       [](const Dialect& d) { return deleteForm(d, "web", "prod", true); },
       {"delete", "web", "--purge"},
       {"uninstall", "web", "--namespace", "prod"},
       {"uninstall", "web", "--namespace", "prod"}},
      {"test with cleanup",
       [](const Dialect& d) { return testForm(d, "web", "prod", true, 300); },
       {"test", "web", "--cleanup", "--timeout", "300"},
       {"test", "web", "--timeout", "300s", "--namespace", "prod"},
       {"test", "web", "--timeout", "300s", "--namespace", "prod"}},
      {"rollback to the previous revision",
       [](const Dialect& d) { return rollbackForm(d, "web", "prod", {}); },
       {"rollback", "web"},
       {"rollback", "web", "--namespace", "prod"},
       {"rollback", "web", "--namespace", "prod"}},
      {"rollback with every setting",
       [](const Dialect& d) {
         // The first two values are the revision and the timeout: 3 becomes the word "3" right
         // after the name, and 60 becomes "60" or "60s". The row above passes empty settings,
         // where no revision word is written at all.
         return rollbackForm(d, "web", "prod", {3, 60, true, true});
       },
       {"rollback", "web", "3", "--wait", "--timeout", "60", "--cleanup-on-fail"},
       {"rollback", "web", "3", "--wait", "--timeout", "60s", "--cleanup-on-fail", "--namespace",
        "prod"},
       {"rollback", "web", "3", "--wait", "--timeout", "60s", "--cleanup-on-fail", "--namespace",
        "prod"}},
      {"fetch",
       [](const Dialect& d) { return fetchForm(d, "web", "stable/app", "1.0", "/d"); },
       {"fetch", "stable/app", "--version", "1.0", "--untar", "--untardir", "/d"},
       {"pull", "stable/app", "--version", "1.0", "--untar", "--untardir", "/d"},
       {"pull", "stable/app", "--version", "1.0", "--untar", "--untardir", "/d"}},
      {"dependency build",
       [](const Dialect& d) { return buildDepsForm(d, "./app"); },
       {"dependency", "build", "./app"},
       {"dependency", "build", "./app"},
       {"dependency", "build", "./app"}},
      {"secrets",
       [](const Dialect& d) { return decryptForm(d, "web", "/s.yaml"); },
       {"secrets", "dec", "/s.yaml"},
       {"secrets", "dec", "/s.yaml"},
       {"secrets", "dec", "/s.yaml"}},
      {"secrets from the plug-in's 4.0.0",
       [](const Dialect& d) { return decryptToStdoutForm(d, "web", "/s.yaml"); },
       {"secrets", "decrypt", "/s.yaml"},
       {"secrets", "decrypt", "/s.yaml"},
       {"secrets", "decrypt", "/s.yaml"}},
  };
  // The dialect has no extra options and no context here; what finishForm appends is tested apart,
  // so these lists hold only what the forms write themselves.
  for (int version : {2, 3, 4}) {
    for (const auto& c : cases) {
      const Invocation inv = c.form(helm(version));
      // Whole-vector equality: a wrong order, an option too many and an option too few all fail,
      // and the label with the version tells which row did.
      EXPECT_EQ(inv.args, version == 2   ? c.helm2
                          : version == 3 ? c.helm3
                                         : c.helm4)
          << c.label << " " << version;
      // The release forms get this mark from finishForm, so one that returned without calling it
      // would not carry the value for Helm 2.
      EXPECT_EQ(inv.helm2Forms, version == 2) << c.label;
    }
  }
}

// What each form says besides its arguments: the release it serves, its
// announcement, the exit statuses that answer it, whether it writes secrets.
TEST(Forms, PurposeReleaseAndAnswers) {
  // One version is enough for the release forms: they choose purpose, release, announcement and
  // answers without looking at the version. Only their arguments and warnings depend on it.
  const Dialect d = helm(3);
  const struct {
    Invocation inv;
    Purpose purpose;
    std::string release, announce;
    // The exit statuses that answered() accepts as a reply rather than a failure. They depend on
    // the request: diff lists 2 only when the detailed exit code is asked for, and status lists 1
    // only as a presence check, so both forms appear twice.
    std::vector<int> answers;
    bool writesSecrets;
  } cases[] = {
      {upgradeForm(d, web, {}), Purpose::Upgrade, "web", "Upgrading /c/app", {}, false},
      {diffForm(d, web, {}), Purpose::Diff, "web", "Comparing web /c/app", {}, false},
      {diffForm(d, web, {"", false, true, false}),
       Purpose::Diff,
       "web",
       "Comparing web /c/app",
       {2},
       false},
      {templateForm(d, web), Purpose::Template, "web", "", {}, false},
      {lintForm(d, web), Purpose::Lint, "web", "Linting /c/app", {}, false},
      {statusForm(d, "web", ""), Purpose::Status, "web", "Getting status web", {}, false},
      {statusForm(d, "web", "", true), Purpose::Status, "web", "Getting status web", {1}, false},
      {deleteForm(d, "web", "", true), Purpose::Delete, "web", "Deleting web", {}, false},
      {testForm(d, "web", "", false, 1), Purpose::Test, "web", "Testing web", {}, false},
      {rollbackForm(d, "web", "", {}), Purpose::Rollback, "web", "Rolling back web", {}, false},
      {fetchForm(d, "web", "r/c", "", "/d"), Purpose::Fetch, "web", "Fetching r/c", {}, false},
      {decryptForm(d, "", "/s"), Purpose::Decrypt, "", "Decrypting secret /s", {}, true},
      {updateRepoForm(d), Purpose::UpdateRepo, "", "Updating repo", {}, false},
      {updateDepsForm(d, "./a"), Purpose::UpdateDeps, "", "Updating dependency ./a", {}, false},
      {addRepoForm(d, "r", "u", "", "", "", ""),
       Purpose::AddRepo,
       "",
       "Adding repo r u",
       {},
       false},
  };
  for (const auto& c : cases) {
    // The rows have no label of their own, so the joined command line serves as one in a failure
    // message.
    const std::string label = fmt::format("{}", fmt::join(c.inv.args, " "));
    EXPECT_EQ(c.inv.purpose, c.purpose) << label;
    EXPECT_EQ(c.inv.release, c.release) << label;
    EXPECT_EQ(c.inv.announce, c.announce) << label;
    EXPECT_EQ(c.inv.answers, c.answers) << label;
    EXPECT_EQ(c.inv.writesSecrets, c.writesSecrets) << label;
    // Showing the output is the normal case for the operations in this table. The probes and
    // questions checked below turn it off, because the tool reads their output itself.
    EXPECT_TRUE(c.inv.showOutput) << label;
  }
  // versionForm takes no Dialect and never reaches finishForm, so extra options and a kube context
  // cannot end up in the version probe. These two lists are complete.
  EXPECT_EQ(versionForm(true).args, (Flags{"version", "--short", "--client"}));
  EXPECT_EQ(versionForm(false).args, (Flags{"version", "--short"}));
  EXPECT_FALSE(versionForm(true).showOutput) << "the probe's answer is read, not shown";
  // The clear text on standard output is read apart, never shown.
  const Invocation decrypt = decryptToStdoutForm(d, "web", "/s");
  // Same purpose and announcement as decryptForm. What separates the two is where the clear text
  // goes: decryptForm is marked as writing secrets, this one as keeping standard output apart.
  EXPECT_EQ(decrypt.purpose, Purpose::Decrypt);
  EXPECT_EQ(decrypt.announce, "Decrypting secret /s");
  EXPECT_TRUE(decrypt.stdoutApart);
  EXPECT_FALSE(decrypt.writesSecrets) << "it writes no file";
  // The state of a release is read, and "not found" is an answer.
  const Invocation last = lastRevisionForm(d, "web", "");
  // manifestForm is built by the same helper, releaseQuestion, and differs from this form in its
  // purpose and words. A change to the answers or output marks there affects both.
  EXPECT_EQ(last.purpose, Purpose::History);
  EXPECT_EQ(last.answers, std::vector<int>{1});
  EXPECT_TRUE(last.readsOutput);
  EXPECT_FALSE(last.showOutput);
  // The plug-in list is a probe: no extra options, read, bounded.
  const Invocation plugins = pluginListForm();
  EXPECT_EQ(plugins.args, (Flags{"plugin", "list"}));
  EXPECT_FALSE(plugins.showOutput);
  // Only checks that bounds are set at all, so kProbeBounds can change without touching this test.
  EXPECT_TRUE(plugins.bounds.has_value());
}

// Covers the loop in finishForm: what it keeps, drops and marks as exposed, and that the dialect's
// own kube context comes after the extra options.
TEST(Forms, ExtraOptionsAndKubeContextCloseEveryForm) {
  for (int version : {2, 3, 4}) {
    // Gives the Tiller option in both spellings. The joined one is a single word; the spaced one
    // takes its value "tn" along, and if finishForm dropped only the option, "tn" would stay
    // behind as a stray positional argument. Two options dropped still give one warning.
    const Dialect d = helm(
        version, {"--tiller-namespace=kube-system", "--debug", "--tiller-namespace", "tn"}, "c1");
    // Helm 2 keeps the four words in the order given; from Helm 3 on only --debug is left.
    Flags tail = version == 2 ? Flags{"--tiller-namespace=kube-system", "--debug",
                                      "--tiller-namespace", "tn"}
                              : Flags{"--debug"};
    tail.insert(tail.end(), {"--kube-context", "c1"});
    // One form that serves no release and one chart operation, to show that both end the same way.
    // The loop tells them apart by purpose, since only lint names a chart.
    for (const Invocation& inv : {updateRepoForm(d), lintForm(d, {"", "/c", "", {}})}) {
      Flags want =
          inv.purpose == Purpose::UpdateRepo ? Flags{"repo", "update"} : Flags{"lint", "/c"};
      want.insert(want.end(), tail.begin(), tail.end());
      EXPECT_EQ(inv.args, want) << version;
      // Helm 3 has no Tiller: its option is dropped, said once per run.
      EXPECT_EQ(inv.dropped,
                version == 2
                    ? std::vector<std::string>{}
                    : std::vector<std::string>{fmt::format(
                          "--tiller-namespace is dropped: Helm {} has no Tiller", version)})
          << version;
      // The operator's own options and chart pass as written, secrets or not.
      std::vector<Exposed> exposed;
      // Order matters in the comparison: namespaceAndValues marks the chart first, and finishForm
      // adds the extra options later.
      if (inv.purpose == Purpose::Lint) exposed.push_back({"/c", Exposure::UrlCredentials});
      // Marks go word by word, so in Helm 2 the value "tn" has an entry of its own. The context
      // pair has none, because finishForm appends it straight to the arguments and does not mark
      // it as the operator's.
      for (const auto& a : tail)
        if (a != "--kube-context" && a != "c1") exposed.push_back({a, Exposure::OperatorArgs});
      EXPECT_EQ(inv.exposed, exposed) << version;
    }
  }
  EXPECT_TRUE(versionForm(true).dropped.empty());
}

// Helm 2's secret --set arguments are passed as they always were, marked
// for the warning; every chart operation carries them.
TEST(Forms, Helm2SecretSetsAreMarkedVisible) {
  // The fourth list is what Helm gets, the fifth names the words in it that must be marked. The
  // fifth adds no argument: "pw=x" is on the command line because it is among the values.
  const ReleaseForm r{"web", "./c", "", {"--set", "pw=x"}, {"pw=x"}};
  // These four forms share namespaceAndValues, which marks the chart and then the visible words. A
  // chart form that added its values by itself would lose the second mark, and with it the
  // warning.
  for (const Invocation& inv : {upgradeForm(helm(2), r, {}), diffForm(helm(2), r, {}),
                                templateForm(helm(2), r), lintForm(helm(2), r)})
    EXPECT_EQ(inv.exposed, (std::vector<Exposed>{{"./c", Exposure::UrlCredentials},
                                                 {"pw=x", Exposure::Helm2Set}}))
        << inv.args[0];
}

// A release's cluster closes each of its commands in every version, in place
// of what the extra options say of it (helmDefaults.kubeContext comes as
// --kube-context=C), and reaches Helm's environment for its plug-ins.
TEST(Forms, ReleaseClusterClosesEveryFormInPlaceOfTheExtraOptions) {
  const struct {
    std::string label;
    // No cluster and a cluster with two empty fields must behave alike. clusterReplaces tests each
    // field by itself, so a cluster that names only a kubeconfig leaves the context in the extra
    // options untouched.
    std::optional<Cluster> cluster;
    // The tail is the surviving extra options in their own order, then the cluster's context, then
    // its kubeconfig. In the row with both, "--kube-contexts=x" survives: it starts with the
    // option's name, but the next character is "s" and not "=". In the last row "--debug" is kept,
    // because a word starting with "--" is not taken for a value.
    Flags extra, tail, env;
  } cases[] = {
      {"no cluster: the extra options alone, as before",
       std::nullopt,
       {"--kube-context=west", "--debug"},
       {"--kube-context=west", "--debug"},
       {}},
      {"a cluster naming nothing leaves them",
       Cluster{},
       {"--kube-context=west", "--kubeconfig", "/k/old"},
       {"--kube-context=west", "--kubeconfig", "/k/old"},
       {}},
      {"the context replaces the default's",
       Cluster{"east", ""},
       {"--kube-context=west", "--debug"},
       {"--debug", "--kube-context", "east"},
       {"HELM_KUBECONTEXT=east"}},
      {"the kubeconfig alone keeps the default's context",
       Cluster{"", "/k/east"},
       {"--kube-context=west", "--kubeconfig", "/k/old", "--debug"},
       {"--kube-context=west", "--debug", "--kubeconfig", "/k/east"},
       {"KUBECONFIG=/k/east"}},
      {"both, over either form in the extra options",
       Cluster{"east", "/k/east"},
       {"--kube-context", "west", "--kubeconfig=/k/old", "--kube-contexts=x"},
       {"--kube-contexts=x", "--kube-context", "east", "--kubeconfig", "/k/east"},
       {"HELM_KUBECONTEXT=east", "KUBECONFIG=/k/east"}},
      {"a bare option does not take the next one with it",
       Cluster{"east", ""},
       {"--kube-context", "--debug"},
       {"--debug", "--kube-context", "east"},
       {"HELM_KUBECONTEXT=east"}},
  };
  for (const auto& c : cases) {
    for (int version : {2, 3, 4}) {
      // The dialect's own kubeContext stays empty here. finishForm would write it after the
      // cluster's options, and the tail would no longer be the end of the list.
      const Dialect d = onCluster(helm(version, c.extra), c.cluster);
      for (const Invocation& inv :
           {upgradeForm(d, web, {}), diffForm(d, web, {}), statusForm(d, "web", "prod"),
            deleteForm(d, "web", "prod", true), testForm(d, "web", "prod", false, 0),
            rollbackForm(d, "web", "prod", {}), manifestForm(d, "web", "prod"),
            templateForm(d, web), lintForm(d, web),
            fetchForm(d, "web", "repo/app", "1.0", "/tmp/x"), decryptForm(d, "web", "/s.yaml"),
            decryptToStdoutForm(d, "web", "/s.yaml")}) {
        // An ASSERT and not an EXPECT: with fewer arguments than the tail has, the subtraction
        // below would point before the start of the vector, so the test has to stop here.
        ASSERT_GE(inv.args.size(), c.tail.size());
        // Compares only the last words, as the part in front differs from form to form. For a tail
        // of three words, that is the range from end - 3 to end.
        EXPECT_EQ(
            Flags(inv.args.end() - static_cast<std::ptrdiff_t>(c.tail.size()), inv.args.end()),
            c.tail)
            << c.label << ", Helm " << version << ": "
            << fmt::format("{}", fmt::join(inv.args, " "));
        // The environment repeats the cluster only, never the extra options: with
        // "--kube-context=west" and no cluster it stays empty.
        EXPECT_EQ(inv.env, c.env) << c.label << ", Helm " << version;
      }
    }
  }
}

// An option that a version does not know must leave a message naming the option and the version,
// and no message may appear when the option is written or was not asked for.
TEST(Forms, OptionsAVersionLacksAreDroppedWithAWarning) {
  // Only this setting is on, so the expected warning is the only one the upgrade can give. Helm 3
  // still writes --recreate-pods and therefore has an empty list in the table.
  UpgradeSettings recreate;
  recreate.recreatePods = true;
  const struct {
    std::string label;
    Invocation inv;
    std::vector<std::string> dropped;
  } cases[] = {
      {"recreate-pods in Helm 3", upgradeForm(helm(3), web, recreate), {}},
      {"recreate-pods in Helm 4",
       upgradeForm(helm(4), web, recreate),
       {"--recreate-pods is dropped: Helm 4 has no such option of helm upgrade"}},
      {"test cleanup in Helm 2", testForm(helm(2), "web", "", true, 1), {}},
      {"test cleanup in Helm 3",
       testForm(helm(3), "web", "", true, 1),
       {"--cleanup is dropped: Helm 3 has no such option of helm test"}},
      {"test cleanup in Helm 4",
       testForm(helm(4), "web", "", true, 1),
       {"--cleanup is dropped: Helm 4 has no such option of helm test"}},
      {"no cleanup asked", testForm(helm(4), "web", "", false, 1), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.inv.dropped, c.dropped) << c.label;
}

// The lifecycle keys in each version's form (as each real binary's
// `upgrade --help` lists them), or dropped with a warning where the version
// has none; Helm 2's forms write none. A dry-run takes only those that change
// what the server is asked to accept.
TEST(Forms, LifecycleOptionsPerHelmVersion) {
  using Set = std::function<void(UpgradeSettings&)>;
  // For Helm 2 the message names the settings key, such as "waitForJobs". For Helm 3 lifecycle()
  // names the Helm 4 option instead, "--server-side", which is why the table spells that one out.
  const auto dropped2 = [](const char* key) {
    return fmt::format("{} is dropped: the Helm 2 forms write no lifecycle options", key);
  };
  const struct {
    std::string label;
    // Changes default settings in place, so that one row can serve the upgrade and the dry-run in
    // Helm 3 and 4 and also Helm 2.
    Set set;
    // Only the words between the chart and the values options; the helper below puts the fixed
    // parts around them.
    Flags helm3, helm4;
    std::vector<std::string> dropped3, dropped4;
    // What is left of the same settings in a dry-run. --wait stays, since upgradeArgs writes it
    // whatever the mode, while --wait-for-jobs goes, because lifecycle() filters it.
    Flags dryRun3, dryRun4;
  } cases[] = {
      {"rollbackOnFailure",
       [](UpgradeSettings& s) { s.rollbackOnFailure = true; },
       {"--atomic"},
       {"--rollback-on-failure"},
       {},
       {},
       {},
       {}},
      {"cleanupOnFail",
       [](UpgradeSettings& s) { s.cleanupOnFail = true; },
       {"--cleanup-on-fail"},
       {"--cleanup-on-fail"},
       {},
       {},
       {},
       {}},
      {"waitForJobs, after --wait",
       [](UpgradeSettings& s) { s.wait = s.waitForJobs = true; },
       {"--wait", "--wait-for-jobs"},
       {"--wait", "--wait-for-jobs"},
       {},
       {},
       {"--wait"},
       {"--wait"}},
      {"serverSide auto",
       [](UpgradeSettings& s) { s.serverSide = "auto"; },
       {},
       {"--server-side", "auto"},
       {"--server-side is dropped: Helm 3 has no such option of helm upgrade"},
       {},
       {},
       {"--server-side", "auto"}},
      {"serverSide false with force: force's own form only",
       [](UpgradeSettings& s) {
         // In Helm 4 force already writes "--server-side=false", so lifecycle() skips the
         // serverSide setting and the option is not given twice. In Helm 3 force is plain --force
         // and serverSide is still reported as dropped.
         s.serverSide = "false";
         s.force = true;
       },
       {"--force"},
       {"--force-replace", "--server-side=false"},
       {"--server-side is dropped: Helm 3 has no such option of helm upgrade"},
       {},
       {"--force"},
       {"--force-replace", "--server-side=false"}},
      {"takeOwnership",
       [](UpgradeSettings& s) { s.takeOwnership = true; },
       {"--take-ownership"},
       {"--take-ownership"},
       {},
       {},
       {"--take-ownership"},
       {"--take-ownership"}},
      {"all of them, in order",
       [](UpgradeSettings& s) {
         // The expected order is that of the options table in lifecycle(), not of these
         // assignments. Force is off, so serverSide is written in Helm 4, as two words. In a
         // dry-run only --server-side and --take-ownership are left, and Helm 3 has only the
         // second.
         s.rollbackOnFailure = s.cleanupOnFail = s.waitForJobs = s.takeOwnership = true;
         s.serverSide = "true";
       },
       {"--atomic", "--cleanup-on-fail", "--wait-for-jobs", "--take-ownership"},
       {"--rollback-on-failure", "--cleanup-on-fail", "--wait-for-jobs", "--server-side", "true",
        "--take-ownership"},
       {"--server-side is dropped: Helm 3 has no such option of helm upgrade"},
       {},
       {"--take-ownership"},
       {"--server-side", "true", "--take-ownership"}},
  };
  // Without a namespace nothing comes between the row's words and --values, so each row needs to
  // list only its own options.
  const ReleaseForm r{"web", "/c/app", "", {"--values", "/tmp/v"}};
  const Flags head{"upgrade", "--install", "--reset-values", "web", "/c/app"};
  // Builds a whole expected list: the fixed head, the row's words, the values, then a tail, which
  // is empty for a real upgrade.
  auto with = [&head](const Flags& middle, Flags tail) {
    Flags all = head;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), {"--values", "/tmp/v"});
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // These words come after the values because dryRunUpgradeForm adds them once upgradeArgs has
  // finished.
  const Flags dryTail{"--dry-run=server", "--output", "json"};
  for (const auto& c : cases) {
    // New settings for each row, or the options set by one row would still be on in the next.
    UpgradeSettings s;
    c.set(s);
    const Invocation v3 = upgradeForm(helm(3), r, s), v4 = upgradeForm(helm(4), r, s);
    EXPECT_EQ(v3.args, with(c.helm3, {})) << c.label;
    EXPECT_EQ(v4.args, with(c.helm4, {})) << c.label;
    EXPECT_EQ(v3.dropped, c.dropped3) << c.label;
    EXPECT_EQ(v4.dropped, c.dropped4) << c.label;
    EXPECT_EQ(dryRunUpgradeForm(helm(3), r, s).args, with(c.dryRun3, dryTail)) << c.label;
    EXPECT_EQ(dryRunUpgradeForm(helm(4), r, s).args, with(c.dryRun4, dryTail)) << c.label;
    // Helm 2: the release's older options only, each lifecycle key dropped.
    const Invocation v2 = upgradeForm(helm(2), r, s);
    // wait and force are the settings in these rows that Helm 2 does write, with --wait first as
    // in upgradeArgs. They are worked out from the settings, so the table needs no Helm 2 column.
    Flags older;
    if (s.wait) older.push_back("--wait");
    if (s.force) older.push_back("--force");
    EXPECT_EQ(v2.args, with(older, {})) << c.label;
    // Collected in the order of the options table in lifecycle(), as the lists are compared in
    // order. serverSide is reported even together with force, because force replaces it only in
    // Helm 4.
    std::vector<std::string> keys;
    if (s.rollbackOnFailure) keys.push_back(dropped2("rollbackOnFailure"));
    if (s.cleanupOnFail) keys.push_back(dropped2("cleanupOnFail"));
    if (s.waitForJobs) keys.push_back(dropped2("waitForJobs"));
    if (!s.serverSide.empty()) keys.push_back(dropped2("serverSide"));
    if (s.takeOwnership) keys.push_back(dropped2("takeOwnership"));
    EXPECT_EQ(v2.dropped, keys) << c.label;
  }
}

// A certificate without its key, or a user without a password, is expected to add no option at
// all; only a whole pair reaches the command line.
TEST(Forms, AddRepoKeepsOnlyWholePairsAndNamesThePasswordSecret) {
  const struct {
    std::string cert, key, user, pass;
    // Written in Helm 2's form, with the password on the command line. The loop turns it into the
    // later form, so one table serves the three versions.
    Flags tail;
  } cases[] = {
      {"c.pem", "", "", "", {}},
      {"", "k.pem", "", "", {}},
      {"", "", "me", "", {}},
      {"", "", "", "pw", {}},
      {"c.pem", "k.pem", "", "", {"--cert-file", "c.pem", "--key-file", "k.pem"}},
      {"", "", "me", "pw", {"--username", "me", "--password", "pw"}},
      {"c.pem",
       "k.pem",
       "me",
       "pw",
       {"--cert-file", "c.pem", "--key-file", "k.pem", "--username", "me", "--password", "pw"}},
  };
  for (int version : {2, 3, 4}) {
    for (const auto& c : cases) {
      const Invocation inv = addRepoForm(helm(version), "r", "u", c.cert, c.key, c.user, c.pass);
      Flags want{"repo", "add", "r", "u"};
      want.insert(want.end(), c.tail.begin(), c.tail.end());
      const bool given = !c.user.empty() && !c.pass.empty();
      std::vector<Exposed> exposed{{"u", Exposure::UrlCredentials}};
      // From Helm 3 on the password goes to standard input, never the command line.
      if (given && version >= 3) {
        // Removes the password and then renames the option before it: "--username me --password
        // pw" becomes "--username me --password-stdin". This relies on the user's pair being the
        // last one in the tail, also in the row that has a certificate.
        want.pop_back();
        want.back() = "--password-stdin";
      }
      // Only Helm 2 has the password among its arguments, so only there is it marked, after the
      // repository's address.
      if (given && version == 2) exposed.push_back({"pw", Exposure::Helm2Password});
      EXPECT_EQ(inv.args, want) << version;
      // Standard input is set only when Helm is told to read it. A password without a user leaves
      // it unset, although the password still counts as a secret below.
      EXPECT_EQ(inv.input, given && version >= 3 ? std::optional<std::string>("pw") : std::nullopt)
          << version;
      EXPECT_EQ(inv.exposed, exposed) << version;
      EXPECT_EQ(inv.secrets, c.pass.empty() ? Flags{} : Flags{c.pass})
          << "a password is kept out of the logs even when Helm is not given it";
    }
  }
}

// A registry's login and the options that reach its charts, per Helm
// version: Helm 3's login has no --plain-http, and --insecure serves for both.
TEST(Forms, RegistryLoginAndChartAccessPerHelmVersion) {
  RegistryAccess plain;
  plain.plainHttp = true;
  RegistryAccess unchecked;
  unchecked.insecureSkipTLSverify = true;
  // By position: plain HTTP, unchecked certificate, CA file, certificate, key. Helm 3's login uses
  // --insecure for both of the first two, so the row expects it once, while Helm 4 gets both
  // options.
  RegistryAccess all{true, true, "ca.pem", "c.pem", "k.pem"};
  // A certificate with no key: neither the login nor the chart options may mention it, as with the
  // pairs of a repository.
  RegistryAccess halfPair;
  halfPair.certFile = "c.pem";
  const Flags login{"registry", "login", "r.example:5000", "--username", "me", "--password-stdin"};
  // Takes the head by value, so login itself stays unchanged and can start every row.
  auto with = [](Flags head, Flags tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const struct {
    std::string label;
    RegistryAccess access;
    // The chart options need a column of their own, because a pull or an upgrade spells the
    // unchecked certificate --insecure-skip-tls-verify where the login says --insecure.
    Flags helm3, helm4, chart;
  } cases[] = {
      {"defaults", {}, login, login, {}},
      {"plain HTTP",
       plain,
       with(login, {"--insecure"}),
       with(login, {"--plain-http"}),
       {"--plain-http"}},
      {"certificate unchecked",
       unchecked,
       with(login, {"--insecure"}),
       with(login, {"--insecure"}),
       {"--insecure-skip-tls-verify"}},
      {"everything",
       all,
       with(login,
            {"--insecure", "--ca-file", "ca.pem", "--cert-file", "c.pem", "--key-file", "k.pem"}),
       with(login, {"--plain-http", "--insecure", "--ca-file", "ca.pem", "--cert-file", "c.pem",
                    "--key-file", "k.pem"}),
       {"--plain-http", "--insecure-skip-tls-verify", "--ca-file", "ca.pem", "--cert-file", "c.pem",
        "--key-file", "k.pem"}},
      {"half a certificate pair", halfPair, login, login, {}},
  };
  for (const auto& c : cases) {
    for (int version : {3, 4}) {
      // The dialect has an extra option and a context, to show that the login ends like the other
      // forms: its access options first, then --debug, then the context.
      const Invocation inv = registryLoginForm(helm(version, {"--debug"}, "kc"), "r.example:5000",
                                               "me", "pw", c.access);
      EXPECT_EQ(inv.args,
                with(version == 3 ? c.helm3 : c.helm4, {"--debug", "--kube-context", "kc"}))
          << c.label << " " << version;
      EXPECT_EQ(inv.input, std::optional<std::string>("pw")) << "the password goes on stdin only";
      EXPECT_EQ(inv.purpose, Purpose::RegistryLogin);
      EXPECT_EQ(inv.announce, "Logging in to registry r.example:5000");
    }
    // Outside the version loop, as these options are the same for both versions.
    EXPECT_EQ(registryChartFlags(c.access), c.chart) << c.label;
  }
}

// The chart's registry options follow the version in a pull and an upgrade,
// the server-side dry-run included.
TEST(Forms, RegistryAccessReachesPullAndUpgrade) {
  const Flags access{"--plain-http", "--ca-file", "ca.pem"};
  ReleaseForm oci{"web", "oci://r.example/charts/app", "", {"--values", "/v"}};
  // Set by name, since the fifth position of a ReleaseForm is its visible list, as the test of
  // Helm 2's secret sets shows.
  oci.access = access;
  UpgradeSettings s;
  s.version = "1.2.3";
  s.wait = true;
  for (int version : {3, 4}) {
    // The access options stand between the version they help to look up and the --untar pair that
    // says where the chart goes.
    EXPECT_EQ(fetchForm(helm(version), "web", oci.chart, "1.2.3", "/d", access).args,
              (Flags{"pull", "oci://r.example/charts/app", "--version", "1.2.3", "--plain-http",
                     "--ca-file", "ca.pem", "--untar", "--untardir", "/d"}));
    // upgradeArgs writes the access options after the version and before --wait. One list does for
    // both versions, as no timeout, force or namespace is set, which are the parts that would
    // differ or add words.
    const Flags upgrade{"upgrade",
                        "--install",
                        "--reset-values",
                        "web",
                        "oci://r.example/charts/app",
                        "--version",
                        "1.2.3",
                        "--plain-http",
                        "--ca-file",
                        "ca.pem",
                        "--wait",
                        "--values",
                        "/v"};
    EXPECT_EQ(upgradeForm(helm(version), oci, s).args, upgrade);
    // The dry-run has to reach the same chart in the same way, so its list is the upgrade's with
    // three words more; --wait stays in it.
    Flags dryRun = upgrade;
    dryRun.insert(dryRun.end(), {"--dry-run=server", "--output", "json"});
    EXPECT_EQ(dryRunUpgradeForm(helm(version), oci, s).args, dryRun);
  }
}

// Helm 2 takes a bare number of seconds, later versions a duration with its unit.
TEST(Forms, TimeoutValues) {
  EXPECT_EQ(timeoutValue(300, 2), "300");
  EXPECT_EQ(timeoutValue(300, 3), "300s");
  EXPECT_EQ(timeoutValue(-5, 2), "-5") << "a negative timeout keeps its sign";
  // Zero is formatted like any other number here. Leaving it out is up to the callers: the upgrade
  // and rollback forms skip a zero timeout, while testForm writes it.
  EXPECT_EQ(timeoutValue(0, 4), "0s");
}

}  // namespace
}  // namespace helmexec
