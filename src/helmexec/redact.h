// Secrets hygiene for the tool's own log lines.
//
// Texts that must never be logged (repository passwords, values of env
// overrides, decrypted secret values) are registered once, from whatever
// thread reads them, with the secrets of the run, and every log line that may
// carry them is passed through that registry's redact. Helm's own output is
// shown as Helm wrote it and is never redacted.
#pragma once

#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace helmexec {

/// The text that stands in for a secret.
inline constexpr std::string_view kSecretMask = "********";

/// What a debug log shows in place of a text rendered over decrypted secrets.
inline constexpr std::string_view kWithheldRendering =
    "(withheld: rendered with decrypted secret values)";

/// `text` with the password of every URL's user information masked
/// ("https://bob:********@host/charts"); a URL without one is left alone.
std::string maskUrlPasswords(std::string_view text);

/// Whether the option word `arg` ("--password", "--key-password", with one
/// or two dashes) takes a password as its value.
bool isPasswordOption(std::string_view arg);

/// The secrets of one run. One run's registry knows nothing of another's, so
/// runs in one process (tests) do not mask each other's texts. Workers
/// register and redact side by side.
class Secrets {
 public:
  /// Adds `text`; empty texts are ignored.
  void add(std::string text);

  /// Keeps the value of a "NAME=VALUE" argument out of the logs: the value
  /// itself when it is long enough to be told apart from ordinary words (it is
  /// then masked wherever it occurs), else the whole argument.
  void addAssignment(std::string_view arg);

  /// One argument of a command line as logs and reports show it: a value that
  /// holds a registered secret masked whole (the argument, or the VALUE of a
  /// NAME=VALUE piece as --set takes them, comma-separated, or what follows
  /// an option's "="), the value of `--password=`-like options and URL
  /// passwords masked; an option's own name is never masked, so a secret
  /// that happens to be a Helm word ("install") garbles nothing.
  std::string maskArg(std::string_view arg) const;
  /// Every argument as maskArg shows it, and the argument after a
  /// `--password`-like option masked whole.
  std::vector<std::string> maskArgs(const std::vector<std::string>& args) const;

  /// Whether `arg`, an argument of a child's command line, holds a registered
  /// secret after its option name (if any). Only secrets long enough to be
  /// told apart from ordinary words count: an env override "dev" is no leak
  /// in "--namespace dev".
  bool revealedIn(std::string_view arg) const;

  /// `text` with every occurrence of a registered secret replaced by the mask,
  /// and the value of every YAML line keyed `password` (any case) masked too,
  /// block scalars included, and URL passwords masked.
  std::string redact(std::string_view text) const;

 private:
  // Where registered secrets occur in `text`, overlaps merged.
  std::vector<std::pair<size_t, size_t>> spans(std::string_view text) const;

  mutable std::shared_mutex mu_;
  std::set<std::string, std::less<>> texts_;
};

using SecretsPtr = std::shared_ptr<Secrets>;

}  // namespace helmexec
