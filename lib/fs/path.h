// Lexical path operations on '/'-separated paths, with Go's path semantics:
// nothing here touches the disk except abs, getwd and chdir.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace fs {

/// The shortest lexically equivalent path: "//a/./b/../c/" -> "/a/c", "" -> ".".
std::string clean(std::string_view path);

/// Joins the non-empty elements with '/' and cleans the result; "" when all are empty.
std::string join(std::initializer_list<std::string_view> elems);

/// All but the last element, cleaned: "a/b" -> "a", "b" -> ".", "/b" -> "/".
std::string dir(std::string_view path);

/// The last element, trailing slashes ignored: "a/b/" -> "b", "" -> ".", "//" -> "/".
std::string base(std::string_view path);

/// True when the path starts with '/'.
bool isAbs(std::string_view path);

/// The cleaned absolute form of path, relative paths taken against the working directory.
errors::Result<std::string> abs(std::string_view path);

/// The process's working directory.
errors::Result<std::string> getwd();

/// Changes the process's working directory ("chdir /x: no such file or directory").
errors::Status chdir(const std::string& path);

}  // namespace fs
