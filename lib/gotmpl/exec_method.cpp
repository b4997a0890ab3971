// Calls of methods on records: argument counting and conversion as for
// functions, plus parameters of one exact Go type (a record, a byte slice).
#include <fmt/format.h>

#include "gotmpl/exec.h"
#include "value/format.h"

namespace gotmpl {

value::Value Exec::checkTyped(value::Value v, std::string_view type) {
  if (!v.isNil() && v.typeName() != type)
    errorf(fmt::format("wrong type for value; expected {}; got {}", type, v.typeName()));
  return v;
}

value::Value Exec::evalTypedArg(const Val& dot, std::string_view type, const Node* n) {
  at(n);
  switch (n->type) {
    case NodeType::String:
    case NodeType::Number:
    case NodeType::Bool:
      errorf(fmt::format("can't handle {} for arg of type {}", n->str(), type));
    default:
      return checkTyped(evalArg(dot, Param::Any, n), type);
  }
}

Val Exec::callMethod(const Val& dot, std::string_view name, const Method& m,
                     const value::Value& self, std::span<Node* const> args, const Val* final,
                     const Node* node) {
  if (!args.empty()) args = args.subspan(1);  // the method's own name
  size_t numIn = args.size() + (final ? 1 : 0);
  if (numIn != m.params.size())
    errorf(
        fmt::format("wrong number of args for {}: want {} got {}", name, m.params.size(), numIn));
  std::vector<value::Value> argv;
  argv.reserve(numIn);
  for (size_t i = 0; i < args.size(); ++i) {
    const MethodParam& p = m.params[i];
    argv.push_back(p.type.empty() ? evalArg(dot, p.param, args[i])
                                  : evalTypedArg(dot, p.type, args[i]));
  }
  if (final) {
    const MethodParam& p = m.params.back();
    argv.push_back(p.type.empty() ? validateType(*final, p.param)
                                  : checkTyped(final->unboxed().v, p.type));
  }
  auto r = m.call(self, argv);
  if (!r) callFailed(name, r.error().message(), node);
  // Go's error result is an interface with methods, which pipelines keep as
  // it is: nil prints as <nil>, not as no value.
  if (m.errorResult) return Val::of(std::move(*r));
  return Val::result(std::move(*r));
}

}  // namespace gotmpl
