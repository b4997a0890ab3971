/*
 * Splits dotted names into their parts and prints parse tree nodes back as template source.
 * Printing walks the tree recursively, with the parent and its children appending to one shared
 * string, so a node's text is built in source order without temporaries. Literals are written from
 * their original spelling, but spacing, parentheses and delimiters are regenerated, so the result
 * can differ from the input. The parser uses this text in its error messages, including for the
 * end and else markers.
 */
#include "gotmpl/node.h"

#include "value/format.h"

namespace gotmpl {

namespace {

// The result has at least one element, and the pieces are views into s: "$x.a.b" gives "$x", "a",
// "b". TreeParser::operand() relies on them pointing into the source when it joins names again.
std::vector<std::string_view> splitDots(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t d = s.find('.', start);
    if (d == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, d - start));
    start = d + 1;
  }
}

// An else-if chain is stored as an if inside the else list, so it prints nested, as {{else}}{{if
// b}}...{{end}}{{end}}.
void writeBranch(std::string& out, std::string_view name, const BranchNode& b) {
  out += "{{";
  out += name;
  out += ' ';
  b.pipe->writeTo(out);
  out += "}}";
  b.list->writeTo(out);
  if (b.elseList) {
    out += "{{else}}";
    b.elseList->writeTo(out);
  }
  out += "{{end}}";
}

}  // namespace

VariableNode::VariableNode(uint32_t p, std::string_view dotted)
    : Node(NodeType::Variable, p), ident(splitDots(dotted)) {}

// dotted must start with its dot, which is dropped so that ".a.b" gives "a", "b" and no empty
// first name.
FieldNode::FieldNode(uint32_t p, std::string_view dotted)
    : Node(NodeType::Field, p), ident(splitDots(dotted.substr(1))) {}

// The type tag alone picks the cast, so a node's tag must match its real class. If, Range and With
// share BranchNode.
void Node::writeTo(std::string& out) const {
  switch (type) {
    case NodeType::Text:
      out += static_cast<const TextNode*>(this)->text;
      return;
    case NodeType::Comment:
      out += "{{";
      out += static_cast<const CommentNode*>(this)->text;
      out += "}}";
      return;
    case NodeType::List:
      for (const Node* n : static_cast<const ListNode*>(this)->nodes) n->writeTo(out);
      return;
    case NodeType::Action:
      out += "{{";
      static_cast<const ActionNode*>(this)->pipe->writeTo(out);
      out += "}}";
      return;
    case NodeType::Pipe: {
      auto* p = static_cast<const PipeNode*>(this);
      for (size_t i = 0; i < p->decl.size(); ++i) {
        if (i) out += ", ";
        p->decl[i]->writeTo(out);
      }
      // Declarations come before the commands, as in $i, $v := .List, and isAssign tells = from
      // :=.
      if (!p->decl.empty()) out += p->isAssign ? " = " : " := ";
      for (size_t i = 0; i < p->cmds.size(); ++i) {
        if (i) out += " | ";
        p->cmds[i]->writeTo(out);
      }
      return;
    }
    case NodeType::Command: {
      auto* c = static_cast<const CommandNode*>(this);
      for (size_t i = 0; i < c->args.size(); ++i) {
        if (i) out += ' ';
        // The parentheses are not part of the nested pipe node, so they are put back here. Without
        // them (f 1) 2 would print as one flat argument list.
        if (c->args[i]->type == NodeType::Pipe) {
          out += '(';
          c->args[i]->writeTo(out);
          out += ')';
        } else {
          c->args[i]->writeTo(out);
        }
      }
      return;
    }
    case NodeType::Identifier:
      out += static_cast<const IdentifierNode*>(this)->ident;
      return;
    case NodeType::Variable: {
      auto* v = static_cast<const VariableNode*>(this);
      for (size_t i = 0; i < v->ident.size(); ++i) {
        if (i) out += '.';
        out += v->ident[i];
      }
      return;
    }
    case NodeType::Field:
      for (auto id : static_cast<const FieldNode*>(this)->ident) {
        out += '.';
        out += id;
      }
      return;
    case NodeType::Chain: {
      auto* c = static_cast<const ChainNode*>(this);
      // A parenthesized pipeline needs its parentheses here too, or the field names would seem to
      // belong to its last operand.
      if (c->node->type == NodeType::Pipe) {
        out += '(';
        c->node->writeTo(out);
        out += ')';
      } else {
        c->node->writeTo(out);
      }
      for (auto f : c->field) {
        out += '.';
        out += f;
      }
      return;
    }
    case NodeType::Dot:
      out += '.';
      return;
    case NodeType::Nil:
      out += "nil";
      return;
    case NodeType::Bool:
      out += static_cast<const BoolNode*>(this)->val ? "true" : "false";
      return;
    case NodeType::Number:
      out += static_cast<const NumberNode*>(this)->text;
      return;
    case NodeType::String:
      out += static_cast<const StringNode*>(this)->quoted;
      return;
    case NodeType::If:
      writeBranch(out, "if", *static_cast<const BranchNode*>(this));
      return;
    case NodeType::Range:
      writeBranch(out, "range", *static_cast<const BranchNode*>(this));
      return;
    case NodeType::With:
      writeBranch(out, "with", *static_cast<const BranchNode*>(this));
      return;
    case NodeType::Template: {
      auto* t = static_cast<const TemplateNode*>(this);
      out += "{{template ";
      // The name was stored unquoted, so it is quoted afresh and may not match the source's
      // quoting style.
      out += value::quote(t->name);
      if (t->pipe) {
        out += ' ';
        t->pipe->writeTo(out);
      }
      out += "}}";
      return;
    }
    case NodeType::Break:
      out += "{{break}}";
      return;
    case NodeType::Continue:
      out += "{{continue}}";
      return;
    case NodeType::Else:
      out += "{{else}}";
      return;
    case NodeType::End:
      out += "{{end}}";
      return;
  }
}

}  // namespace gotmpl
