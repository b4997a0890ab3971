// The schema of every record of a state file.
#pragma once

#include "model/records.h"
#include "model/schema.h"

namespace model {

const Schema<HelmState>& schemaOf(const HelmState*);
const Schema<HelmSpec>& schemaOf(const HelmSpec*);
const Schema<RepositorySpec>& schemaOf(const RepositorySpec*);
const Schema<ReleaseSpec>& schemaOf(const ReleaseSpec*);
const Schema<SetValue>& schemaOf(const SetValue*);
const Schema<Hook>& schemaOf(const Hook*);
const Schema<EnvironmentSpec>& schemaOf(const EnvironmentSpec*);
const Schema<TemplateSpec>& schemaOf(const TemplateSpec*);

/// The schema of record R.
template <class R>
const Schema<R>& schema() {
  return schemaOf(static_cast<const R*>(nullptr));
}

}  // namespace model
