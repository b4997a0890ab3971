#include "fs/live_temps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fs/file.h"
#include "fs/temp.h"

namespace {

// Each test works on a record of its own, never on the process's.
class TempFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = *fs::makeTempDir("", "livetemps"); }
  void TearDown() override { (void)fs::removeAll(dir); }

  // A file made the way createTemp makes one: recorded under the record's lock.
  std::string makeFile(fs::TempFiles& record, const std::string& name) {
    auto p = record.track(fs::TempKind::File, [&]() -> errors::Result<std::string> {
      std::string path = dir + "/" + name;
      if (auto st = fs::writeFile(path, "x", 0600); !st) return errors::fail(st.error());
      return path;
    });
    EXPECT_TRUE(p.has_value());
    return p ? *p : "";
  }
  std::string makeTree(fs::TempFiles& record, const std::string& name) {
    auto p = record.track(fs::TempKind::Tree, [&]() -> errors::Result<std::string> {
      std::string path = dir + "/" + name;
      if (::mkdir(path.c_str(), 0700) != 0) return errors::fail("mkdir failed");
      if (auto st = fs::writeFile(path + "/inner", "x", 0600); !st) return errors::fail(st.error());
      return path;
    });
    EXPECT_TRUE(p.has_value());
    return p ? *p : "";
  }
  // What an owner does when done, as Clean does through remove().
  static errors::Errors removeOwned(fs::TempFiles& record, fs::TempOwner owner) {
    errors::Errors errs;
    for (const auto& path : record.owned(owner))
      if (auto st = record.untrack(path, [&] { return fs::removeUntracked(path); }); !st)
        errs.push_back(st.error());
    return errs;
  }
  static std::vector<std::string> messages(const errors::Errors& errs) {
    std::vector<std::string> out;
    for (const auto& e : errs) out.push_back(e.message());
    return out;
  }

  std::string dir;
};

// What a sweep does with each kind of live path, present or gone by then.
TEST_F(TempFilesTest, SweepRemovesEachLivePathByItsKind) {
  const struct {
    const char* name;
    fs::TempKind kind;
    bool goneBefore;  // removed behind the record's back before the sweep
    bool wantError;   // "remove PATH: no such file or directory"
  } cases[] = {
      {"file", fs::TempKind::File, false, false},
      {"gone-file", fs::TempKind::File, true, true},
      {"tree", fs::TempKind::Tree, false, false},
      {"gone-tree", fs::TempKind::Tree, true, false},
      {"expected", fs::TempKind::Expected, false, false},
      {"never-written", fs::TempKind::Expected, true, false},
  };
  for (const auto& c : cases) {
    fs::TempFiles record;
    std::string path;
    if (c.kind == fs::TempKind::File) {
      path = makeFile(record, c.name);
    } else if (c.kind == fs::TempKind::Tree) {
      path = makeTree(record, c.name);
    } else {
      path = dir + "/" + c.name;
      record.expect(path);
      if (!c.goneBefore) {
        ASSERT_TRUE(fs::writeFile(path, "clear text", 0600));
      }
    }
    if (c.goneBefore) (void)fs::removeAllUntracked(path);
    auto errs = messages(record.removeSealed());
    std::vector<std::string> want;
    if (c.wantError) want.push_back("remove " + path + ": no such file or directory");
    EXPECT_EQ(errs, want) << c.name;
    EXPECT_FALSE(fs::pathExists(path)) << c.name;
    // Swept once: a second sweep finds nothing left.
    EXPECT_TRUE(record.removeSealed().empty()) << c.name;
  }
}

TEST_F(TempFilesTest, OwnersRemoveOnlyTheirOwnFilesAndKeepTheirRecords) {
  fs::TempFiles record;
  const fs::TempOwner a = fs::newTempOwner(), b = fs::newTempOwner();
  ASSERT_NE(a, b);
  const std::string a1 = makeFile(record, "a1"), a2 = makeFile(record, "a2");
  const std::string b1 = makeFile(record, "b1");
  record.own(a, a1);
  record.own(b, b1);
  record.own(a, a2);
  EXPECT_EQ(record.owned(a), (std::vector<std::string>{a1, a2}));
  EXPECT_TRUE(record.owned(fs::newTempOwner()).empty());

  EXPECT_TRUE(removeOwned(record, a).empty());
  EXPECT_FALSE(fs::pathExists(a1));
  EXPECT_FALSE(fs::pathExists(a2));
  EXPECT_TRUE(fs::pathExists(b1));
  // The record stays, so a second removal reports each file gone, in order.
  EXPECT_EQ(record.owned(a), (std::vector<std::string>{a1, a2}));
  EXPECT_EQ(messages(removeOwned(record, a)),
            (std::vector<std::string>{"remove " + a1 + ": no such file or directory",
                                      "remove " + a2 + ": no such file or directory"}));

  // A forgotten owner's files stay live: the sweep still takes them, and
  // what an owner removed is not swept again.
  record.forget(b);
  EXPECT_TRUE(record.owned(b).empty());
  EXPECT_TRUE(record.removeSealed().empty());
  EXPECT_FALSE(fs::pathExists(b1));
}

TEST_F(TempFilesTest, AFailedRemovalLeavesThePathLive) {
  fs::TempFiles record;
  const std::string path = makeFile(record, "kept");
  auto failed = record.untrack(path, [] { return errors::Status(errors::fail("busy")); });
  ASSERT_FALSE(failed);
  EXPECT_TRUE(fs::pathExists(path));
  EXPECT_TRUE(record.removeSealed().empty());
  EXPECT_FALSE(fs::pathExists(path));
}

// Workers make, claim and remove their files side by side while another
// thread reads the records, as release workers and a clean-up do.
TEST_F(TempFilesTest, OwnersWorkSideBySide) {
  fs::TempFiles record;
  std::vector<fs::TempOwner> owners(4);
  for (auto& o : owners) o = fs::newTempOwner();
  std::atomic<bool> done{false};
  std::jthread reader([&] {
    while (!done.load())
      for (auto o : owners) (void)record.owned(o);
  });
  {
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < owners.size(); ++w)
      workers.emplace_back([&, w] {
        for (int i = 0; i < 25; ++i)
          record.own(owners[w], makeFile(record, std::to_string(w) + "-" + std::to_string(i)));
        EXPECT_TRUE(removeOwned(record, owners[w]).empty());
      });
  }
  done.store(true);
  for (auto o : owners) EXPECT_EQ(record.owned(o).size(), 25u);
  EXPECT_TRUE(record.removeSealed().empty());
  EXPECT_TRUE(fs::readDirNames(dir)->empty());
}

}  // namespace
