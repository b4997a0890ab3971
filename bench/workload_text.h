// Inputs shared by the micro benchmarks: a state-file-like template and the
// environment values it ranges over, generated like bench/workloads.py's.
#pragma once

#include <string>

#include "gotmpl/func.h"
#include "value/value.h"

namespace bench {

/// The template of bench/workloads.py's engine batch.
extern const char* const kStateTemplate;

/// Environment values with `services` services (a map of maps), as YAML text.
std::string environmentYaml(int services);

/// The data a state file sees: {"Environment": {"Name": ..., "Values": values}}.
value::Value environmentData(int services);

/// The tool's own functions (toYaml, get ...), searched before the library as
/// state files see them.
const gotmpl::FuncMap& toolFuncs();

/// A state file of `releases` plain release entries.
std::string stateFileYaml(int releases);

}  // namespace bench
