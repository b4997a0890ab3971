// Renders a state file twice: a lenient first pass that only serves to read
// the `environments` block and load the selected environment's values, then a
// strict second pass with those values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "helmexec/logger.h"
#include "host/files/file_system.h"
#include "model/environment.h"
#include "model/records.h"
#include "tmpl/context.h"

namespace state {

struct TwoPassRenderer {
  std::shared_ptr<host::FileSystem> files;  // what the templates read, where the state lies
  std::string env;
  std::string namespace_;
  std::string filename;
  helmexec::LoggerPtr logger;  // may be null: nothing is logged
  /// The state file's parse, made by the first pass and reused by the second.
  mutable tmpl::KeptParse parsed;
  /// Decrypts the environment's secrets files; null: an environment with
  /// secrets files cannot be loaded.
  helmexec::HelmPtr secretsHelm;
  /// The environment the last renderTemplate's first pass loaded from the
  /// state file's `environments` (as it was before the second pass); none
  /// when the first pass could only deduce the name.
  mutable std::optional<model::Environment> loadedEnv;
  /// Why the last first pass could not load the selected environment, when
  /// the reason is not the template itself: the environment is not among
  /// those the file defines, or one of its files is missing or does not
  /// decode. A second pass that then fails names it first.
  mutable std::optional<std::string> environmentCause = {};

  /// The selected environment as the first pass can deduce it; when the pass
  /// fails anywhere, the environment name alone (no values). Never fails.
  model::Environment renderEnvironment(std::string_view content) const;
  /// The state file's text rendered with the selected environment's values.
  errors::Result<std::string> renderTemplate(std::string_view content) const;

 private:
  void debug(std::string_view fmtText, std::string_view text) const;
};

/// The text with every "\n"-separated piece written as "%2d: %s\n", counting from 0.
std::string prependLineNumbers(std::string_view text);

}  // namespace state
