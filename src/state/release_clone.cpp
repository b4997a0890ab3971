// The deep copy of a release: as if written as YAML and read back, so the
// copy shares nothing with the original and its inline values take exactly
// the shapes a freshly read state file gives them.
#include <fmt/format.h>

#include "state/decode.h"
#include "state/release_templates.h"
#include "yaml/decode.h"
#include "yaml/read_back.h"
#include "yaml/yaml.h"

namespace state {

namespace {

// The C++ members copy deeply by themselves; the texts and values they hold
// must also come back from YAML unchanged, or the copy takes the round trip.
std::optional<ReleaseSpec> copyWithoutText(const ReleaseSpec& r) {
  if (!yaml::readsBackAlike(yaml::encodeRecord(r))) return std::nullopt;
  ReleaseSpec c = r;
  for (value::Value& v : c.Values) {
    auto copied = yaml::readBackCopy(v);
    if (!copied) return std::nullopt;
    v = std::move(*copied);
  }
  c.generatedValues = std::make_shared<GeneratedFiles>();
  return c;
}

}  // namespace

errors::Result<ReleaseSpec> Clone(const ReleaseSpec& r) {
  if (auto c = copyWithoutText(r)) return std::move(*c);
  auto fail = [&](const errors::Error& cause) {
    return errors::fail(errors::Errorf("failed cloning release \"{}\": {}", r.Name, cause));
  };
  // generatedValues has no key, so the copy starts with none.
  auto text = yaml::toYaml(yaml::encodeRecord(r));
  if (!text) return fail(text.error());
  auto docs = yaml::parseDocuments(*text);
  if (!docs) return fail(docs.error());
  ReleaseSpec c;
  if (!docs->empty())
    if (auto s = yaml::decodeRecord(docs->front(), c, true); !s) return fail(s.error());
  return c;
}

}  // namespace state
