// Test support: a state in a fresh directory, with TMPDIR pointing at a second,
// empty one, so that whatever an operation leaves behind there shows. Both are
// removed, and TMPDIR restored, after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fs/file.h"
#include "fs/temp.h"
#include "state/recording_helm.h"
#include "state/types.h"

namespace state::testing {

class StateDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = *fs::makeTempDir("/tmp", "qd-base");
    tmp = *fs::makeTempDir("/tmp", "qd-tmp");
    if (const char* old = std::getenv("TMPDIR")) oldTmp = old;
    ::setenv("TMPDIR", tmp.c_str(), 1);
    st.basePath = base;
    st.logger = log.logger;
    st.readFile = fs::readFile;
  }
  void TearDown() override {
    if (oldTmp)
      ::setenv("TMPDIR", oldTmp->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    (void)fs::removeAll(base);
    (void)fs::removeAll(tmp);
  }

  std::string base, tmp;
  std::optional<std::string> oldTmp;
  CapturedLog log;
  HelmState st;
};

}  // namespace state::testing
