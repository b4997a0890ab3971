// libFuzzer harness for the template engine. Not part of the build; run by hand:
//   clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -Ilib -Isrc \
//     lib/gotmpl/fuzz/template_fuzzer.cpp lib/gotmpl/*.cpp (without *_test.cpp) \
//     lib/value/*.cpp (without *_test.cpp) -lfmt -o /tmp/template_fuzzer
//   /tmp/template_fuzzer -max_total_time=300 -max_len=4096 CORPUS_DIR
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gotmpl/template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)gotmpl::fuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
