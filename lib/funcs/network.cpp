// Name resolution: getHostByName asks the system resolver (hosts file, DNS
// ...) for a name's addresses and returns one of them at random.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "chan/thread.h"
#include "funcs/random.h"
#include "funcs/support.h"

namespace funcs {

namespace {

// A resolver that does not answer must not hold the rendering up for long.
constexpr auto kLookupWait = std::chrono::seconds(5);

struct Lookup {
  std::mutex mu;
  std::condition_variable done;
  bool finished = false;
  std::vector<std::string> addresses;
  std::string error;
};

void resolve(const std::string& name, Lookup& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
  std::vector<std::string> found;
  std::string error;
  if (rc != 0) {
    error =
        rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_FAIL ? "no such host" : gai_strerror(rc);
  } else {
    for (addrinfo* a = res; a; a = a->ai_next) {
      char buf[INET6_ADDRSTRLEN] = {};
      const void* addr =
          a->ai_family == AF_INET
              ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
              : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
      if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) &&
          inet_ntop(a->ai_family, addr, buf, sizeof buf) &&
          std::find(found.begin(), found.end(), buf) == found.end())
        found.emplace_back(buf);
    }
    freeaddrinfo(res);
    if (found.empty()) error = "no such host";
  }
  std::lock_guard lock(out.mu);
  out.addresses = std::move(found);
  out.error = std::move(error);
  out.finished = true;
  out.done.notify_all();
}

Result getHostByName(const std::string& name) {
  auto lookup = std::make_shared<Lookup>();
  // The lookup runs on a thread of its own, which may outlive an abandoned wait.
  auto thread = chan::startThread([name, lookup] { resolve(name, *lookup); });
  if (!thread) return failWith("lookup " + name + ": " + thread.error().message());
  thread->detach();
  std::unique_lock lock(lookup->mu);
  if (!lookup->done.wait_for(lock, kLookupWait, [&] { return lookup->finished; }))
    return failWith("lookup " + name + ": i/o timeout");
  if (!lookup->error.empty()) return failWith("lookup " + name + ": " + lookup->error);
  return Value::String(lookup->addresses[randomBelow(lookup->addresses.size())]);
}

}  // namespace

void registerNetwork(gotmpl::FuncMap& m) {
  def(m, "getHostByName", {P::String}, [](Args a) { return getHostByName(a[0].asString()); });
}

}  // namespace funcs
