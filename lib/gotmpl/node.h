// The parse tree. Nodes live in their template's arena and point into the
// template's copy of the source text, so nothing here owns a string.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gotmpl/func.h"
#include "value/value.h"

namespace gotmpl {

enum class NodeType : uint8_t {
  Text,
  Action,
  Bool,
  Chain,
  Command,
  Dot,
  Field,
  Identifier,
  If,
  List,
  Nil,
  Number,
  Pipe,
  Range,
  String,
  Template,
  Variable,
  With,
  Comment,
  Break,
  Continue,
  Else,
  End,  // only while parsing
};

/// The engine's own functions; user tables may shadow any of them.
enum class Builtin : uint8_t {
  None,
  And,
  Or,
  Not,
  Len,
  Index,
  Slice,
  Print,
  Printf,
  Println,
  Html,
  Js,
  Urlquery,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Call,
};

struct Node {
  NodeType type;
  uint32_t pos;  // byte offset in the source
  Node(NodeType t, uint32_t p) : type(t), pos(p) {}
  virtual ~Node() = default;
  /// The node as Go's template engine prints it in error messages.
  void writeTo(std::string& out) const;
  std::string str() const {
    std::string s;
    writeTo(s);
    return s;
  }
};

struct ListNode : Node {
  std::vector<Node*> nodes;
  explicit ListNode(uint32_t p) : Node(NodeType::List, p) {}
};

struct TextNode : Node {
  std::string_view text;
  TextNode(uint32_t p, std::string_view t) : Node(NodeType::Text, p), text(t) {}
};

struct CommentNode : Node {
  std::string_view text;
  CommentNode(uint32_t p, std::string_view t) : Node(NodeType::Comment, p), text(t) {}
};

struct VariableNode : Node {
  std::vector<std::string_view> ident;  // "$x", then field names
  VariableNode(uint32_t p, std::string_view dotted);
};

struct CommandNode : Node {
  std::vector<Node*> args;
  explicit CommandNode(uint32_t p) : Node(NodeType::Command, p) {}
};

struct PipeNode : Node {
  bool isAssign = false;
  std::vector<VariableNode*> decl;
  std::vector<CommandNode*> cmds;
  explicit PipeNode(uint32_t p) : Node(NodeType::Pipe, p) {}
};

struct ActionNode : Node {
  PipeNode* pipe;
  ActionNode(uint32_t p, PipeNode* pp) : Node(NodeType::Action, p), pipe(pp) {}
};

struct IdentifierNode : Node {
  std::string_view ident;
  const Func* func = nullptr;  // a table function, or
  Builtin builtin = Builtin::None;
  IdentifierNode(uint32_t p, std::string_view id) : Node(NodeType::Identifier, p), ident(id) {}
};

struct FieldNode : Node {
  std::vector<std::string_view> ident;  // names without dots
  FieldNode(uint32_t p, std::string_view dotted);
};

struct ChainNode : Node {
  Node* node;
  std::vector<std::string_view> field;
  ChainNode(uint32_t p, Node* n) : Node(NodeType::Chain, p), node(n) {}
};

struct BoolNode : Node {
  bool val;
  BoolNode(uint32_t p, bool v) : Node(NodeType::Bool, p), val(v) {}
};

struct NumberNode : Node {
  bool isInt = false, isUint = false, isFloat = false, isComplex = false;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
  std::complex<double> c;
  std::string_view text;
  NumberNode(uint32_t p, std::string_view t) : Node(NodeType::Number, p), text(t) {}
};

struct StringNode : Node {
  std::string_view quoted;
  value::Value val;  // the unquoted text, built once
  StringNode(uint32_t p, std::string_view q, std::string s)
      : Node(NodeType::String, p), quoted(q), val(value::Value::String(std::move(s))) {}
};

struct DotNode : Node {
  explicit DotNode(uint32_t p) : Node(NodeType::Dot, p) {}
};
struct NilNode : Node {
  explicit NilNode(uint32_t p) : Node(NodeType::Nil, p) {}
};

/// if, range and with.
struct BranchNode : Node {
  PipeNode* pipe;
  ListNode* list;
  ListNode* elseList;
  BranchNode(NodeType t, uint32_t p, PipeNode* pp, ListNode* l, ListNode* e)
      : Node(t, p), pipe(pp), list(l), elseList(e) {}
};

struct TemplateNode : Node {
  std::string name;
  PipeNode* pipe;
  TemplateNode(uint32_t p, std::string n, PipeNode* pp)
      : Node(NodeType::Template, p), name(std::move(n)), pipe(pp) {}
};

/// break, continue, and the parser's else and end markers.
struct MarkerNode : Node {
  MarkerNode(NodeType t, uint32_t p) : Node(t, p) {}
};

}  // namespace gotmpl
