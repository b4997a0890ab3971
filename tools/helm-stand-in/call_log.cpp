#include "call_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "fs/path.h"
#include "value/json_string.h"

namespace standin {

namespace {
std::string jsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += value::jsonString(items[i]);
  }
  return out + "]";
}

std::string jsonOrNull(const std::optional<std::string>& text) {
  return text ? value::jsonString(*text) : "null";
}
}  // namespace

std::string callRecord(const std::vector<std::string>& args, const std::string& cwd) {
  return "{\"args\":" + jsonList(args) + ",\"cwd\":" + value::jsonString(cwd) + "}\n";
}

namespace {

void appendTo(const char* var, const std::string& line) {
  const char* path = std::getenv(var);
  if (path == nullptr || *path == '\0') return;
  // The mode only matters when the file is created; an existing log keeps its permissions.
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror("helm-stand-in: call log");
    return;
  }
  // One write: O_APPEND places it whole at the end even with parallel writers.
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::perror("helm-stand-in: call log");
  }
  ::close(fd);
}

}  // namespace

void logCall(const std::vector<std::string>& args) {
  const char* path = std::getenv("HELM_STAND_IN_LOG");
  if (path == nullptr || *path == '\0') return;  // then the directory is not asked for
  // If the working directory cannot be determined, the call is still recorded, with an empty
  // "cwd".
  appendTo("HELM_STAND_IN_LOG", callRecord(args, fs::getwd().value_or("")));
}

void logReceived(const std::vector<std::string>& args, const std::optional<std::string>& stdinText,
                 const std::vector<std::optional<std::string>>& values) {
  std::string line =
      "{\"args\":" + jsonList(args) + ",\"stdin\":" + jsonOrNull(stdinText) + ",\"values\":[";
  for (size_t i = 0; i < values.size(); ++i) line += (i > 0 ? "," : "") + jsonOrNull(values[i]);
  appendTo("HELM_STAND_IN_RECEIVED", line + "]}\n");
}

void logTimeline(std::string_view event, const std::vector<std::string>& args) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  std::string line = "{\"event\":" + value::jsonString(std::string(event)) +
                     ",\"args\":" + jsonList(args) +
                     ",\"ns\":" + std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + "}\n";
  appendTo("HELM_STAND_IN_TIMELINE", line);
}

}  // namespace standin
