/*
 * Reads the secrets plug-in's version out of Helm's plug-in list, and remembers for a run what was
 * decrypted and listed. The two memories have separate locks, so a listing can be asked for from
 * inside a decryption, as decryptSecret does.
 */
#include "helmexec/decryptions.h"

namespace helmexec {

namespace {

// Cuts the word off the front of line, so a second call gives the next column; a used-up line
// gives an empty word.
std::string_view firstWord(std::string_view& line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  size_t end = line.find_first_of(" \t");
  std::string_view word = line.substr(0, end);
  line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
  return word;
}

}  // namespace

std::optional<std::string_view> pluginVersion(std::string_view pluginList, std::string_view name) {
  while (!pluginList.empty()) {
    size_t end = pluginList.find('\n');
    std::string_view line = pluginList.substr(0, end);
    pluginList = end == std::string_view::npos ? std::string_view{} : pluginList.substr(end + 1);
    if (firstWord(line) == name) return firstWord(line);
  }
  return std::nullopt;
}

std::optional<int> secretsPluginMajor(std::string_view pluginList) {
  auto listed = pluginVersion(pluginList, "secrets");
  if (!listed) return std::nullopt;
  std::string_view version = *listed;
  if (version.starts_with('v')) version.remove_prefix(1);
  int major = 0;
  size_t digits = 0;
  // Stops at the first non-digit, so "v4.6.0" gives 4; six digits at most keep the int from
  // overflowing.
  for (; digits < version.size() && digits < 6 && version[digits] >= '0' && version[digits] <= '9';
       ++digits)
    major = major * 10 + (version[digits] - '0');
  // A version we cannot read is taken for the older generation, whose
  // form every release of the plug-in before 4.0.0 understood.
  return digits == 0 ? 0 : major;
}

errors::Result<std::string> Decryptions::once(const std::string& path, const Decrypt& decrypt) {
  std::lock_guard lock(decryptMu_);
  if (auto it = decrypted_.find(path); it != decrypted_.end()) return it->second;
  auto result = decrypt();
  // Failures are stored too, so a failed file is not tried again.
  decrypted_.emplace(path, result);
  return result;
}

errors::Result<std::string> Decryptions::pluginList(const ListPlugins& list) {
  std::lock_guard lock(listMu_);
  if (!list_) list_ = list();
  return *list_;
}

}  // namespace helmexec
