/*
 * Makes a call misbehave on demand: extra output, a delay, a signal or a chosen exit status, each
 * set by its own environment variable. Every variable goes through the same matcher, which
 * compares its entries with the command word and subject and yields the value of the first match.
 * The faults run in a fixed order, so one call can write noise, then sleep, then die. A separate
 * wait holds the process until a watcher has left a mark file for its process id.
 */
#include "faults.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace standin {

namespace {
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::optional<std::string> fromEnv(const char* var, std::string_view word,
                                   std::string_view subject) {
  const char* spec = std::getenv(var);
  if (spec == nullptr) return std::nullopt;
  return matchFault(spec, word, subject);
}

// Lines are 80 bytes with the line feed. A chunk is cut from the end of the line so that the
// output still ends in a line feed: 4096 bytes are 51 full lines and then 15 fill characters plus
// the line feed. A failed write ends the noise quietly.
void writeNoise(int fd, char fill, size_t n) {
  std::string line(79, fill);
  line += '\n';
  while (n > 0) {
    size_t chunk = std::min(n, line.size());
    ssize_t w = ::write(fd, line.data() + line.size() - chunk, chunk);
    if (w <= 0) return;
    n -= static_cast<size_t>(w);
  }
}
}  // namespace

std::optional<std::string> matchFault(std::string_view spec, std::string_view word,
                                      std::string_view subject) {
  while (!spec.empty()) {
    size_t comma = spec.find(',');
    std::string_view entry = trim(spec.substr(0, comma));
    // Moves on to the next entry before the current one is judged, so the `continue` below cannot
    // loop forever on an entry without '='.
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = entry.substr(0, eq), value = entry.substr(eq + 1);
    size_t colon = key.find(':');
    std::string_view w = key.substr(0, colon);
    std::string_view s = colon == std::string_view::npos ? "*" : key.substr(colon + 1);
    // With "upgrade:web=1,*=2", upgrading web gives "1" and any other call gives "2". Put the
    // specific entries first, because a leading "*" would hide them.
    if ((w == "*" || w == word) && (s == "*" || s == subject)) return std::string(value);
  }
  return std::nullopt;
}

void waitUntilSeen() {
  const char* dir = std::getenv("HELM_STAND_IN_SEEN_DIR");
  if (dir == nullptr || *dir == '\0') return;
  const std::string mark = std::string(dir) + "/" + std::to_string(::getpid());
  // The steady clock keeps the limit at 30 seconds even when the system time is changed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::access(mark.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::optional<int> applyFaults(std::string_view word, std::string_view subject) {
  if (auto n = fromEnv("HELM_STAND_IN_NOISE", word, subject)) {
    // The count applies to each stream: 5000 writes 4096 and then 904 bytes to stdout, and as much
    // to stderr. Text that is no number reads as 0 and writes nothing.
    size_t bytes = std::strtoull(n->c_str(), nullptr, 10);
    // Alternate the streams so a merged capture sees them interleaved.
    for (size_t done = 0; done < bytes; done += 4096) {
      size_t chunk = std::min<size_t>(4096, bytes - done);
      writeNoise(1, 'o', chunk);
      writeNoise(2, 'e', chunk);
    }
  }
  if (auto d = fromEnv("HELM_STAND_IN_DELAY", word, subject)) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::strtod(d->c_str(), nullptr)));
  }
  if (auto k = fromEnv("HELM_STAND_IN_KILL", word, subject)) {
    int sig = std::atoi(k->c_str());
    // An ignored or blocked signal can be inherited from the parent process. Restoring the default
    // action and unblocking it lets the raise below take effect.
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
  }
  if (auto f = fromEnv("HELM_STAND_IN_FAIL", word, subject)) {
    std::fprintf(stderr, "Error: injected failure for %.*s %.*s\n", static_cast<int>(word.size()),
                 word.data(), static_cast<int>(subject.size()), subject.data());
    // A value of 0 still ends the call, with status 0 and without running the command, because the
    // caller tests whether a result exists and not what it is.
    return std::atoi(f->c_str());
  }
  return std::nullopt;
}

}  // namespace standin
