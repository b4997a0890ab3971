// Function calls: argument counting, conversion of each argument to its
// parameter type with the engine's messages, and the short-circuit and/or.
#include <fmt/format.h>

#include <memory_resource>

#include "gotmpl/exec.h"
#include "value/format.h"
#include "value/limits.h"

namespace gotmpl {

namespace {

// Parameter types that accept nil. For these, a nil literal or a missing value becomes a
// default-constructed Value; every other type makes evalArg or validateType fail.
bool canBeNil(Param p) {
  return p == Param::Any || p == Param::List || p == Param::StringList || p == Param::Map;
}

// The match is exact and nothing is converted: an int64 is refused for Int, and an int for Int64.
// For lists and maps goType() is the element type, so a []string does not pass as List, nor an
// interface list as StringList.
bool assignable(const value::Value& v, Param p) {
  using value::GoType;
  using value::Kind;
  switch (p) {
    case Param::Any:
      return true;
    case Param::String:
      return v.kind() == Kind::String;
    case Param::Int:
      return v.kind() == Kind::Int && v.goType() == GoType::Int;
    case Param::Int64:
      return v.kind() == Kind::Int && v.goType() == GoType::Int64;
    case Param::Uint32:
      return v.kind() == Kind::Uint && v.goType() == GoType::Uint32;
    case Param::Float64:
      return v.kind() == Kind::Float && v.goType() == GoType::Float64;
    case Param::Bool:
      return v.kind() == Kind::Bool;
    case Param::List:
      return v.kind() == Kind::List && v.goType() == GoType::Interface;
    case Param::StringList:
      return v.kind() == Kind::List && v.goType() == GoType::String;
    case Param::Map:
      return v.kind() == Kind::Map && v.goType() == GoType::Interface;
    case Param::Time:
      return v.kind() == Kind::Time;
  }
  return false;
}

// Hex digits include e, so 0x1E would look like a number with an exponent to idealConstant. A p
// marks a hexadecimal float such as 0x1p4, which is not an integer form and gives false here.
bool isHexInt(std::string_view s) {
  return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
         s.find_first_of("pP") == std::string_view::npos;
}

}  // namespace

std::string_view paramTypeName(Param p) {
  switch (p) {
    case Param::Any:
      return "interface {}";
    case Param::String:
      return "string";
    case Param::Int:
      return "int";
    case Param::Int64:
      return "int64";
    case Param::Uint32:
      return "uint32";
    case Param::Float64:
      return "float64";
    case Param::Bool:
      return "bool";
    case Param::List:
      return "[]interface {}";
    case Param::StringList:
      return "[]string";
    case Param::Map:
      return "map[string]interface {}";
    case Param::Time:
      return "time.Time";
  }
  return "?";
}

// Chooses a type for a constant that has no parameter type to guide it. isFloat alone does not
// make a float, the spelling must also show a point or an exponent: 1e3 becomes a float, while
// 1000 goes on to the integer test.
Val Exec::idealConstant(const NumberNode* n) {
  at(n);
  // A complex constant stays complex even where its imaginary part is zero.
  if (n->isComplex) return Val::of(value::Value::Complex(n->c));
  std::string_view text = n->text;
  // Character constants such as 'e' or '.' contain the very characters searched for below, and
  // must stay integers.
  bool runeInt = !text.empty() && text[0] == '\'';
  if (n->isFloat && !isHexInt(text) && !runeInt &&
      text.find_first_of(".eEpP") != std::string_view::npos)
    return Val::of(value::Value::Float(n->f));
  if (n->isInt) return Val::of(value::Value::Int(n->i));
  // Reached only when the constant has an unsigned form but no signed one, because isInt was
  // tested first.
  if (n->isUint) errorf(fmt::format("{} overflows int", text));
  return Val::none();
}

// The head of a chain: a parenthesised pipeline or a function, taken as it is.
Val Exec::evalNode(const Val& dot, const Node* n) { return evalEmptyInterface(dot, n); }

// Evaluates a node where no particular type is wanted. Fields, variables, chains and functions met
// here get no arguments and no piped value. The result keeps its invalid and boxed flags, so the
// caller decides what a missing value means.
Val Exec::evalEmptyInterface(const Val& dot, const Node* n) {
  at(n);
  std::span<Node* const> none;
  switch (n->type) {
    case NodeType::Bool:
      return Val::of(value::Value::Bool(static_cast<const BoolNode*>(n)->val));
    case NodeType::Dot:
      return dot;
    case NodeType::Field:
      return evalFieldNode(dot, static_cast<const FieldNode*>(n), none, nullptr);
    // The node serves as both function name and command, so a failing call is reported at the
    // identifier itself.
    case NodeType::Identifier:
      return evalFunction(dot, static_cast<const IdentifierNode*>(n), n, none, nullptr);
    case NodeType::Nil:
      errorf("evalEmptyInterface: nil (can't happen)");
    case NodeType::Number:
      return idealConstant(static_cast<const NumberNode*>(n));
    case NodeType::String:
      return Val::of(static_cast<const StringNode*>(n)->val);
    case NodeType::Variable:
      return evalVariableNode(dot, static_cast<const VariableNode*>(n), none, nullptr);
    case NodeType::Pipe:
      return evalPipeline(dot, static_cast<const PipeNode*>(n));
    case NodeType::Chain:
      return evalChainNode(dot, static_cast<const ChainNode*>(n), none, nullptr);
    default:
      errorf(fmt::format("can't handle assignment of {} to empty interface argument", n->str()));
  }
}

// Catches a nil literal first, since evalEmptyInterface treats one as an error. Raw parameters
// thus see it as no value.
Val Exec::evalRawArg(const Val& dot, const Node* n) {
  at(n);
  if (n->type == NodeType::Nil) return Val::none();
  return evalEmptyInterface(dot, n);
}

value::Value Exec::validateType(const Val& v, Param typ) {
  if (v.invalid) {
    if (canBeNil(typ)) return {};
    errorf(fmt::format("invalid value; expected {}", paramTypeName(typ)));
  }
  // A non-nil interface box is looked through; a nil one has no type to offer.
  if (assignable(v.v, typ)) return v.v;
  // A boxed nil is not invalid, so it skips the nil branch above and is refused even for Map, with
  // "interface {}" as its type. A boxed string is named by its content.
  std::string got = v.boxed && !v.v.isNil() ? v.v.typeName() : v.typeName();
  errorf(fmt::format("wrong type for value; expected {}; got {}", paramTypeName(typ), got));
}

// Works in two stages. Nodes whose type is known only after evaluation go through validateType,
// which never converts. Literals are then matched by their syntax and can adapt: a number with
// isFloat set may fill a Float64 parameter even when written 1, whereas a variable holding int 1
// is refused.
value::Value Exec::evalArg(const Val& dot, Param typ, const Node* n) {
  at(n);
  std::span<Node* const> none;
  switch (n->type) {
    case NodeType::Dot:
      return validateType(dot, typ);
    case NodeType::Nil:
      if (canBeNil(typ)) return {};
      errorf(fmt::format("cannot assign nil to {}", paramTypeName(typ)));
    case NodeType::Field:
      return validateType(evalFieldNode(dot, static_cast<const FieldNode*>(n), none, nullptr), typ);
    case NodeType::Variable:
      return validateType(evalVariableNode(dot, static_cast<const VariableNode*>(n), none, nullptr),
                          typ);
    case NodeType::Pipe:
      return validateType(evalPipeline(dot, static_cast<const PipeNode*>(n)), typ);
    case NodeType::Identifier:
      return validateType(
          evalFunction(dot, static_cast<const IdentifierNode*>(n), n, none, nullptr), typ);
    case NodeType::Chain:
      return validateType(evalChainNode(dot, static_cast<const ChainNode*>(n), none, nullptr), typ);
    default:
      break;
  }
  auto* num = n->type == NodeType::Number ? static_cast<const NumberNode*>(n) : nullptr;
  switch (typ) {
    case Param::Bool:
      if (n->type == NodeType::Bool)
        return value::Value::Bool(static_cast<const BoolNode*>(n)->val);
      errorf(fmt::format("expected bool; found {}", n->str()));
    case Param::Float64:
      if (num && num->isFloat) return value::Value::Float(num->f);
      errorf(fmt::format("expected float; found {}", n->str()));
    case Param::Int:
    case Param::Int64:
      if (num && num->isInt)
        return value::Value::Int(num->i,
                                 typ == Param::Int ? value::GoType::Int : value::GoType::Int64);
      errorf(fmt::format("expected integer; found {}", n->str()));
    case Param::Uint32:
      // A constant too wide for the type keeps its low bits, as Go's SetUint does.
      if (num && num->isUint) return value::Value::Uint(uint32_t(num->u), value::GoType::Uint32);
      errorf(fmt::format("expected unsigned integer; found {}", n->str()));
    case Param::Any:
      return evalEmptyInterface(dot, n).v;
    case Param::String:
      if (n->type == NodeType::String) return static_cast<const StringNode*>(n)->val;
      errorf(fmt::format("expected string; found {}", n->str()));
    default:
      errorf(fmt::format("can't handle {} for arg of type {}", n->str(), paramTypeName(typ)));
  }
}

Val Exec::evalFunction(const Val& dot, const IdentifierNode* id, const Node* cmd,
                       std::span<Node* const> args, const Val* final) {
  at(id);
  return evalCall(dot, id, cmd, args, final);
}

// Returns the deciding argument itself, not a bool, and leaves later ones unevaluated: "or 0 5 $x"
// yields 5 without touching $x.
Val Exec::evalAndOr(const Val& dot, bool isOr, std::span<Node* const> args, const Val* final) {
  Val v;
  for (const Node* a : args) {
    v = evalRawArg(dot, a);
    if (truth(v) == isOr) return v;
  }
  // The piped value was evaluated before the call and counts as the last operand, so it is the
  // result without a truth test once nothing earlier has decided.
  if (final) v = *final;
  return v;
}

Val Exec::evalCall(const Val& dot, const IdentifierNode* id, const Node* cmd,
                   std::span<Node* const> args, const Val* final) {
  if (!args.empty()) args = args.subspan(1);  // the function's own name
  std::string_view name = id->ident;
  size_t numIn = args.size() + (final ? 1 : 0);

  // The signature, from the table function or the built-in.
  const BuiltinSig* sig = id->func ? nullptr : &builtinSig(id->builtin);
  auto fixedAt = [&](size_t i) -> ArgType {
    return sig ? sig->fixed[i] : ArgType{false, id->func->params[i]};
  };
  size_t numFixed = sig ? sig->fixed.size() : id->func->params.size();
  bool variadic;
  ArgType rest;
  if (!sig) {
    variadic = id->func->variadic.has_value();
    if (variadic) rest = {false, *id->func->variadic};
  } else {
    variadic = sig->variadic;
    rest = sig->rest;
  }
  // Counting comes before any argument is evaluated, so a call with the wrong number runs none of
  // its arguments.
  if (variadic) {
    if (numIn < numFixed)
      errorf(fmt::format("wrong number of args for {}: want at least {} got {}", name, numFixed,
                         args.size()));
  } else if (numIn != numFixed) {
    errorf(fmt::format("wrong number of args for {}: want {} got {}", name, numFixed, numIn));
  }
  // Must come before the conversion below, which evaluates every argument and would defeat the
  // short circuit.
  if (!id->func && (id->builtin == Builtin::And || id->builtin == Builtin::Or))
    return evalAndOr(dot, id->builtin == Builtin::Or, args, final);

  auto convert = [&](const ArgType& t, const Node* n) -> Val {
    if (t.raw) return evalRawArg(dot, n);
    return Val::of(evalArg(dot, t.param, n));
  };
  // Arguments of the usual few live on this frame; calls nest through their
  // arguments and through functions that run templates, so each call keeps its own.
  alignas(Val) std::byte argBuf[4 * sizeof(Val) + 4 * sizeof(value::Value)];
  // Falls back to the heap when the buffer is full. It is declared before the vectors using it, so
  // it outlives them.
  std::pmr::monotonic_buffer_resource argMem(argBuf, sizeof argBuf);
  std::pmr::vector<Val> argv(&argMem);
  // Reserving matters here: a monotonic resource does not reuse the blocks that a growing vector
  // gives up.
  argv.reserve(numIn);
  size_t i = 0;
  for (; i < numFixed && i < args.size(); ++i) argv.push_back(convert(fixedAt(i), args[i]));
  // Runs only for variadic functions; otherwise the count check leaves nothing past the fixed
  // parameters.
  for (; i < args.size(); ++i) argv.push_back(convert(rest, args[i]));
  // The piped value is the last argument, at index numIn - 1. With two fixed parameters and a
  // variadic tail, one written argument puts it at index 1, so fixedAt(1) applies; two put it at
  // index 2, so rest does.
  if (final) {
    ArgType t =
        variadic ? (numIn - 1 < numFixed ? fixedAt(numIn - 1) : rest) : fixedAt(numFixed - 1);
    argv.push_back(t.raw ? *final : Val::of(validateType(*final, t.param)));
  }

  if (id->func) {
    std::pmr::vector<value::Value> plain(&argMem);
    plain.reserve(argv.size());
    // Table functions receive bare values: the invalid and boxed flags are dropped, and argv is
    // moved from and must not be read afterwards.
    for (Val& a : argv) plain.push_back(std::move(a.v));
    if (id->func->callWith) at(cmd);  // templates it runs fail at this action
    errors::Result<value::Value> r;
    try {
      r = id->func->callWith ? id->func->callWith(*this, plain) : id->func->call(plain);
    } catch (const value::LimitError& e) {
      // Size and memory failures become ordinary error results, sharing the report below. Other
      // exceptions, DepthExceeded among them, leave this call unwrapped.
      r = errors::fail(e.what());
    } catch (const std::bad_alloc&) {
      r = errors::fail("out of memory");
    }
    if (!r) callFailed(name, r.error().message(), cmd);
    checkResultSize(name, *r, cmd);
    return Val::result(std::move(*r));
  }
  std::string msg;
  try {
    Val v = callBuiltin(id->builtin, argv);
    checkResultSize(name, v.v, cmd);
    return v;
  } catch (const CallError& e) {
    msg = e.msg;
  } catch (const value::LimitError& e) {
    msg = e.what();
  } catch (const std::bad_alloc&) {
    msg = "out of memory";
  }
  callFailed(name, msg, cmd);
}

// Checks the outermost value only, not the elements of a list or map. A size exactly at the limit
// passes.
void Exec::checkResultSize(std::string_view name, const value::Value& v, const Node* cmd) {
  std::string msg;
  if (v.isString() && v.asString().size() > value::kMaxTextSize)
    msg = value::textTooLarge(v.asString().size());
  else if (v.isList() && v.list().size() > value::kMaxItems)
    msg = value::tooManyItems("list", v.list().size());
  else if (v.kind() == value::Kind::Map && v.map().size() > value::kMaxItems)
    msg = value::tooManyItems("map", v.map().size());
  if (!msg.empty()) callFailed(name, msg, cmd);
}

void Exec::callFailed(std::string_view name, std::string_view msg, const Node* cmd) {
  // Evaluating the arguments moved the current node onto them, so it is set back to the command
  // before errorf reports the position.
  at(cmd);
  errorf(fmt::format("error calling {}: {}", name, msg));
}

}  // namespace gotmpl
