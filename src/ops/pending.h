// A release left pending by an operation that never finished (the tool or
// Helm killed mid-upgrade): Helm refuses every later upgrade with a bare
// "another operation ... is in progress". The release's error says instead
// which state it is in and how to get out of it.
#pragma once

#include <string>

#include "errors/error.h"
#include "helmexec/helm.h"

namespace state {

/// What Helm says when the release's last revision is pending.
inline constexpr const char* kOperationInProgress =
    "another operation (install/upgrade/rollback) is in progress";

/// The error of a failed upgrade of release `name` (in `ns`): when Helm
/// refused it as pending, the release's state (asked of Helm) and the way out,
/// with the failure's kind; otherwise the failure as it is.
errors::Error upgradeError(helmexec::Helm& helm, const std::string& name, const std::string& ns,
                           const helmexec::Outcome& failed);

/// The message for a release left in `state` (pending-install,
/// pending-upgrade, pending-rollback).
std::string pendingMessage(const std::string& name, const std::string& state);

}  // namespace state
