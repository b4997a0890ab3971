// Starting a thread without an exception: a process at its thread limit gets
// an error to handle instead of an abort.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "errors/error.h"

namespace chan {

/// Starts a thread that runs fn, or says why none could be started.
using ThreadStarter = std::function<errors::Result<std::jthread>(std::function<void()>)>;

/// The tool's starter (pools, helpers): a std::jthread; when none can be made, the
/// system's reason ("resource temporarily unavailable") for the caller to
/// say what could not be started.
errors::Result<std::jthread> startThread(std::function<void()> fn);

/// Tells the process's worker pools that a child process or a thread could
/// not be started for lack of processes (a process limit counts threads
/// too): from then on they start no more threads, and their helper threads
/// end, giving back the room they hold for the children the work starts.
/// startThread calls it when it meets the limit.
void shortOfProcesses();
/// How many times shortOfProcesses was called: a pool compares it with the
/// count it started with.
uint64_t processShortages();

}  // namespace chan
