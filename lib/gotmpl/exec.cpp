// Walking the tree: text, actions, control structures, template calls, and
// field chains over maps and records.
#include "gotmpl/exec.h"

#include <fmt/format.h>

#include <algorithm>

#include "gotmpl/stack.h"
#include "value/format.h"
#include "value/key_order.h"
#include "value/limits.h"

namespace gotmpl {

// Supplies the value for a key that a map does not hold: index uses it for maps with text keys,
// and field access does so under MissingKey::Zero. An interface element gives nil, an integer
// element 0 of its own type.
value::Value zeroOf(value::GoType t) {
  using value::GoType;
  switch (t) {
    case GoType::Interface:
      return {};
    case GoType::Bool:
      return value::Value::Bool(false);
    case GoType::String:
      return value::Value::String("");
    case GoType::Float32:
    case GoType::Float64:
      return value::Value::Float(0, t);
    case GoType::Int:
    case GoType::Int8:
    case GoType::Int16:
    case GoType::Int32:
    case GoType::Int64:
      return value::Value::Int(0, t);
    case GoType::InterfaceSlice:
      return value::Value::NilList();
    case GoType::Complex128:
      return value::Value::Complex({});
    // The unsigned types end up here, and so would any type without a case of its own above.
    default:
      return value::Value::Uint(0, t);
  }
}

// Adds the position of the current node to the message and throws, so control does not come back
// to the caller.
void Exec::errorf(std::string msg) const { throw ExecError{located(std::move(msg))}; }

std::string Exec::located(std::string msg) const {
  if (!node_) return fmt::format("template: {}: {}", tmplName_, msg);
  std::string_view before = std::string_view(t_.text).substr(0, node_->pos);
  size_t nl = before.rfind('\n');
  size_t col = nl == std::string_view::npos ? before.size() : before.size() - nl - 1;
  size_t line = 1 + size_t(std::count(before.begin(), before.end(), '\n'));
  return fmt::format("template: {}:{}:{}: executing {} at <{}>: {}", t_.name, line, col,
                     value::quote(tmplName_), node_->str(), msg);
}

void Exec::run(const value::Value* data) {
  // Null data and a nil value are treated alike: both start the template with a missing dot.
  Val top = data && !data->isNil() ? Val::of(*data) : Val::none();
  // "$" is the lowest entry of the variable stack. Blocks cut the stack back only to marks taken
  // later, so it lasts for the whole run.
  vars_.push_back({"$", top});
  const ListNode* root = nullptr;
  if (auto it = t_.trees.find(t_.name); it != t_.trees.end()) root = it->second;
  if (!root) errorf(fmt::format("{} is an incomplete or empty template", value::quote(t_.name)));
  walkList(top, root);
}

Flow Exec::walkList(const Val& dot, const ListNode* l) {
  for (const Node* n : l->nodes)
    if (Flow f = walk(dot, n); f != Flow::Normal) return f;
  return Flow::Normal;
}

Flow Exec::walk(const Val& dot, const Node* n) {
  // Records the node first, so that an error raised below is reported at this place.
  at(n);
  switch (n->type) {
    case NodeType::Text:
      out_ += static_cast<const TextNode*>(n)->text;
      checkOutputSize();
      return Flow::Normal;
    case NodeType::Action: {
      auto* a = static_cast<const ActionNode*>(n);
      Val v = evalPipeline(dot, a->pipe);
      // A pipeline that declares or assigns a variable prints nothing: `{{$x := 1}}` leaves no
      // output, `{{1}}` prints 1.
      if (a->pipe->decl.empty()) printValue(v);
      return Flow::Normal;
    }
    case NodeType::List:
      return walkList(dot, static_cast<const ListNode*>(n));
    case NodeType::If:
    case NodeType::With:
      return walkIfOrWith(dot, static_cast<const BranchNode*>(n));
    case NodeType::Range:
      return walkRange(dot, static_cast<const BranchNode*>(n));
    case NodeType::Template:
      // walkTemplate returns no flow, so a break or continue cannot pass from a called template
      // into the caller's loop.
      walkTemplate(dot, static_cast<const TemplateNode*>(n));
      return Flow::Normal;
    case NodeType::Break:
      return Flow::Break;
    case NodeType::Continue:
      return Flow::Continue;
    case NodeType::Comment:
      return Flow::Normal;
    default:
      errorf(fmt::format("unknown node: {}", n->str()));
  }
}

void Exec::printValue(const Val& v) {
  if (v.invalid) {
    out_ += "<no value>";
    return;
  }
  if (v.v.isString()) {
    out_ += v.v.asString();
    checkOutputSize();
    return;
  }
  try {
    // Printed apart, so that a value that cannot be printed leaves no part behind.
    std::string text;
    value::appendTo(text, v.v);
    out_ += text;
  } catch (const value::LimitError& e) {
    // Limit and memory failures of the formatter become ordinary template errors, with the
    // position of the current node.
    errorf(e.what());
  } catch (const std::bad_alloc&) {
    errorf("out of memory");
  }
  checkOutputSize();
}

void Exec::checkOutputSize() const {
  // The test runs after text has been appended, so the output may pass the limit by one piece
  // before the error comes. Exactly the limit is still allowed.
  if (out_.size() > value::kMaxTextSize)
    errorf(fmt::format("template output passes the limit of {} bytes", value::kMaxTextSize));
}

// A missing value is false. Boxed values are opened first, so what counts is the content and not
// the box. The `not` built-in uses the same test.
bool truth(const Val& v) {
  Val u = v.unboxed();
  return !u.invalid && u.v.isTrue();
}

Flow Exec::walkIfOrWith(const Val& dot, const BranchNode* b) {
  return stack::guarded([&] {
    // Taken before the pipeline runs, so a variable declared in the condition is visible in both
    // branches and is dropped with those of the body at the end.
    size_t mark = vars_.size();
    Val val = evalPipeline(dot, b->pipe);
    Flow f = Flow::Normal;
    if (truth(val))
      f = b->type == NodeType::With ? walkList(val, b->list) : walkList(dot, b->list);
    else if (b->elseList)
      f = walkList(dot, b->elseList);
    vars_.resize(mark);
    return f;
  });
}

Flow Exec::walkRange(const Val& dot, const BranchNode* r) {
  return stack::guarded([&] {
    at(r);
    // There are two marks: mark0 lies below the loop variables and is restored when the loop is
    // over, while mark lies above them and is restored after each pass, so that the body's own
    // variables go but the loop variables stay.
    size_t mark0 = vars_.size();
    Val val = evalPipeline(dot, r->pipe).unboxed();
    size_t mark = vars_.size();
    size_t ndecl = r->pipe->decl.size();
    bool stop = false;
    auto one = [&](Val index, Val elem) {
      // For `range $i, $e := list` the pipeline pushed $i and then $e, so the element belongs at
      // mark - 1 and the index at mark - 2. With a single variable, that one is at mark - 1 and
      // gets the element.
      if (ndecl > 0) vars_[mark - 1].second = elem;
      if (ndecl > 1) vars_[mark - 2].second = std::move(index);
      Flow f = walkList(elem, r->list);
      vars_.resize(mark);
      // Continue needs no action here, because walkList has already left the rest of the body.
      if (f == Flow::Break) stop = true;
    };
    bool empty = true;
    if (val.invalid) {
      // Nothing to range over: like an empty collection.
    } else if (val.v.kind() == value::Kind::List) {
      const value::List& l = val.v.list();
      size_t n = l.size();
      empty = n == 0;
      // n is fixed before the first pass, so elements added during the loop are not visited. The
      // second test against the current size keeps the access in range if the list gets shorter.
      for (size_t i = 0; i < n && i < l.size() && !stop; ++i)
        one(Val::of(value::Value::Int(int64_t(i))), Val::element(l[i], val.v.goType()));
    } else if (val.v.kind() == value::Kind::Map) {
      // Iterate over a snapshot: the body may change the map.
      std::vector<std::pair<std::string, value::Value>> entries(val.v.map().begin(),
                                                                val.v.map().end());
      empty = entries.empty();
      for (auto& [k, e] : entries) {
        if (stop) break;
        one(Val::of(value::Value::String(k)), Val::element(e, val.v.goType()));
      }
    } else if (val.v.kind() == value::Kind::AnyMap) {
      std::vector<std::pair<value::Value, value::Value>> entries;
      // The entries are copied in sorted key order, so the output does not depend on how the map
      // stores them, and the body works on copies.
      for (auto* e : value::sortedEntries(val.v.anyMap())) entries.push_back(*e);
      empty = entries.empty();
      for (auto& [k, e] : entries) {
        if (stop) break;
        one(Val::boxedOf(k), Val::boxedOf(e));
      }
    } else {
      errorf(fmt::format("range can't iterate over {}", value::toString(val.v)));
    }
    // The else list runs for a missing value as well as for an empty collection. A break or
    // continue ends at this loop, so the range as a whole reports Normal.
    if (empty && r->elseList) walkList(dot, r->elseList);
    vars_.resize(mark0);
    return Flow::Normal;
  });
}

void Exec::walkTemplate(const Val& dot, const TemplateNode* t) {
  at(t);
  FoundTemplate f = findTemplate(t->name);
  if (!f.tree) errorf(fmt::format("template {} not defined", value::quote(t->name)));
  // Bounds templates that call themselves, directly or through others, with an error before the
  // next level is entered.
  if (depth_ == kMaxExecDepth)
    errorf(fmt::format("exceeded maximum template depth ({})", kMaxExecDepth));
  // The argument belongs to the caller, so it must be evaluated before the caller's variables are
  // swapped away below.
  Val newDot = evalPipeline(dot, t->pipe);
  if (f.impl != &t_) {
    // A template of the set a text was parsed beside: its nodes point into
    // that set's source, so it runs in an executor of that set.
    Exec sub(*f.impl, out_, depth_ + 1);
    sub.runFound(f, newDot);
    return;
  }
  std::string_view savedName = tmplName_;
  std::vector<std::pair<std::string_view, Val>> savedVars;
  // The called template starts with an empty variable stack holding only its own "$", so it cannot
  // see or assign the caller's variables. The swap at the end brings those back.
  savedVars.swap(vars_);
  vars_.push_back({"$", newDot});
  tmplName_ = f.name;
  ++depth_;
  stack::guarded([&] { walkList(newDot, f.tree); });
  --depth_;
  tmplName_ = savedName;
  vars_.swap(savedVars);
}

// Runs the commands from left to right, handing each result to the next command as its final
// argument, and then stores the last result in the declared variables. New variables stay on the
// stack, and the enclosing block removes them by cutting back to its mark.
Val Exec::evalPipeline(const Val& dot, const PipeNode* pipe) {
  if (!pipe) return Val::none();
  return stack::guarded([&] {
    at(pipe);
    Val value;
    bool have = false;
    for (const CommandNode* cmd : pipe->cmds) {
      // The pointer is null only for the first command. A previous command that gave a missing
      // value still counts as an argument, which an invalid Val alone could not show.
      Val next = evalCommand(dot, cmd, have ? &value : nullptr);
      value = next.unboxed();
      have = true;
    }
    for (const VariableNode* v : pipe->decl) {
      if (pipe->isAssign)
        setVar(v->ident[0], value);
      else
        vars_.push_back({v->ident[0], value});
    }
    return value;
  });
}

// Chooses the evaluation by the first word of the command. Fields, chains, functions and variables
// receive the arguments, while a parenthesised pipeline and the constants further down refuse
// them. `final` is the value piped in, or null.
Val Exec::evalCommand(const Val& dot, const CommandNode* cmd, const Val* final) {
  const Node* first = cmd->args[0];
  std::span<Node* const> args(cmd->args);
  switch (first->type) {
    case NodeType::Field:
      return evalFieldNode(dot, static_cast<const FieldNode*>(first), args, final);
    case NodeType::Chain:
      return evalChainNode(dot, static_cast<const ChainNode*>(first), args, final);
    case NodeType::Identifier:
      return evalFunction(dot, static_cast<const IdentifierNode*>(first), cmd, args, final);
    case NodeType::Pipe:
      notAFunction(args, final);
      return evalPipeline(dot, static_cast<const PipeNode*>(first));
    case NodeType::Variable:
      return evalVariableNode(dot, static_cast<const VariableNode*>(first), args, final);
    default:
      break;
  }
  at(first);
  notAFunction(args, final);
  switch (first->type) {
    case NodeType::Bool:
      return Val::of(value::Value::Bool(static_cast<const BoolNode*>(first)->val));
    case NodeType::Dot:
      return dot;
    case NodeType::Nil:
      errorf("nil is not a command");
    case NodeType::Number:
      return idealConstant(static_cast<const NumberNode*>(first));
    case NodeType::String:
      return Val::of(static_cast<const StringNode*>(first)->val);
    default:
      errorf(fmt::format("can't evaluate command {}", value::quote(first->str())));
  }
}

void Exec::notAFunction(std::span<Node* const> args, const Val* final) {
  // args[0] is the command word itself, so only a size above 1 means real arguments. `{{1 | 2}}`
  // fails here because 1 arrives as the final argument of 2.
  if (args.size() > 1 || final)
    errorf(fmt::format("can't give argument to non-function {}", args[0]->str()));
}

Val Exec::evalFieldNode(const Val& dot, const FieldNode* f, std::span<Node* const> args,
                        const Val* final) {
  at(f);
  return evalFieldChain(dot, dot, f, f->ident, args, final);
}

Val Exec::evalChainNode(const Val& dot, const ChainNode* c, std::span<Node* const> args,
                        const Val* final) {
  at(c);
  if (c->node->type == NodeType::Nil)
    errorf(fmt::format("indirection through explicit nil in {}", c->str()));
  Val pipe = evalNode(dot, c->node);
  return evalFieldChain(dot, pipe, c, c->field, args, final);
}

Val Exec::evalVariableNode(const Val& dot, const VariableNode* v, std::span<Node* const> args,
                           const Val* final) {
  at(v);
  Val value = varValue(v->ident[0]);
  if (v->ident.size() == 1) {
    notAFunction(args, final);
    return value;
  }
  // ident[0] is the variable and the rest are fields: `$x.A.B` looks up $x and then follows A and
  // B.
  return evalFieldChain(dot, value, v, std::span(v->ident).subspan(1), args, final);
}

// Follows the names one after another, each on the result of the one before. Only the last one
// receives the arguments: in `.A.B 1`, A is read without any and B gets the 1. ident must not be
// empty, because n - 1 is used as an index.
Val Exec::evalFieldChain(const Val& dot, Val receiver, const Node* node,
                         std::span<const std::string_view> ident, std::span<Node* const> args,
                         const Val* final) {
  size_t n = ident.size();
  for (size_t i = 0; i + 1 < n; ++i)
    receiver = evalField(dot, ident[i], {}, nullptr, receiver, node);
  return evalField(dot, ident[n - 1], args, final, receiver, node);
}

Val Exec::evalField(const Val& dot, std::string_view name, std::span<Node* const> args,
                    const Val* final, const Val& receiver, const Node* node) {
  if (receiver.invalid) {
    // Unless missing keys are errors, a missing receiver gives a missing result, so the rest of a
    // chain passes through quietly.
    if (t_.missingKey == MissingKey::Error)
      errorf(fmt::format("nil data; no entry for key {}", value::quote(name)));
    return Val::none();
  }
  if (receiver.v.isNil())
    errorf(fmt::format("nil pointer evaluating {}.{}", receiver.typeName(), name));
  const value::Value& v = receiver.v;
  bool hasArgs = args.size() > 1 || final;
  switch (v.kind()) {
    case value::Kind::Record: {
      const value::Record& r = v.record();
      if (const value::Value* f = r.field(name)) {
        // Names starting with a lower-case ASCII letter are unexported in Go. The field exists, so
        // the error says that instead of reporting an unknown field.
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
          errorf(fmt::format("{} is an unexported field of struct type {}", name,
                             receiver.typeName()));
        if (hasArgs)
          errorf(fmt::format("{} has arguments but cannot be invoked as function", name));
        return Val::of(*f);
      }
      // A pointer's methods cannot be called on a value.
      if (const Method* m = findMethod(r.typeName, name); m && (r.pointer || !m->pointerReceiver))
        return callMethod(dot, name, *m, v, args, final, node);
      break;
    }
    case value::Kind::Map:
    case value::Kind::AnyMap: {
      // Tested before the lookup, so arguments after a map key are an error whether or not the key
      // exists.
      if (hasArgs) errorf(fmt::format("{} is not a method but has arguments", name));
      bool any = v.kind() == value::Kind::AnyMap;
      value::GoType elem = any ? value::GoType::Interface : v.goType();
      const value::Value* found = nullptr;
      if (any) {
        found = v.anyMap().findText(name);
      } else if (auto it = v.map().find(name); it != v.map().end()) {
        found = &it->second;
      }
      if (found) return Val::element(*found, elem);
      // The key is absent and the template's option decides: a missing value, the zero value of
      // the element type (0 for an integer map, nil for interface elements), or an error.
      switch (t_.missingKey) {
        case MissingKey::Invalid:
          return Val::none();
        case MissingKey::Zero:
          return Val::element(zeroOf(elem), elem);
        case MissingKey::Error:
          errorf(fmt::format("map has no entry for key {}", value::quote(name)));
      }
      break;
    }
    default:
      break;
  }
  errorf(fmt::format("can't evaluate field {} in type {}", name, receiver.typeName()));
}

Val Exec::varValue(std::string_view name) {
  // Searched from the top of the stack down, so an inner declaration hides an outer one of the
  // same name.
  for (size_t i = vars_.size(); i-- > 0;)
    if (vars_[i].first == name) return vars_[i].second;
  errorf(fmt::format("undefined variable: {}", name));
}

void Exec::setVar(std::string_view name, const Val& v) {
  for (size_t i = vars_.size(); i-- > 0;)
    if (vars_[i].first == name) {
      // The slot is changed in place, so an assignment inside a block lasts beyond it: `{{$x :=
      // 1}}{{if true}}{{$x = 2}}{{end}}{{$x}}` prints 2, because the slot of $x lies below the
      // mark to which the if cuts the stack back.
      vars_[i].second = v;
      return;
    }
  errorf(fmt::format("undefined variable: {}", name));
}

}  // namespace gotmpl
