/*
 * Turns an unhandled failure into a message on stderr and an abort. The handler signals the
 * children first, then removes the temporary files, and describes the exception last, so trouble
 * while building the text cannot cost the clean-up.
 */
#include "app/terminate_handler.h"

#include <signal.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "fs/file.h"
#include "fs/live_temps.h"
#include "proc/children.h"

namespace app {

namespace {

std::string describe(std::exception_ptr e) {
  // std::terminate can be called with no current exception, and rethrowing a null pointer is
  // undefined.
  if (!e) return "terminate called";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return std::string("terminate called after an exception: ") + ex.what();
  } catch (...) {
    return "terminate called after an unknown exception";
  }
}

[[noreturn]] void onTerminate() {
  // Once only: a failure inside the clean-up ends the process at once.
  static bool entered = false;
  if (entered) std::abort();
  entered = true;
  proc::signalChildren(SIGTERM);
  fs::liveTemps().removeQuietly();
  fs::writeAll(2, "quaydeck: " + describe(std::current_exception()) + "\n");
  std::abort();
}

}  // namespace

void installTerminateHandler() { std::set_terminate(onTerminate); }

}  // namespace app
