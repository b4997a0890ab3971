// Decrypting a secrets file with Helm's secrets plug-in.
#pragma once

#include <string>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "host/files/file_system.h"

namespace helmexec {

/// Decrypts `file` for `release` ("" for none) and returns the path by which
/// Helm reads the clear text: a private file of `files` (writePrivate), the
/// run's and never to be removed, the same one each time the run asks for
/// `file`. Helm 2's forms run `secrets dec`; from Helm 3 on the installed
/// plug-in (`plugin list`, once a run) decides: `decrypt` with the clear text
/// on standard output from its 4.0.0 on, `dec` before; no plug-in is an
/// error naming the file. The plug-in's copy beside the input (dec) is gone
/// on every path.
errors::Result<std::string> decryptSecret(Helm& helm, host::FileSystem& files,
                                          const std::string& release, const std::string& file);

}  // namespace helmexec
