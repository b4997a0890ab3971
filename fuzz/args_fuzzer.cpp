// Extra-argument merging: line 1 is the --args text, line 2 the kube context,
// line 3 the tiller namespace, the other lines helmDefaults' args.
#include "args/args.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto lines = fuzz::split(fuzz::asText(data, size), '\n');
  model::HelmState st;
  if (lines.size() > 1) st.HelmDefaults.KubeContext = lines[1];
  if (lines.size() > 2) st.HelmDefaults.TillerNamespace = lines[2];
  if (lines.size() > 3) st.HelmDefaults.Args.assign(lines.begin() + 3, lines.end());
  // The merge only reads the state: a second call yields the same list.
  if (args::GetArgs(lines[0], st) != args::GetArgs(lines[0], st))
    fuzz::violated("two merges of the same input differ");
  return 0;
}
