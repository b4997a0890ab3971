/*
 * Builds deterministic inputs for the micro benchmarks: the same count gives the same text on
 * every run. Environment values are written as YAML and then parsed by environmentData, so the
 * reader and executor benchmarks share one data shape. The template and the function table are
 * shared for the whole program.
 */
#include "workload_text.h"

#include <fmt/format.h>

#include "tmpl/context.h"
#include "yaml/yaml.h"

namespace bench {

const char* const kStateTemplate =
#include "state_template.inc"
    ;

// Service 12 gets port 8012, enabled false, tags t5 and g2, and owner team-1. Halving rounds down,
// so with fewer than two services the features key has no entries.
std::string environmentYaml(int services) {
  std::string out = "region: eu-west-1\ndomain: example.test\nreplicas: 3\nservices:\n";
  for (int i = 0; i < services; ++i)
    out += fmt::format(
        "  svc{:03d}:\n    port: {}\n    enabled: {}\n    tags: [t{}, g{}]\n"
        "    owner: team-{}\n",
        i, 8000 + i, i % 3 != 0, i % 7, i % 5, i % 11);
  out += "features:\n";
  for (int i = 0; i < services / 2; ++i) out += fmt::format("  - feature-{}\n", i);
  return out;
}

value::Value environmentData(int services) {
  // Text that fails to parse leaves an empty map as Values.
  auto values = yaml::fromYaml(environmentYaml(services));
  value::Map env{{"Name", value::Value::String("default")},
                 {"Values", values ? *values : value::Value::NewMap()}};
  value::Map data{{"Environment", value::Value::FromMap(std::move(env))}};
  return value::Value::FromMap(std::move(data));
}

const gotmpl::FuncMap& toolFuncs() {
  // Built on the first call and kept, so templates can hold its address.
  static const gotmpl::FuncMap tools = tmpl::Context{}.createFuncMap();
  return tools;
}

std::string stateFileYaml(int releases) {
  std::string out = "releases:\n";
  for (int i = 0; i < releases; ++i)
    out += fmt::format(
        "  - name: rel{:04d}\n    namespace: team-ns{}\n    chart: stable/app{}\n"
        "    labels:\n      tier: {}\n    values:\n      - values/rel{:04d}.yaml\n"
        "      - replicas: 2\n        index: {}\n        image: {{tag: \"1.0\", pull: Always}}\n",
        i, i % 20, i % 50, i % 2 ? "frontend" : "backend", i, i);
  return out;
}

}  // namespace bench
