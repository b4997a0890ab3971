/*
 * Runs one script of file operations twice, on a real temporary directory and on a
 * MemoryFileSystem, and compares the two lists of result lines. The real run comes first because
 * its lines are the expected ones. It also changes the working directory of the test process,
 * which has to be restored afterwards. A second test covers what the real system cannot show on
 * demand: failures injected per operation.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs/file.h"
#include "fs/path.h"
#include "fs/temp.h"
#include "host/files/memory_file_system.h"

namespace host {
namespace {

// One script of operations, its results written down with the root taken out,
// run against the real file system and the memory one: the two must agree.
// How a test makes directories and symbolic links (target, link) on f.
struct Maker {
  // Creates one directory level in the real run, so a parent has to be asked for before its
  // children.
  std::function<void(const std::string&)> mkdir;
  std::function<void(const std::string&, const std::string&)> link;
};

// Expects root to exist and to be empty, and leaves the working directory of f at root/d, which
// the caller must leave before deleting the tree.
std::vector<std::string> transcript(FileSystem& f, const std::string& root, const Maker& make) {
  std::vector<std::string> out;
  auto note = [&](std::string line) {
    // Replaces each occurrence, so "/work/root/d" is noted as "ROOT/d". The loop ends because
    // "ROOT" has no slash and so cannot contain an absolute root again.
    for (size_t at; (at = line.find(root)) != std::string::npos;)
      line.replace(at, root.size(), "ROOT");
    out.push_back(std::move(line));
  };
  auto status = [](const errors::Status& s) { return s ? std::string("ok") : s.error().message(); };
  auto at = [&](std::string_view rel) { return fs::join({root, std::string(rel)}); };

  for (const char* dir : {"d", "d/e", "[x]"}) make.mkdir(at(dir));
  for (const char* name : {"a.yaml", "b.yaml", "notes.txt", "d/c.yaml", "d/e/f.yaml", "[x]/g.yaml"})
    (void)f.writeFile(at(name), name, 0644);
  // The error text is part of the comparison, so the memory version must name the same operation,
  // path and cause.
  note("write into missing dir: " + status(f.writeFile(at("nodir/x"), "", 0644)));
  // Links: to a file, to a directory (relative), to nothing.
  make.link(at("a.yaml"), at("to-a"));
  // A relative target counts from the directory of the link, so this one leads to root/d.
  make.link("d", at("to-d"));
  // The target is never created: the link has an entry, yet stat and both existence tests must
  // treat it as missing.
  make.link(at("none"), at("dangling"));
  for (const char* rel : {"to-a", "to-d", "dangling"}) {
    auto s = f.stat(at(rel));
    // The size of a directory differs between real file systems, so it is noted as 0.
    note(fmt::format(
        "link {}: {} file={} dir={}", rel,
        s ? fmt::format("dir={} size={}", s->isDir, s->isDir ? 0 : s->size) : s.error().message(),
        f.fileExists(at(rel)), f.dirExists(at(rel))));
  }
  note("read to-a: " + f.readFile(at("to-a")).value_or("?"));
  note("read to-d/c.yaml: " + f.readFile(at("to-d/c.yaml")).value_or("?"));
  for (const char* rel : {"a.yaml", "missing.yaml", "d"}) {
    auto r = f.readFile(at(rel));
    note(fmt::format("read {}: {}", rel, r ? *r : r.error().message()));
  }
  for (const char* rel : {"d", "a.yaml", "missing"}) {
    auto s = f.stat(at(rel));
    note(fmt::format(
        "stat {}: {}", rel,
        s ? fmt::format("dir={} size={}", s->isDir, s->isDir ? 0 : s->size) : s.error().message()));
    note(
        fmt::format("exists {}: file={} dir={}", rel, f.fileExists(at(rel)), f.dirExists(at(rel))));
  }
  // The cases cover several levels, a literal name, no match, an unclosed bracket whose outcome is
  // noted as text, and an escaped bracket that names the directory "[x]" itself.
  for (const char* pattern :
       {"*.yaml", "*/*.yaml", "d/*", "a.yaml", "none.yaml", "none/*.yaml", "[", "\\[x]/*"}) {
    auto g = f.glob(at(pattern));
    note(fmt::format("glob {}: {}", pattern,
                     g ? fmt::format("{}", fmt::join(*g, " ")) : g.error().message()));
  }
  note("chdir missing: " + status(f.chdir(at("missing"))));
  note("chdir file: " + status(f.chdir(at("a.yaml"))));
  // From here on relative paths start at root/d: "e/../x" becomes ROOT/d/x and "c.yaml" reads the
  // file written as d/c.yaml.
  note("chdir d: " + status(f.chdir(at("d"))));
  note("getwd: " + f.getwd().value_or("?"));
  note("abs e/../x: " + f.abs("e/../x").value_or("?"));
  note("read relative: " + f.readFile("c.yaml").value_or("?"));
  // d/e still holds f.yaml, so a plain remove has to refuse it; removeAll then takes both, and the
  // walk below no longer meets them.
  note("remove full dir: " + status(f.remove(at("d/e"))));
  note("remove missing: " + status(f.remove(at("missing"))));
  note("removeAll d/e: " + status(f.removeAll(at("d/e"))));
  note("removeAll missing: " + status(f.removeAll(at("missing"))));
  std::vector<std::string> walked;
  auto w =
      f.walk(root, [&](const std::string& p, bool isDir, const errors::Error*) -> errors::Status {
        walked.push_back(p + (isDir ? "/" : ""));
        // The directory is already recorded at this point, so "[x]/" shows up in the list but its
        // g.yaml does not.
        if (fs::base(p) == "[x]") return errors::fail(fs::skipDir());
        return {};
      });
  note(fmt::format("walk {}: {}", status(w), fmt::join(walked, " ")));
  auto wm = f.walk(at("missing"),
                   [&](const std::string&, bool, const errors::Error* err) -> errors::Status {
                     // Handing the error back makes it the result of the walk; returning success
                     // would hide the missing root.
                     return err ? errors::fail(*err) : errors::Status{};
                   });
  note("walk missing: " + status(wm));
  auto t = f.writeTemp("values", "v: 1\n");
  // Without a path there is nothing to stat, so a stand-by error takes its place and the mode is
  // noted as 0.
  auto ts = t ? f.stat(*t) : errors::Result<fs::FileInfo>(errors::fail("no temp"));
  note(fmt::format("temp: {} mode={:o}", t ? f.readFile(*t).value_or("?") : t.error().message(),
                   ts ? ts->mode & 0777 : 0));
  auto td = f.makeTempDir("charts");
  auto tds = td ? f.stat(*td) : errors::Result<fs::FileInfo>(errors::fail("no temp"));
  note(fmt::format("temp dir: dir={} mode={:o}", tds && tds->isDir, tds ? tds->mode & 0777 : 0));
  // Both temporaries lie outside root, so the caller's clean-up of root would leave them behind.
  if (t) (void)f.remove(*t);
  if (td) (void)f.removeAll(*td);
  return out;
}

TEST(MemoryFileSystem, BehavesAsTheRealOne) {
  std::string start = *fs::getwd();
  std::string real = *fs::makeTempDir("", "qd-host");
  std::vector<std::string> want;
  {
    RealFileSystem f;
    want = transcript(f, real,
                      {[](const std::string& d) { ::mkdir(d.c_str(), 0755); },
                       [](const std::string& target, const std::string& link) {
                         // ASSERT_EQ returns from this lambda only, so the script goes on after a
                         // failed link.
                         ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
                       }});
  }
  // The script ended inside the tree, so the process goes back to its first directory before that
  // tree is deleted.
  ASSERT_TRUE(fs::chdir(start));
  ASSERT_TRUE(fs::removeAll(real));

  MemoryFileSystem mem;
  mem.addDir("/work/root");
  EXPECT_EQ(transcript(mem, "/work/root",
                       {[&](const std::string& d) { mem.addDir(d); },
                        [&](const std::string& target, const std::string& link) {
                          // addLink takes the link first and the target second, the reverse of
                          // Maker and symlink.
                          mem.addLink(link, target);
                        }}),
            want);
}

TEST(MemoryFileSystem, InjectedFailures) {
  MemoryFileSystem f;
  f.addFile("/s/a.yaml", "x");
  f.failOn("readFile", "/s/a.yaml", errors::New("read: boom"));
  // An empty path makes the failure hold for getwd whatever path it is looked up with.
  f.failOn("getwd", "", errors::New("getcwd: gone"));
  EXPECT_EQ(f.readFile("/s/a.yaml").error().message(), "read: boom");
  EXPECT_EQ(f.getwd().error().message(), "getcwd: gone");
  EXPECT_EQ(f.abs("rel").error().message(),
            "getcwd: gone");  // a relative path needs the working directory
  // An absolute path is only cleaned, so the injected getwd failure does not reach it.
  EXPECT_EQ(*f.abs("/s/../t"), "/t");
  EXPECT_EQ(f.filesBelow("/s"), std::vector<std::string>{"/s/a.yaml"});
}

}  // namespace
}  // namespace host
