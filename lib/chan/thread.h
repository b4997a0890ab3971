// Starting a thread without an exception: a process at its thread limit gets
// an error to handle instead of an abort.
#pragma once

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

}  // namespace chan
