// Entering the directory of each state file, and leaving it again.
#include <fmt/format.h>

#include "app/app.h"
#include "fs/path.h"

namespace app {

// Runs do_ with dir as the working directory and then restores the previous one; "." needs no
// change and skips both steps.
errors::Status App::within(const std::string& dir, const std::function<errors::Status()>& do_) {
  if (dir == ".") return do_();
  const helmexec::LoggerPtr& log = host.logger;
  // Must be read before chdir, or there would be no way back.
  auto prev = host.files->getwd();
  if (!prev)
    return errors::fail(
        fmt::format("failed getting current working direcotyr: {}", prev.error().message()));
  auto absDir = host.files->abs(dir);
  if (!absDir) return errors::fail(absDir.error());
  if (log) log->debugf("changing working directory to \"{}\"", *absDir);
  if (auto st = host.files->chdir(*absDir); !st)
    return errors::fail(fmt::format("failed changing working directory to \"{}\": {}", *absDir,
                                    st.error().message()));
  // The result is held rather than returned, so that the directory is restored after a failure
  // too.
  errors::Status appErr = do_();
  if (log) log->debugf("changing working directory back to \"{}\"", *prev);
  if (auto st = host.files->chdir(*prev); !st) {
    // Only one error can be returned and the failed return to the directory takes that place, so
    // the error from do_ goes to the log.
    if (!appErr && log) log->warn(appErr.error().message());
    return errors::fail(fmt::format("failed chaging working directory back to \"{}\": {}", *prev,
                                    st.error().message()));
  }
  return appErr;
}

errors::Status App::visitStateFiles(const std::string& fileOrDir,
                                    const std::function<errors::Status(const std::string&)>& do_) {
  auto files = findDesiredStateFiles(fileOrDir);
  if (!files) return errors::fail(files.error());
  for (const auto& path : *files) {
    std::string dir = path, file = path;
    if (!host.files->dirExists(path)) {
      // "envs/a.yaml" is visited as "a.yaml" from within "envs".
      dir = fs::dir(path);
      file = fs::base(path);
    }
    if (host.logger) host.logger->debugf("processing file \"{}\" in directory \"{}\"", file, dir);
    // The first failure ends the walk, and later files are not visited.
    if (auto st = within(dir, [&] { return do_(file); }); !st) return st;
  }
  return {};
}

}  // namespace app
