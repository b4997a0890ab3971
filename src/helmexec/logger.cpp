#include "helmexec/logger.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "fs/file.h"
#include "helmexec/redact.h"
#include "helmexec/status_line.h"

namespace helmexec {

namespace {

std::atomic<int> firstOutputError{0};

// A failing log stream has nowhere to report to; a failing standard output is
// remembered, so the run can end with an error instead of losing output.
void writeAllNow(int fd, std::string_view s) {
  if (!fs::writeAll(fd, s) && fd == STDOUT_FILENO) noteOutputWriteError(errno);
}

// A status line on the terminal is erased first and drawn again after.
void writeAll(int fd, std::string_view s) {
  if (auto* line = activeStatusLine()) return line->around([&] { writeAllNow(fd, s); });
  writeAllNow(fd, s);
}

}  // namespace

void noteOutputWriteError(int err) {
  if (err == 0 || err == EPIPE) return;
  int none = 0;
  firstOutputError.compare_exchange_strong(none, err);
}

int outputWriteError() { return firstOutputError.load(); }

void writeStdout(std::string_view text) { writeAll(STDOUT_FILENO, maskUrlPasswords(text)); }

namespace {
constexpr std::pair<std::string_view, Level> kLevels[] = {
    {"debug", Level::Debug}, {"info", Level::Info},     {"warn", Level::Warn},
    {"error", Level::Error}, {"dpanic", Level::DPanic}, {"panic", Level::Panic},
    {"fatal", Level::Fatal},
};
}  // namespace

std::optional<Level> parseLevel(std::string_view name) {
  std::string n;
  for (char c : name) n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (n.empty()) return Level::Info;
  for (const auto& [levelName, level] : kLevels)
    if (n == levelName) return level;
  return std::nullopt;
}

std::vector<std::string> levelNames() {
  std::vector<std::string> out;
  for (const auto& l : kLevels) out.emplace_back(l.first);
  return out;
}

void Logger::log(Level l, std::string_view msg) {
  if (!enabled(l)) return;
  if (msg.find("://") != std::string_view::npos) return logVerbatim(l, maskUrlPasswords(msg));
  logVerbatim(l, msg);
}

void Logger::logVerbatim(Level l, std::string_view msg) {
  if (enabled(l)) writeLine(fd_, msg);
}

void Logger::logData(Level l, std::string_view out) {
  if (enabled(l)) writeLine(dataFd_, out);
}

void Logger::writeMessage(std::string_view text) {
  std::string masked = maskUrlPasswords(text);
  std::lock_guard lock(mu_);
  writeAll(fd_, masked);
}

void Logger::writeLine(int fd, std::string_view msg) {
  std::string line;
  line.reserve(msg.size() + 1);
  line.append(msg);
  line.push_back('\n');
  std::lock_guard lock(mu_);
  writeAll(fd, line);
}

LoggerPtr NewLogger(int fd, std::string_view levelName) {
  auto level = parseLevel(levelName);
  if (!level) std::abort();  // callers validate the name first
  return std::make_shared<Logger>(fd, *level);
}

std::string stdLogLine(const host::Clock& clock, std::string_view msg) {
  std::time_t now = std::chrono::system_clock::to_time_t(clock.now());
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line(stamp);
  line.append(maskUrlPasswords(msg));
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

void stdLog(const host::Clock& clock, std::string_view msg) { writeAll(2, stdLogLine(clock, msg)); }

void stdLog(std::string_view msg) { stdLog(*host::systemClock(), msg); }

}  // namespace helmexec
