/*
 * Points an App's file hooks at the real disk by wrapping each `fs` function in a lambda that
 * captures nothing, so no hook depends on another object's lifetime.
 */
#include "app/app.h"
#include "fs/file.h"
#include "fs/glob.h"
#include "fs/path.h"

namespace app {

void useRealFileSystem(App& a) {
  a.readFile = [](const std::string& p) { return fs::readFile(p); };
  a.glob = [](const std::string& p) { return fs::glob(p); };
  a.abs = [](const std::string& p) { return fs::abs(p); };
  a.fileExistsAt = [](const std::string& p) { return fs::fileExists(p); };
  a.directoryExistsAt = [](const std::string& p) { return fs::dirExists(p); };
  a.getwd = [] { return fs::getwd(); };
  a.chdir = [](const std::string& p) { return fs::chdir(p); };
}

}  // namespace app
