/*
 * Builds the library's failure values from an errno: the text joins operation, path and the
 * system's wording, and the kind payload tells ENOENT apart from other codes.
 */
#include "fs/error.h"

#include <cerrno>
#include <cstring>

namespace fs {

std::string errnoText(int err) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not be buf.
  std::string text = ::strerror_r(err, buf, sizeof buf);
  // A text opening with two capitals, such as an acronym, keeps its case.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

errors::Error pathError(const std::string& op, const std::string& path, int err) {
  std::string msg = op + " " + path + ": " + errnoText(err);
  if (err == ENOENT) return errors::WithKind<NotFound>(std::move(msg), op, path);
  return errors::WithKind<PathError>(std::move(msg), op, path, err);
}

errors::Error syscallError(const std::string& name, int err) {
  std::string msg = name + ": " + errnoText(err);
  if (err == ENOENT) return errors::WithKind<NotFound>(std::move(msg), name, "");
  return errors::WithKind<PathError>(std::move(msg), name, "", err);
}

// Looks at the kind, never the text: an error rewrapped with Errorf has lost its kind and gives
// false.
bool isNotExist(const errors::Error& err) { return errors::errorAs<NotFound>(err) != nullptr; }

}  // namespace fs
