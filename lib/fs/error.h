// File-system errors in the os package's wording ("open /x: no such file or
// directory"), with "not found" told apart from every other failure.
#pragma once

#include <cerrno>
#include <string>

#include "errors/error.h"

namespace fs {

/// Kind carried by every error that comes from a failing system call on a path.
struct PathError : errors::Kind {
  PathError(std::string o, std::string p, int e) : op(std::move(o)), path(std::move(p)), err(e) {}
  std::string op;
  std::string path;
  int err;  ///< the errno value
};

/// The PathError of a missing path (ENOENT); test with errorAs<NotFound> or isNotExist.
struct NotFound : PathError {
  NotFound(std::string o, std::string p) : PathError(std::move(o), std::move(p), ENOENT) {}
};

/// The system's text for an errno value, lower-cased at the start ("permission denied").
std::string errnoText(int err);

/// "OP PATH: TEXT"; of kind NotFound for ENOENT, PathError otherwise.
errors::Error pathError(const std::string& op, const std::string& path, int err);

/// "NAME: TEXT" for a failing call that has no path; NotFound kind for ENOENT.
errors::Error syscallError(const std::string& name, int err);

/// True when err says that a path does not exist.
bool isNotExist(const errors::Error& err);

}  // namespace fs
