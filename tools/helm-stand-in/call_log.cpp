#include "call_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fs/path.h"

namespace standin {

std::string jsonString(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string callRecord(const std::vector<std::string>& args, const std::string& cwd) {
  std::string line = "{\"args\":[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ',';
    line += jsonString(args[i]);
  }
  return line + "],\"cwd\":" + jsonString(cwd) + "}\n";
}

void logCall(const std::vector<std::string>& args) {
  const char* path = std::getenv("HELM_STAND_IN_LOG");
  if (path == nullptr || *path == '\0') return;
  std::string line = callRecord(args, fs::getwd().value_or(""));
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

}  // namespace standin
