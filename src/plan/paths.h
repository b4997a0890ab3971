// Path resolution against the state file's directory, and chart locations.
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"
#include "load/types.h"

namespace state {

/// The state's base path and `relPath` joined with "/" and cleaned. A leading
/// "/" in `relPath` is not special: it still lands below the base path.
std::string JoinBase(const HelmState& st, std::string_view relPath);

/// URLs and absolute paths unchanged; anything else joined to the base path.
std::string normalizePath(const HelmState& st, std::string_view path);

/// True for charts that begin with an optional dot, one character and a slash
/// (./app, ../app, a/app); repository references and absolute paths are not local.
bool isLocalChart(std::string_view chart);

/// A local chart joined to `basePath` and cleaned; any other chart unchanged.
std::string normalizeChart(std::string_view basePath, std::string_view chart);

/// True when the path's information can be read on the state's file system
/// (links followed).
bool pathExists(const HelmState& st, const std::string& path);

/// The first path, in byte order, of a non-directory entry below `topLevelDir`
/// (itself included, links not followed) whose name matches "Chart.yaml",
/// on the state's file system; the error "No Chart.yaml found" when there is none.
errors::Result<std::string> findChartDirectory(const HelmState& st, const std::string& topLevelDir);

}  // namespace state
