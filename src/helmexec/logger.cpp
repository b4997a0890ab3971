#include "helmexec/logger.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace helmexec {

namespace {
void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere to report a failing log stream
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
}
}  // namespace

std::optional<Level> parseLevel(std::string_view name) {
  std::string n;
  for (char c : name) n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (n.empty() || n == "info") return Level::Info;
  if (n == "debug") return Level::Debug;
  if (n == "warn") return Level::Warn;
  if (n == "error") return Level::Error;
  if (n == "dpanic") return Level::DPanic;
  if (n == "panic") return Level::Panic;
  if (n == "fatal") return Level::Fatal;
  return std::nullopt;
}

void Logger::log(Level l, std::string_view msg) {
  if (!enabled(l)) return;
  std::string line;
  line.reserve(msg.size() + 1);
  line.append(msg);
  line.push_back('\n');
  std::lock_guard lock(mu_);
  writeAll(fd_, line);
}

LoggerPtr NewLogger(int fd, std::string_view levelName) {
  auto level = parseLevel(levelName);
  if (!level) std::abort();  // callers validate the name first
  return std::make_shared<Logger>(fd, *level);
}

void stdLog(std::string_view msg) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line(stamp);
  line.append(msg);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  writeAll(2, line);
}

}  // namespace helmexec
