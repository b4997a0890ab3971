// An error that ends the program with a given exit code.
#pragma once

#include <string>

#include "errors/error.h"

namespace cli {

/// Kind of an error that carries the process exit code to end with.
struct ExitError : errors::Kind {
  explicit ExitError(int c) : code(c) {}
  int code;
};

/// An error with text `msg` (may be empty: nothing is printed) ending the run with `code`.
inline errors::Error NewExitError(std::string msg, int code) {
  return errors::WithKind<ExitError>(std::move(msg), code);
}

}  // namespace cli
