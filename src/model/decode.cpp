// The operations derived from the schemas: decoding, merge, clone, template view.
#include "model/decode.h"

#include "model/key_hints.h"
#include "model/schemas.h"
#include "yaml/read_back.h"
#include "yaml/yaml.h"

namespace model {

namespace {

// The keys whose values a reader of the environment keeps.
const std::vector<std::string_view> kEnvironmentKeys = {"environments"};

std::expected<std::vector<HelmState>, DocumentError> decode(std::string_view content, bool strict,
                                                            bool environmentOnly) {
  std::vector<HelmState> docs;
  yaml::Reader reader(content);
  for (int index = 1;; ++index) {
    auto node = reader.next();
    if (!node) return std::unexpected(DocumentError{index, node.error()});
    if (!*node) return docs;
    HelmState doc;
    auto st = environmentOnly ? yaml::decodeOnly(**node, doc, kEnvironmentKeys)
                              : yaml::decodeRecord(**node, doc, strict);
    if (!st) return std::unexpected(DocumentError{index, withKeyHints(st.error())});
    docs.push_back(std::move(doc));
  }
}

}  // namespace

std::expected<std::vector<HelmState>, DocumentError> decodeDocuments(std::string_view content,
                                                                     bool strict) {
  return decode(content, strict, false);
}

std::expected<std::vector<HelmState>, DocumentError> decodeEnvironmentDocuments(
    std::string_view content) {
  return decode(content, false, true);
}

void mergeDocument(HelmState& into, HelmState&& doc) {
  schema<HelmState>().merge(into, std::move(doc));
}

errors::Result<ReleaseSpec> Clone(const ReleaseSpec& r) {
  // The plain copy does when every text and value would come back from YAML
  // unchanged; otherwise the copy takes the round trip. The texts (keys
  // included) are looked at in place; the dynamic values are checked by
  // recopy, which copies them.
  auto changes = [](std::string_view s) { return !yaml::textReadsBack(s); };
  if (!yaml::anyTextIn(r, changes)) {
    ReleaseSpec c = r;
    if (schema<ReleaseSpec>().recopy(c)) return c;
  }
  auto fail = [&](const errors::Error& cause) {
    return errors::fail(errors::Errorf("failed cloning release \"{}\": {}", r.Name, cause));
  };
  // Bookkeeping has no key, so the copy starts with none.
  auto text = yaml::toYaml(yaml::encodeRecord(r));
  if (!text) return fail(text.error());
  auto docs = yaml::parseDocuments(*text);
  if (!docs) return fail(docs.error());
  ReleaseSpec c;
  if (!docs->empty())
    if (auto s = yaml::decodeRecord(docs->front(), c, true); !s) return fail(s.error());
  return c;
}

value::Value toValue(const ReleaseSpec& r) { return schema<ReleaseSpec>().view(r); }

}  // namespace model
