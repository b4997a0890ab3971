// The deep copy of a release: written as YAML and read back, so the copy
// shares nothing with the original and its inline values take exactly the
// shapes a freshly read state file gives them.
#include <fmt/format.h>

#include "state/decode.h"
#include "state/release_templates.h"
#include "yaml/decode.h"
#include "yaml/yaml.h"

namespace state {

errors::Result<ReleaseSpec> Clone(const ReleaseSpec& r) {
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
