// Decrypting a secrets file with Helm's secrets plug-in.
#pragma once

#include <string>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "host/files/file_system.h"

namespace helmexec {

/// Decrypts `file` for `release` ("" for none) and returns the path of a fresh
/// 0600 temporary file of `files` holding the clear text; the plug-in's copy
/// beside the input is gone on every path.
errors::Result<std::string> decryptSecret(Helm& helm, host::FileSystem& files,
                                          const std::string& release, const std::string& file);

}  // namespace helmexec
