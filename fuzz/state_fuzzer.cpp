// State decoding: any rendered text decodes, strictly and leniently, or fails
// with an error. No file can be read (values and secrets files fail). A
// decoded state is then put through selector filtering, release cloning and
// argument merging, which must accept whatever decoding produced.
#include "args/args.h"
#include "helmexec/logger.h"
#include "host/files/memory_file_system.h"
#include "input.h"
#include "load/create.h"
#include "model/decode.h"
#include "selection/release_filters.h"

namespace {

state::DecodeOptions makeOptions(bool strict) {
  state::DecodeOptions c;
  c.logger = std::make_shared<helmexec::Logger>(-1, helmexec::Level::Fatal);
  // An empty file system working in /work: every file read fails as a
  // missing file does.
  auto files = std::make_shared<host::MemoryFileSystem>();
  files->addDir("/work");
  (void)files->chdir("/work");
  c.files = files;
  c.Strict = strict;
  return c;
}

void useState(model::HelmState& st) {
  for (const auto& r : st.Releases) (void)model::Clone(r);
  (void)args::GetArgs("--wait --set a=1", st);
  std::vector<std::string> groups;
  for (const auto& r : st.Releases)
    if (!r.Name.empty()) groups.push_back("name=" + r.Name);
  if (!groups.empty()) (void)state::FilterReleases(st, groups);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const state::DecodeOptions strict = makeOptions(true), lenient = makeOptions(false);
  std::string_view text = fuzz::asText(data, size);
  auto s = state::CreateFromYaml(strict, text, "quaydeck.yaml", "default");
  auto l = state::CreateFromYaml(lenient, text, "dir/quaydeck.yaml", "default");
  if (s && !l) fuzz::violated("lenient decoding fails where strict decoding succeeds");
  if (s) useState(*s);
  if (l) useState(*l);
  return 0;
}
