// The executor's internals: values as the engine sees them and the state of one run.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gotmpl/node.h"
#include "gotmpl/template_impl.h"
#include "value/value.h"

namespace gotmpl {

/// A value in flight. `invalid` is the engine's "no value" (a missing key, no
/// data); `boxed` marks a value whose static type is interface {} (an element
/// of an interface list or map): its nil is a nil interface, and messages name
/// its type as "interface {}". Pipelines unbox their results.
struct Val {
  value::Value v;
  bool invalid = true;
  bool boxed = false;

  static Val none() { return {}; }
  static Val of(value::Value x) { return {std::move(x), false, false}; }
  static Val boxedOf(value::Value x) { return {std::move(x), false, true}; }
  /// A function's result: nil means no value.
  static Val result(value::Value x) {
    bool nil = x.isNil();
    return {std::move(x), nil, false};
  }
  /// An element of a container whose element type is `elem`.
  static Val element(value::Value x, value::GoType elem) {
    return elem == value::GoType::Interface ? boxedOf(std::move(x)) : of(std::move(x));
  }
  /// Go's indirectInterface: a boxed value's content; a nil interface is no value.
  Val unboxed() const {
    if (!boxed) return *this;
    if (v.isNil()) return none();
    return of(v);
  }
  /// The type name messages show.
  std::string typeName() const { return boxed ? "interface {}" : v.typeName(); }
};

/// How a parameter receives its argument: converted to a Param, or as the raw
/// value (the built-ins see missing values and interface boxes).
struct ArgType {
  bool raw = false;
  Param param = Param::Any;
};

struct ExecError {
  std::string msg;
};

/// Thrown when nested template calls reach the depth limit. It passes through
/// the calls that led there unwrapped: wrapping at each of 100,000 levels
/// would build messages of quadratic size.
struct DepthExceeded {
  std::string msg;
};

/// Thrown on failure, carries the function's own message ("error calling" is added by the caller).
struct CallError {
  std::string msg;
};

enum class Flow : uint8_t { Normal, Break, Continue };

/// Nesting of template calls ({{template}}, include, tpl) beyond which a run fails.
inline constexpr int kMaxExecDepth = 100000;

/// A named template found in a set or in the sets it was parsed beside.
struct FoundTemplate {
  const Template::Impl* impl = nullptr;
  std::string_view name;
  const ListNode* tree = nullptr;
};

class Exec final : public CallContext {
 public:
  Exec(const Template::Impl& t, std::string& out, int depth = 0)
      : t_(t), out_(out), tmplName_(t.name), depth_(depth) {}

  void run(const value::Value* data);

  errors::Result<std::string> executeTemplate(std::string_view name,
                                              const value::Value& data) override;
  errors::Result<std::string> executeText(std::string_view text, const value::Value& data) override;

 private:
  friend struct BuiltinCaller;

  [[noreturn]] void errorf(std::string msg) const;
  /// `msg` prefixed with the template, position and action being executed.
  std::string located(std::string msg) const;
  void at(const Node* n) { node_ = n; }

  Flow walk(const Val& dot, const Node* n);
  Flow walkList(const Val& dot, const ListNode* l);
  Flow walkIfOrWith(const Val& dot, const BranchNode* b);
  Flow walkRange(const Val& dot, const BranchNode* r);
  void walkTemplate(const Val& dot, const TemplateNode* t);
  FoundTemplate findTemplate(std::string_view name) const;
  /// Runs a template found in the set with "." and "$" set to `dot`.
  void runFound(const FoundTemplate& f, const Val& dot);
  /// Runs `f` in an executor of its own set, writing to `out`, one level deeper.
  errors::Result<std::string> runNested(const FoundTemplate& f, const value::Value& data);
  void printValue(const Val& v);
  /// Fails once the output passes value::kMaxTextSize.
  void checkOutputSize() const;
  /// Fails the call of `name` when its result passes the size limits.
  void checkResultSize(std::string_view name, const value::Value& v, const Node* cmd);
  /// Fails with "error calling NAME: MSG" at `cmd`.
  [[noreturn]] void callFailed(std::string_view name, std::string_view msg, const Node* cmd);

  Val evalPipeline(const Val& dot, const PipeNode* pipe);
  Val evalCommand(const Val& dot, const CommandNode* cmd, const Val* final);
  Val evalFieldNode(const Val& dot, const FieldNode* f, std::span<Node* const> args,
                    const Val* final);
  Val evalChainNode(const Val& dot, const ChainNode* c, std::span<Node* const> args,
                    const Val* final);
  Val evalVariableNode(const Val& dot, const VariableNode* v, std::span<Node* const> args,
                       const Val* final);
  Val evalFieldChain(const Val& dot, Val receiver, const Node* n,
                     std::span<const std::string_view> ident, std::span<Node* const> args,
                     const Val* final);
  Val evalField(const Val& dot, std::string_view name, std::span<Node* const> args,
                const Val* final, const Val& receiver, const Node* node);
  /// Calls the method `m` of `self` with the arguments after args[0] (and
  /// `final`); a failure of the call is reported at `node`.
  Val callMethod(const Val& dot, std::string_view name, const Method& m, const value::Value& self,
                 std::span<Node* const> args, const Val* final, const Node* node);
  /// An argument that must be a value of the Go type `type`, or nil.
  value::Value evalTypedArg(const Val& dot, std::string_view type, const Node* n);
  value::Value checkTyped(value::Value v, std::string_view type);
  Val evalFunction(const Val& dot, const IdentifierNode* id, const Node* cmd,
                   std::span<Node* const> args, const Val* final);
  Val evalCall(const Val& dot, const IdentifierNode* id, const Node* cmd,
               std::span<Node* const> args, const Val* final);
  Val evalAndOr(const Val& dot, bool isOr, std::span<Node* const> args, const Val* final);
  Val evalNode(const Val& dot, const Node* n);
  value::Value evalArg(const Val& dot, Param typ, const Node* n);
  Val evalRawArg(const Val& dot, const Node* n);
  Val evalEmptyInterface(const Val& dot, const Node* n);
  value::Value validateType(const Val& v, Param typ);
  Val idealConstant(const NumberNode* n);
  void notAFunction(std::span<Node* const> args, const Val* final);

  Val varValue(std::string_view name);
  void setVar(std::string_view name, const Val& v);

  const Template::Impl& t_;
  std::string& out_;
  std::string_view tmplName_;
  const Node* node_ = nullptr;
  std::vector<std::pair<std::string_view, Val>> vars_;
  int depth_ = 0;
};

/// Go's name of a parameter type: "string", "[]interface {}", "map[string]interface {}" ...
std::string_view paramTypeName(Param p);

/// The zero value of an element type (what a missing map entry reads as).
value::Value zeroOf(value::GoType t);

/// Truth of a value for if, with, and, or, not.
bool truth(const Val& v);

/// The built-in `b` over evaluated arguments; throws CallError.
Val callBuiltin(Builtin b, std::span<Val> args);
/// Argument types of a built-in: fixed ones and the variadic tail (if any).
struct BuiltinSig {
  std::vector<ArgType> fixed;
  bool variadic = false;
  ArgType rest;
};
const BuiltinSig& builtinSig(Builtin b);

}  // namespace gotmpl
