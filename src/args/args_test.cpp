/*
 * Checks how Helm arguments from the command-line text and the state's defaults are merged. A
 * table drives GetArgs from end to end, each case filling a fresh state and comparing the full
 * argument list, order included. A second test calls SetArg directly to look at what is stored
 * before it is emitted.
 */
#include "args/args.h"

#include <gtest/gtest.h>

namespace args {
namespace {

using Args = std::vector<std::string>;

// An empty string or list means that the source is not set, so a case can test one source alone or
// let several compete.
struct Case {
  const char* name;
  std::string cli;          // the --args text
  Args defaults;            // helmDefaults.args
  std::string tiller;       // helmDefaults.tillerNamespace
  std::string kubeContext;  // helmDefaults.kubeContext
  Args want;
};

TEST(GetArgs, MergesSourcesFirstWins) {
  // The cases fix the difference between the two parsers. The command line splits at single spaces
  // and ignores words without "--", while a defaults entry is one flag with at most one value and
  // is kept whole when it fits no form. So "-f extra.yaml" vanishes from the first, but "-f
  // x.yaml" survives in the second as one argument. Repeated "--set" values gather at the place of
  // the first: "--set a=1 --wait --set b=2" puts "--wait" last. The bytes e2 80 41 begin like a
  // wide space but are not one, so that entry must not be split.
  const std::vector<Case> cases = {
      {"empty everything", "", {}, "", "", {}},
      {"flag then flag with value",
       "--wait --timeout 600",
       {},
       "",
       "",
       {"--wait", "--timeout", "600"}},
      {"cli beats defaults", "--timeout=600", {"--timeout 300"}, "", "", {"--timeout=600"}},
      {"repeatable set grouped at first place",
       "--set a=1 --wait --set b=2",
       {},
       "",
       "",
       {"--set", "a=1", "--set", "b=2", "--wait"}},
      {"single dash ignored on the command line", "-f extra.yaml", {}, "", "", {}},
      {"bare value ignored", "stray --wait", {}, "", "", {"--wait"}},
      {"double space gives an empty value", "--timeout  600", {}, "", "", {"--timeout"}},
      {"value before another flag is not taken",
       "--dry-run --debug",
       {},
       "",
       "",
       {"--dry-run", "--debug"}},
      {"equals splits at the first", "--set=a=b", {}, "", "", {"--set=a=b"}},
      {"defaults: bare flag", "", {"--recreate-pods"}, "", "", {"--recreate-pods"}},
      {"defaults: space form is two arguments",
       "",
       {"--timeout 300"},
       "",
       "",
       {"--timeout", "300"}},
      {"defaults: words after the second dropped", "", {"--set a=1 b=2"}, "", "", {"--set", "a=1"}},
      {"defaults: equals form", "", {"--timeout=300"}, "", "", {"--timeout=300"}},
      {"defaults: need not start with dashes",
       "",
       {"-f x.yaml", "plain"},
       "",
       "",
       {"-f x.yaml", "plain"}},
      {"defaults: line feed is not a gap", "", {"--a\nb"}, "", "", {"--a\nb"}},
      {"defaults: any other white space is",
       "",
       {"--a\tb", "--c\u00a0d", "--e\u2003f", "--g\u3000h"},  // no-break, em, ideographic
       "",
       "",
       {"--a", "b", "--c", "d", "--e", "f", "--g", "h"}},
      {"defaults: other characters are not",
       "",
       {"--a\xe2\x80\x41x"},
       "",
       "",
       {"--a\xe2\x80\x41x"}},
      {"repeatable across sources",
       "--values a.yaml",
       {"--values b.yaml", "-f c.yaml"},
       "",
       "",
       {"--values", "a.yaml", "--values", "b.yaml", "-f c.yaml"}},
      {"-f and --values are different flags",
       "",
       {"-f=a", "--values=b", "-f=c"},
       "",
       "",
       {"-f=a", "-f=c", "--values=b"}},
      {"--set-file is not --set",
       "--set-file a=x --set-file b=y",
       {},
       "",
       "",
       {"--set-file", "a=x"}},
      {"tiller namespace", "", {}, "kube-system", "", {"--tiller-namespace=kube-system"}},
      {"tiller namespace given in --args wins",
       "--tiller-namespace tn",
       {},
       "kube-system",
       "",
       {"--tiller-namespace", "tn"}},
      {"tiller namespace given in defaults wins",
       "",
       {"--tiller-namespace=x"},
       "kube-system",
       "",
       {"--tiller-namespace=x"}},
      {"kube context last",
       "--wait",
       {},
       "kube-system",
       "prod",
       {"--wait", "--tiller-namespace=kube-system", "--kube-context=prod"}},
  };
  for (const auto& c : cases) {
    // A new state for each case keeps defaults from leaking into the next one.
    model::HelmState st;
    st.HelmDefaults.Args = c.defaults;
    st.HelmDefaults.TillerNamespace = c.tiller;
    st.HelmDefaults.KubeContext = c.kubeContext;
    // Names the case on failure, as the loop itself would not tell which one broke.
    EXPECT_EQ(GetArgs(c.cli, st), c.want) << c.name;
    // Two further calls with the same input must agree, so nothing may be carried over from one
    // merge to the next.
    EXPECT_EQ(GetArgs(c.cli, st), GetArgs(c.cli, st)) << c.name << ": not repeatable";
  }
}

TEST(SetArg, KeepsFirstOccurrenceUnlessRepeatable) {
  argMap am;
  am.SetArg("--timeout", "1", true);
  // Comes second for a flag that is not repeatable, so both its value and its "=" form must be
  // dropped.
  am.SetArg("--timeout", "2", false);
  am.SetArg("--set", "a=1", true);
  // Differs from the first "--set" in form, to show that each kept occurrence remembers its own.
  am.SetArg("--set", "b=2", false);
  // A repeated flag is listed once here, or emit would write its whole group twice.
  ASSERT_EQ(am.flags, (Args{"--timeout", "--set"}));
  ASSERT_EQ(am.m.at("--timeout").size(), 1u);
  EXPECT_EQ(am.m.at("--timeout")[0].val, "1");
  // The form belongs to the occurrence that was kept, so the later call may not change it to "=".
  EXPECT_TRUE(am.m.at("--timeout")[0].spaceFlag);
  // The space form gives two arguments and the "=" form one, so three kept occurrences become five
  // arguments.
  EXPECT_EQ(am.emit(), (Args{"--timeout", "1", "--set", "a=1", "--set=b=2"}));
}

}  // namespace
}  // namespace args
