/*
 * Passes each operation on to the fs library and hands its result back unchanged, apart from
 * writeTemp, which puts creating, writing and closing together and cleans up after a failure. The
 * class has no fields, so one shared instance serves the whole process; the working directory it
 * changes belongs to the process too.
 */
#include "fs/glob.h"
#include "fs/path.h"
#include "fs/private_file.h"
#include "fs/temp.h"
#include "host/files/file_system.h"

namespace host {

errors::Result<std::string> RealFileSystem::readFile(const std::string& path) {
  return fs::readFile(path);
}

errors::Status RealFileSystem::writeFile(const std::string& path, std::string_view data,
                                         mode_t perm) {
  return fs::writeFile(path, data, perm);
}

errors::Result<fs::FileInfo> RealFileSystem::stat(const std::string& path) {
  return fs::stat(path);
}
bool RealFileSystem::fileExists(const std::string& path) { return fs::fileExists(path); }
bool RealFileSystem::dirExists(const std::string& path) { return fs::dirExists(path); }

errors::Result<std::vector<std::string>> RealFileSystem::glob(const std::string& pattern) {
  return fs::glob(pattern);
}

errors::Result<std::string> RealFileSystem::abs(const std::string& path) { return fs::abs(path); }
errors::Result<std::string> RealFileSystem::getwd() { return fs::getwd(); }
errors::Status RealFileSystem::chdir(const std::string& dir) { return fs::chdir(dir); }
errors::Status RealFileSystem::remove(const std::string& path) { return fs::remove(path); }
errors::Status RealFileSystem::removeAll(const std::string& path) { return fs::removeAll(path); }

errors::Result<std::string> RealFileSystem::writePrivate(std::string_view name,
                                                         std::string_view data) {
  return fs::makePrivateFile(name, data);
}

// Answers for paths that makePrivateFile handed out through writePrivate; the record of them is
// kept in fs, not here.
bool RealFileSystem::isPrivate(const std::string& path) { return fs::isPrivateFile(path); }

errors::Result<std::string> RealFileSystem::writeTemp(std::string_view prefix,
                                                      std::string_view data) {
  auto tf = fs::createTemp("", prefix);
  // Nothing has been created yet, so the error goes out as it is, without the "failed to write"
  // text.
  if (!tf) return errors::fail(tf.error());
  auto wrote = tf->write(data);
  // Closing can report a write error that came late, so it counts as part of the write; it is
  // skipped when the write has already failed.
  if (wrote) wrote = tf->close();
  // The incomplete file is removed, and the result of that removal is ignored so that the caller
  // sees the error that caused it.
  if (!wrote) {
    (void)fs::remove(tf->path());
    return errors::fail(errors::Errorf("failed to write {}: {}", tf->path(), wrote.error()));
  }
  return tf->path();
}

errors::Result<std::string> RealFileSystem::makeTempDir(std::string_view prefix) {
  return fs::makeTempDir("", prefix);
}

errors::Status RealFileSystem::walk(const std::string& root, const fs::WalkFn& fn) {
  return fs::walk(root, fn);
}

const std::shared_ptr<FileSystem>& machineFiles() {
  // Built on the first call, and the language makes that happen once even when threads race;
  // callers get a reference and copy the pointer only if they keep it.
  static const std::shared_ptr<FileSystem> files = std::make_shared<RealFileSystem>();
  return files;
}

}  // namespace host
