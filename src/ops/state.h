// Operations on a loaded state, grouped by the file that implements them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "load/types.h"
#include "tmpl/file_renderer.h"

namespace state {

// ---- decoding (create.cpp) ----

/// The decoder's settings. The state made carries `logger` and `files`.
struct creator {
  helmexec::LoggerPtr logger;
  std::shared_ptr<host::FileSystem> files;
  bool Strict = false;
  // Only the environment is wanted: the rest of the file is checked, not kept.
  bool EnvironmentOnly = false;
  /// Decrypts the environment's secrets files (the run's Helm program).
  helmexec::HelmPtr secretsHelm;
  /// The environment already loaded for this file (by the first rendering
  /// pass): taken as it is instead of being loaded again.
  std::optional<model::Environment> loadedEnv;
};

/// A failure to load a state file; `Cause` is the underlying error.
struct StateLoadError : errors::Kind {
  StateLoadError(std::string m, errors::Error c) : msg(std::move(m)), Cause(std::move(c)) {}
  std::string msg;
  errors::Error Cause;
};
errors::Error NewStateLoadError(std::string msg, errors::Error cause);

/// Decodes the rendered text of one state file (several documents merged).
errors::Result<HelmState> CreateFromYaml(const creator& c, std::string_view content,
                                         const std::string& file, const std::string& env);

// ---- what may reach Helm (handover_checks.cpp) ----

/// Refuses a state that Helm, a child process or a file would not receive
/// faithfully: a text holding a NUL byte (the error names the field), and a
/// release, chart, repository name or URL beginning with "-", which Helm
/// reads as an option (the error names the release or repository).
errors::Status CheckHandOver(const HelmState& st);
/// The same checks over releases only, as their templates rendered them.
errors::Status CheckReleasesHandOver(const std::vector<ReleaseSpec>& releases);

// ---- environments (environment_load.cpp) ----

struct UndefinedEnvError : errors::Kind {
  explicit UndefinedEnvError(std::string m) : msg(std::move(m)) {}
  std::string msg;
};

// ---- release templates (release_templates.cpp) ----

/// A copy of the state with every release's template expressions evaluated.
errors::Result<HelmState> ExecuteTemplates(const HelmState& st);
/// The same, rendering the releases of `st` in place of a copy.
errors::Result<HelmState> ExecuteTemplates(HelmState&& st);
errors::Result<ReleaseSpec> ExecuteTemplateExpressions(const ReleaseSpec& r,
                                                       const tmpl::FileRenderer& renderer);

// ---- selectors (release_filters.cpp) ----

/// Keeps only the releases matching at least one selector group, in file
/// order; with `includeNeeds` also every release they need, directly or not.
errors::Status FilterReleases(HelmState& st, const std::vector<std::string>& labels,
                              bool includeNeeds = false);

// ---- values and clean-up (values.cpp) ----

/// Removes every temporary file recorded on the state's releases, through the
/// state's file system (the real one forgets each in the process's record).
errors::Errors Clean(const HelmState& st);

// ---- repositories and dependencies (repos.cpp) ----

errors::Errors SyncRepos(const HelmState& st, helmexec::Helm& helm);
errors::Errors BuildDeps(const HelmState& st, helmexec::Helm& helm);
errors::Errors UpdateDeps(const HelmState& st, helmexec::Helm& helm);

// ---- worker pool (state_run.cpp) ----

/// An error bound to a release; its message is the underlying message.
struct ReleaseError : errors::Kind {
  ReleaseError(ReleaseSpec r, errors::Error u) : release(std::move(r)), underlying(std::move(u)) {}
  ReleaseSpec release;
  errors::Error underlying;
};
errors::Error NewReleaseError(const ReleaseSpec& r, errors::Error underlying);

/// One release's diff failure; `Code` is the exit status of the diff run (2 means
/// changes were found), 0 when the diff failed without one. Its message is the
/// underlying message.
struct DiffError : errors::Kind {
  DiffError(ReleaseSpec r, errors::Error u, int c)
      : release(std::move(r)), err(std::move(u)), Code(c) {}
  ReleaseSpec release;
  errors::Error err;
  int Code;
};

/// The diffs of a state file found changes and nothing failed: a DiffError of
/// code 2 whose message says how many releases changed. Not a failure, so it
/// gets no "err: " line.
struct ChangesFound : DiffError {
  explicit ChangesFound(size_t n) : DiffError({}, errors::Error(changedText(n)), 2), count(n) {}
  static std::string changedText(size_t n) {
    return n == 1 ? "1 release has changes" : std::to_string(n) + " releases have changes";
  }
  size_t count;
};
/// Whether every error of `errs` is a diff that found changes (DiffError code
/// 2); true for none.
bool onlyChanges(const errors::Errors& errs);
/// One ChangesFound error when every error of `errs` is a diff that found changes.
errors::Errors changesFound(errors::Errors errs);

}  // namespace state
