// Test support: a recording executor whose status and diff runs end the way a
// test says (exit status, signal or failure to start), as a real child would.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "host/files/memory_file_system.h"
#include "load/recording_helm.h"
#include "load/types.h"
#include "proc/exit_error.h"

namespace state::testing {

/// How a scripted Helm run ends.
struct Ending {
  enum Kind { Exit, Signal, NoStart } kind = Exit;
  int code = 0;  ///< exit status for Exit, signal number for Signal
};

inline errors::Status endWith(const Ending& e) {
  switch (e.kind) {
    case Ending::Exit:
      if (e.code == 0) return {};
      return errors::fail(errors::WithKind<proc::ExitError>(fmt::format("exit status {}", e.code),
                                                            e.code, false, 0));
    case Ending::Signal:
      return errors::fail(errors::WithKind<proc::ExitError>("signal: " + proc::signalName(e.code),
                                                            -1, true, e.code));
    case Ending::NoStart:
      break;
  }
  return errors::fail("exec: \"helm\": executable file not found in $PATH");
}

class ScriptedHelm : public RecordingHelm {
 public:
  /// Endings of `status NAME` and `diff NAME ...` by release name; unlisted runs succeed.
  std::map<std::string, Ending> status, diff;

  helmexec::Outcome run(const helmexec::Invocation& inv) override {
    helmexec::Outcome out = RecordingHelm::run(inv);
    if (inv.purpose == helmexec::Purpose::Status) return {out.out, scripted(status, inv.release)};
    if (inv.purpose == helmexec::Purpose::Diff) return {out.out, scripted(diff, inv.release)};
    return out;
  }

 private:
  static errors::Status scripted(const std::map<std::string, Ending>& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? errors::Status{} : endWith(it->second);
  }
};

/// A release NAME of chart stable/NAME.
inline ReleaseSpec release(std::string name, std::optional<bool> installed = std::nullopt) {
  ReleaseSpec r;
  r.Name = std::move(name);
  r.Chart = "stable/" + r.Name;
  r.Installed = installed;
  return r;
}

/// A state in /srv/app holding `releases`, on `files` (by default a file
/// system in memory of its own, holding /srv/app only).
inline HelmState stateOf(std::vector<ReleaseSpec> releases,
                         std::shared_ptr<host::MemoryFileSystem> files = nullptr) {
  if (!files) files = std::make_shared<host::MemoryFileSystem>();
  files->addDir("/srv/app");
  HelmState st;
  st.files = std::move(files);
  st.basePath = "/srv/app";
  st.Releases = std::move(releases);
  return st;
}

}  // namespace state::testing
