// Test support: a state in a directory of a file system held in memory, whose
// temporary directory starts empty, so that whatever an operation leaves
// behind there shows. The recording executor decrypts into the same one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/files/memory_file_system.h"
#include "load/recording_helm.h"
#include "load/types.h"

namespace state::testing {

class StateDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files->addDir(base);
    st.basePath = base;
    st.logger = log.logger;
    st.files = files;
  }
  /// The names of the entries left in the temporary directory.
  std::vector<std::string> tmpNames() const { return files->namesIn(tmp); }

  std::shared_ptr<host::MemoryFileSystem> files = std::make_shared<host::MemoryFileSystem>("/tmp");
  std::string base = "/srv/state", tmp = "/tmp";
  CapturedLog log;
  HelmState st;
};

}  // namespace state::testing
