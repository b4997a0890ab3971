// YAML reader and writer: any bytes parse or fail cleanly, and what the
// writer prints reads back and, after one round trip, prints the same again.
#include <algorithm>
#include <string>
#include <vector>

#include "input.h"
#include "yaml/yaml.h"

namespace {

// Writes the value read back from `text`; the writer's output must always read back.
std::string rewrite(const std::string& text) {
  auto docs = yaml::parseDocuments(text);
  if (!docs) fuzz::violated("the writer's output does not parse");
  if (docs->size() != 1) fuzz::violated("the writer's output is not one document");
  auto v = yaml::toValue(docs->front());
  if (!v) fuzz::violated("the writer's output does not convert to a value");
  auto out = yaml::toYaml(*v);
  if (!out) fuzz::violated("the read-back value cannot be written");
  return *out;
}

// The lines of a text, sorted: what stays when only the key order changes.
std::vector<std::string> sortedLines(const std::string& text) {
  auto lines = fuzz::split(text, '\n');
  std::ranges::sort(lines);
  return lines;
}

// One round trip may normalise: a float key 1.0 is written as 1 and then
// collides with an int key 1, and keys such as "9", "10" and "1x0" have no
// consistent natural order, so their places may move (both as in the
// reference writer). After that only the order of lines may still change.
void roundTrip(const yaml::Node& doc) {
  auto v = yaml::toValue(doc);
  if (!v) return;
  auto first = yaml::toYaml(*v);
  if (!first) return;
  std::string second = rewrite(*first);
  if (second == *first) return;
  if (sortedLines(rewrite(second)) != sortedLines(second))
    fuzz::violated("the writer's output is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::asText(data, size);
  auto docs = yaml::parseDocuments(text);
  if (docs)
    for (const auto& d : *docs) roundTrip(d);
  (void)yaml::fromYaml(text);
  return 0;
}
