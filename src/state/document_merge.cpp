/*
 * Folds a later document into the state gathered so far, moving its contents out. Documents must
 * be merged in file order, because the earlier one wins for single values and named entries, while
 * lists keep that order.
 */
#include "state/document_merge.h"

#include <iterator>

namespace state {

namespace {

// A value equal to T{} counts as unset: for a plain integer, an earlier 0 is replaced by a later
// 5, but an earlier 3 stays.
template <class T>
void fillEmpty(T& into, T&& from) {
  if (into == T{}) into = std::move(from);
}

template <class T>
void append(std::vector<T>& into, std::vector<T>&& from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// For a name already present, try_emplace changes nothing; the two entries are not combined.
template <class V>
void addNew(std::map<std::string, V>& into, std::map<std::string, V>&& from) {
  for (auto& [name, v] : from) into.try_emplace(name, std::move(v));
}

void mergeHelmSpec(HelmSpec& into, HelmSpec&& from) {
  fillEmpty(into.KubeContext, std::move(from.KubeContext));
  fillEmpty(into.TillerNamespace, std::move(from.TillerNamespace));
  // Arguments add up instead of replacing each other: "a" followed by "b" gives both, in that
  // order.
  append(into.Args, std::move(from.Args));
  fillEmpty(into.Verify, std::move(from.Verify));
  fillEmpty(into.Devel, std::move(from.Devel));
  fillEmpty(into.Wait, std::move(from.Wait));
  fillEmpty(into.Timeout, std::move(from.Timeout));
  fillEmpty(into.RecreatePods, std::move(from.RecreatePods));
  fillEmpty(into.Force, std::move(from.Force));
  fillEmpty(into.CreateNamespace, std::move(from.CreateNamespace));
}

}  // namespace

errors::Status mergeDocument(HelmState& into, HelmState&& doc) {
  // FilePath and basePath belong to the file, not to a document: never taken.
  addNew(into.Environments, std::move(doc.Environments));
  mergeHelmSpec(into.HelmDefaults, std::move(doc.HelmDefaults));
  append(into.Quaydecks, std::move(doc.Quaydecks));
  fillEmpty(into.DeprecatedContext, std::move(doc.DeprecatedContext));
  append(into.DeprecatedReleases, std::move(doc.DeprecatedReleases));
  fillEmpty(into.Namespace, std::move(doc.Namespace));
  append(into.Repositories, std::move(doc.Repositories));
  append(into.Releases, std::move(doc.Releases));
  addNew(into.Templates, std::move(doc.Templates));
  return {};
}

}  // namespace state
