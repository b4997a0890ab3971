// What each state-file key means. The keys themselves, their types and their
// order come from the record schemas; a test holds this table to them.
#include "reference/state_reference.h"

namespace reference {

// Hands out the hand-written texts that section() joins to the schema's keys. docMeaning finds a
// row by comparing record and key exactly, so a record name must be spelled as the schema's
// typeName gives it and a key in the same letter case. The first match wins, so a second row for
// the same pair would never be read. A key name that occurs in two records needs a row in each:
// timeout stands under state.HelmSpec and again under state.ReleaseSpec, with different texts. A
// schema key without a row still appears in the reference, with an empty meaning.
std::span<const KeyDoc> keyDocs() {
  // A row with three texts leaves defaultText empty, and section() then derives the default from
  // the key's type; a fourth text replaces that derived one whole, as "unset (Error)" does for
  // missingFileHandler. Row order here is for readers alone, since the output follows the schema's
  // field order. Write the texts plain, without roff or Markdown markup, because both writers
  // escape them. Keep each to one line: a newline would split a Markdown table row. Where a text
  // runs over several literals the compiler joins them with nothing between, so the blank before
  // each closing quote is needed.
  static const KeyDoc docs[] = {
      // The top level of a state file.
      {"state.HelmState", "environments",
       "named environments; --environment picks one (default: default), whose values templates "
       "see as .Environment.Values"},
      {"state.HelmState", "helmDefaults", "defaults for Helm's flags, for every release"},
      {"state.HelmState", "quaydecks",
       "glob patterns of further state files, relative to this file's directory; a file that "
       "lists them only leads on to them (its own releases and repositories are not used); a "
       "remote reference (https://..., git::...) is refused"},
      {"state.HelmState", "context", "deprecated form of helmDefaults.kubeContext"},
      {"state.HelmState", "charts", "deprecated form of releases (the two cannot both be given)"},
      {"state.HelmState", "namespace",
       "when set, the namespace of every release that is synced or diffed, and the .Namespace "
       "of values-file templates and hooks; --namespace sets it (and clashes with it)"},
      {"state.HelmState", "repositories",
       "chart repositories, added to Helm (helm repo add) before releases use them, and OCI "
       "registries, logged in to (helm registry login)"},
      {"state.HelmState", "releases", "the releases, in the order they are worked on"},
      {"state.HelmState", "templates",
       "release templates: keys of a release under a name, copied into releases with YAML "
       "anchors, aliases and merge keys (<<: *name); the tool never reads them otherwise"},

      // helmDefaults
      {"state.HelmSpec", "kubeContext",
       "Kubernetes context for Helm (--kube-context); the global --kube-context option sets it "
       "(and clashes with it)"},
      {"state.HelmSpec", "tillerNamespace", "Tiller namespace for Helm 2 (--tiller-namespace)"},
      {"state.HelmSpec", "args", "extra arguments for every Helm command"},
      {"state.HelmSpec", "verify", "default of a release's verify"},
      {"state.HelmSpec", "devel", "default of a release's devel"},
      {"state.HelmSpec", "wait", "default of a release's wait"},
      {"state.HelmSpec", "timeout", "default of a release's timeout, in seconds"},
      {"state.HelmSpec", "recreatePods", "default of a release's recreatePods"},
      {"state.HelmSpec", "force", "default of a release's force"},
      {"state.HelmSpec", "createNamespace", "default of a release's createNamespace",
       "unset (true)"},
      {"state.HelmSpec", "rollbackOnFailure", "default of a release's rollbackOnFailure"},
      {"state.HelmSpec", "cleanupOnFail", "default of a release's cleanupOnFail"},
      {"state.HelmSpec", "waitForJobs", "default of a release's waitForJobs"},
      {"state.HelmSpec", "serverSide", "default of a release's serverSide"},
      {"state.HelmSpec", "takeOwnership", "default of a release's takeOwnership"},
      {"state.HelmSpec", "kubeconfig",
       "kubeconfig file of every release (--kubeconfig), relative to this file's directory"},

      // environments.NAME
      {"state.EnvironmentSpec", "values",
       "values files of the environment, merged in order (a later file wins key by key); a "
       "path ending in .gotmpl is rendered first, seeing no environment values"},
      {"state.EnvironmentSpec", "secrets",
       "encrypted values files, decrypted with the secrets plug-in and merged over the values"},
      {"state.EnvironmentSpec", "kubeContext",
       "Kubernetes context of every release, over helmDefaults.kubeContext"},
      {"state.EnvironmentSpec", "kubeconfig",
       "kubeconfig file of every release, over helmDefaults.kubeconfig"},

      // repositories[]
      {"state.RepositorySpec", "name", "the repository's name, as charts refer to it (name/chart)"},
      {"state.RepositorySpec", "url", "the repository's URL"},
      {"state.RepositorySpec", "certFile", "client certificate file (--cert-file)"},
      {"state.RepositorySpec", "keyFile", "client key file (--key-file)"},
      {"state.RepositorySpec", "username", "user name (--username)"},
      {"state.RepositorySpec", "password",
       "password: Helm 3 and 4 read it on standard input (--password-stdin), Helm 2 gets "
       "--password; masked in logs and reports"},
      {"state.RepositorySpec", "oci",
       "true: an OCI registry (as is any url oci://...): logged in to, never added as a "
       "repository"},
      {"state.RepositorySpec", "plainHttp", "a registry reached over plain HTTP (--plain-http)"},
      {"state.RepositorySpec", "insecureSkipTLSverify",
       "a registry whose TLS certificate is not checked"},
      {"state.RepositorySpec", "caFile", "a registry's CA bundle (--ca-file)"},

      // releases[]
      {"state.ReleaseSpec", "chart",
       "the chart: REPOSITORY/NAME, or a local directory (./charts/app, relative to the state "
       "file); a release template"},
      {"state.ReleaseSpec", "version", "chart version (--version); empty: the latest"},
      {"state.ReleaseSpec", "verify", "verify the chart (--verify)", "unset (helmDefaults.verify)"},
      {"state.ReleaseSpec", "devel", "allow development versions (--devel)",
       "unset (helmDefaults.devel)"},
      {"state.ReleaseSpec", "wait", "wait until the release's resources are ready (--wait)",
       "unset (helmDefaults.wait)"},
      {"state.ReleaseSpec", "timeout", "Helm's timeout in seconds (--timeout)",
       "unset (helmDefaults.timeout)"},
      {"state.ReleaseSpec", "recreatePods", "recreate pods on upgrade (--recreate-pods)",
       "unset (helmDefaults.recreatePods)"},
      {"state.ReleaseSpec", "force", "force resource updates (--force)",
       "unset (helmDefaults.force)"},
      {"state.ReleaseSpec", "installed",
       "false: the release is deleted by sync if present, and not installed", "unset (true)"},
      {"state.ReleaseSpec", "missingFileHandler",
       "what a missing values or secrets file does: Error fails the release; Warn, Info or "
       "any other word logs it (at warning, info or debug level) and goes on without it",
       "unset (Error)"},
      {"state.ReleaseSpec", "hooks", "commands run on the release's events"},
      {"state.ReleaseSpec", "name", "the release's name"},
      {"state.ReleaseSpec", "namespace",
       "the release's namespace (--namespace); a release template; the state's namespace "
       "replaces it when set"},
      {"state.ReleaseSpec", "labels",
       "labels that --selector matches (key=value, key!=value); name is always a label"},
      {"state.ReleaseSpec", "values",
       "values for Helm, in order: a text is a values file (rendered first when it ends in "
       ".gotmpl; a release template), a mapping is inline values"},
      {"state.ReleaseSpec", "secrets",
       "encrypted values files, decrypted with the secrets plug-in; each a release template"},
      {"state.ReleaseSpec", "set", "single values for Helm (--set, or --set-file with file)"},
      {"state.ReleaseSpec", "env",
       "single values taken from environment variables: value names the variable"},
      {"state.ReleaseSpec", "valuesPathPrefix",
       "text put in front of every values and secrets path (envs/ turns prod.yaml into "
       "envs/prod.yaml)"},
      {"state.ReleaseSpec", "createNamespace",
       "with Helm 3 and 4, create the namespace if missing (--create-namespace)",
       "unset (helmDefaults.createNamespace)"},
      {"state.ReleaseSpec", "rollbackOnFailure",
       "roll a failed upgrade back (Helm 3 --atomic, Helm 4 --rollback-on-failure)",
       "unset (helmDefaults.rollbackOnFailure)"},
      {"state.ReleaseSpec", "cleanupOnFail",
       "delete the objects a failed upgrade made (--cleanup-on-fail)",
       "unset (helmDefaults.cleanupOnFail)"},
      {"state.ReleaseSpec", "waitForJobs",
       "with wait, also wait for the release's Jobs to complete (--wait-for-jobs)",
       "unset (helmDefaults.waitForJobs)"},
      {"state.ReleaseSpec", "serverSide",
       "true, false or auto: how Helm 4 applies objects (--server-side); dropped with a warning "
       "by Helm 3; true and auto cannot go with force",
       "unset (helmDefaults.serverSide)"},
      {"state.ReleaseSpec", "takeOwnership",
       "adopt existing objects that Helm does not own (--take-ownership; Helm 3.17 and later)",
       "unset (helmDefaults.takeOwnership)"},
      {"state.ReleaseSpec", "needs",
       "releases of this file to be in place first: NAME or NAMESPACE/NAME"},
      {"state.ReleaseSpec", "kubeContext",
       "Kubernetes context of this release (--kube-context), over the environment's and "
       "helmDefaults'; hooks and plug-ins see it as HELM_KUBECONTEXT"},
      {"state.ReleaseSpec", "kubeconfig",
       "kubeconfig file of this release (--kubeconfig), relative to this file's directory, over "
       "the environment's and helmDefaults'; hooks and plug-ins see it as KUBECONFIG"},

      // set[] and env[] of a release
      {"state.SetValue", "name", "the value's path, as Helm's --set writes it (image.tag)"},
      {"state.SetValue", "value", "the value; in env: the name of the environment variable"},
      {"state.SetValue", "file", "a file whose content is the value (--set-file)"},
      {"state.SetValue", "values", "several values, set as a list {a,b}"},

      // hooks[] of a release
      {"state.Hook", "name", "the hook's name, shown in its log lines"},
      {"state.Hook", "events", "the events that run it: prepare, cleanup"},
      {"state.Hook", "command", "the program to run (a template; no shell)"},
      {"state.Hook", "args", "its arguments, each a template"},
  };
  // The span takes its length from the array, so adding a row needs no count changed. The array
  // must stay static: the span only points at it, and with an automatic array it would dangle as
  // soon as the function returned. Callers may therefore keep the span, and the views in its rows,
  // for as long as the program runs.
  return docs;
}

}  // namespace reference
