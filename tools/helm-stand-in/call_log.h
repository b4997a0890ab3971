// The record of every call: one JSON line per call appended to $HELM_STAND_IN_LOG.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

/// {"args":[...],"cwd":"..."} plus a line feed.
std::string callRecord(const std::vector<std::string>& args, const std::string& cwd);

/// Appends the record to the log file with one O_APPEND write, so that parallel
/// calls never interleave; does nothing when the variable is unset or empty.
void logCall(const std::vector<std::string>& args);

/// Appends {"args":[...],"stdin":"...","values":[...]} to $HELM_STAND_IN_RECEIVED
/// the same way: the password read from standard input (null when none was
/// asked for) and the content of each values file as read (null when it
/// cannot be read), for tests that Helm gets what stays off its command line.
void logReceived(const std::vector<std::string>& args, const std::optional<std::string>& stdinText,
                 const std::vector<std::optional<std::string>>& values);

/// Appends {"event":EVENT,"args":[...],"ns":MONOTONIC} to $HELM_STAND_IN_TIMELINE
/// the same way: when a call starts and when it ends, for tests of order.
void logTimeline(std::string_view event, const std::vector<std::string>& args);

}  // namespace standin
