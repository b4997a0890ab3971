// Recursive-descent parser over the pulled token stream. Each tree (the main
// text, every {{define}} and {{block}}) has its own look-ahead buffer and its own
// variable scope but shares the lexer, as the reference parser does; error line
// numbers come from the most recently read token, so the buffer is modelled
// exactly.
#include <fmt/format.h>

#include <optional>
#include <string>

#include "gotmpl/lexer.h"
#include "gotmpl/literal.h"
#include "gotmpl/stack.h"
#include "gotmpl/template_impl.h"
#include "value/format.h"

namespace gotmpl {

namespace {

// Carries a finished message: errorf() has already put the template name and line in front, and
// parseInto() returns the text as it stands.
struct ParseError {
  std::string msg;
};

// Control runs from parseMain() or itemList() through textOrAction() and action() down to
// pipeline(), command(), operand() and term(); control() calls itemList() again for its body,
// which gives nesting. The first error throws and ends the parse. A nested parser may start only
// while this one's look-ahead is empty, because it reads the lexer directly and would miss tokens
// held in token_.
class TreeParser {
 public:
  TreeParser(Template::Impl& impl, Lexer& lex, std::string name)
      : impl_(impl), lex_(lex), name_(std::move(name)) {
    // "$" sits at the bottom of the scope, so useVar() finds it in every tree.
    vars_.push_back("$");
  }

  void parseMain();
  void parseDefinition();
  ListNode* parseBlockBody(std::string_view context);
  void add(ListNode* root);

 private:
  // Token buffer.
  Token next() {
    // token_ is a stack whose top is at peekCount_ - 1, with the newest token from the lexer in
    // slot 0. A popped token stays in its slot until overwritten.
    if (peekCount_ > 0)
      --peekCount_;
    else
      token_[0] = lex_.next();
    return token_[peekCount_];
  }
  // Works because next() leaves the token it returned in place; it can undo just the latest
  // next().
  void backup() { ++peekCount_; }
  // Puts t1 in front of the look-ahead token already in token_[0], so next() yields t1 and then
  // that token.
  void backup2(const Token& t1) {
    token_[1] = t1;
    peekCount_ = 2;
  }
  // Arguments are in source order: next() yields t2, then t1, then token_[0]. This fills the whole
  // buffer.
  void backup3(const Token& t2, const Token& t1) {
    token_[1] = t1;
    token_[2] = t2;
    peekCount_ = 3;
  }
  Token peek() {
    if (peekCount_ > 0) return token_[peekCount_ - 1];
    peekCount_ = 1;
    token_[0] = lex_.next();
    return token_[0];
  }
  Token nextNonSpace() {
    Token t;
    do t = next();
    while (t.type == Tok::Space);
    return t;
  }
  // Spaces before the token are lost, since backup() restores just the token itself. A caller that
  // cares about them must peek() first, as pipeline() does.
  Token peekNonSpace() {
    Token t = nextNonSpace();
    backup();
    return t;
  }

  [[noreturn]] void errorf(std::string_view msg) {
    throw ParseError{fmt::format("template: {}:{}: {}", impl_.name, token_[0].line, msg)};
  }
  [[noreturn]] void unexpected(const Token& tok, std::string_view context);
  Token expect(Tok t, std::string_view context) {
    Token tok = nextNonSpace();
    if (tok.type != t) unexpected(tok, context);
    return tok;
  }

  std::string templateName(const Token& tok, std::string_view context);
  // Returns the list and the node (end or else) that ended it.
  std::pair<ListNode*, Node*> itemList();
  Node* textOrAction();
  Node* action();
  Node* control(NodeType type, bool allowElseIf, std::string_view context);
  Node* templateControl();
  Node* blockControl();
  Node* loopControl(NodeType type, const Token& tok, std::string_view word);
  Node* elseControl();
  PipeNode* pipeline(std::string_view context, Tok end);
  void checkPipeline(PipeNode* pipe, std::string_view context);
  CommandNode* command();
  Node* operand();
  Node* term();
  Node* number(const Token& tok);
  VariableNode* useVar(uint32_t pos, std::string_view name);

  Template::Impl& impl_;
  Lexer& lex_;
  std::string name_;  // of this tree
  Token token_[3];
  int peekCount_ = 0;
  // Names in scope, oldest first; control() cuts the list back to its old length when a block
  // ends.
  std::vector<std::string_view> vars_;
  // Counts the range bodies open in this tree. A nested parser starts at 0, so a {{break}} inside
  // a {{block}} does not see a range around that block.
  int rangeDepth_ = 0;
  // Line of the action being parsed, or 0 outside one; used for error messages.
  uint32_t actionLine_ = 0;
};

void TreeParser::unexpected(const Token& tok, std::string_view context) {
  if (tok.type == Tok::Error) {
    std::string extra;
    if (actionLine_ != 0 && actionLine_ != tok.line) {
      extra = fmt::format(" in action started at {}:{}", impl_.name, actionLine_);
      if (tok.text.ends_with(" action"))
        extra = extra.substr(std::string_view(" in action").size());
    }
    errorf(std::string(tok.text) + extra);
  }
  errorf(fmt::format("unexpected {} in {}", tok.describe(), context));
}

void TreeParser::add(ListNode* root) {
  auto it = impl_.trees.find(name_);
  // An empty tree gives way to a later one, and an empty newcomer is dropped if a tree with
  // content exists. Two trees with content under one name are an error.
  if (it == impl_.trees.end() || isEmptyTree(it->second)) {
    impl_.trees[name_] = root;
    return;
  }
  if (!isEmptyTree(root))
    errorf(fmt::format("template: multiple definition of template {}", value::quote(name_)));
}

void TreeParser::parseMain() {
  auto* root = impl_.make<ListNode>(peek().pos);
  while (peek().type != Tok::EOF_) {
    if (peek().type == Tok::LeftDelim) {
      Token delim = next();
      if (nextNonSpace().type == Tok::Define) {
        // The look-ahead is empty here, as Define was just consumed, so the nested parser picks up
        // right at the name. "definition" is a placeholder until that name is read.
        TreeParser def(impl_, lex_, "definition");
        def.parseDefinition();
        continue;
      }
      // Not a definition: restore the delimiter and the token after it for textOrAction().
      backup2(delim);
    }
    Node* n = textOrAction();
    // At top level no block is open that these markers could close.
    if (n->type == NodeType::End || n->type == NodeType::Else)
      errorf(fmt::format("unexpected {}", n->str()));
    root->nodes.push_back(n);
  }
  // Added after the definitions inside the text, so a {{define}} with the main template's own name
  // is already in place when add() compares the two.
  add(root);
}

void TreeParser::parseDefinition() {
  constexpr std::string_view context = "define clause";
  Token tok = nextNonSpace();
  if (tok.type != Tok::String && tok.type != Tok::RawString) unexpected(tok, context);
  auto name = unquote(tok.text);
  if (!name) errorf("invalid syntax");
  name_ = *name;
  expect(Tok::RightDelim, context);
  auto [root, end] = itemList();
  if (end->type != NodeType::End) errorf(fmt::format("unexpected {} in {}", end->str(), context));
  add(root);
}

// The caller has consumed the block clause up to its closing delimiter. The body is parsed in this
// parser's fresh scope, so variables of the surrounding tree do not resolve in it.
ListNode* TreeParser::parseBlockBody(std::string_view context) {
  auto [root, end] = itemList();
  if (end->type != NodeType::End) errorf(fmt::format("unexpected {} in {}", end->str(), context));
  add(root);
  return root;
}

std::string TreeParser::templateName(const Token& tok, std::string_view context) {
  if (tok.type != Tok::String && tok.type != Tok::RawString) unexpected(tok, context);
  auto s = unquote(tok.text);
  if (!s) errorf("invalid syntax");
  return std::move(*s);
}

std::pair<ListNode*, Node*> TreeParser::itemList() {
  auto* list = impl_.make<ListNode>(peekNonSpace().pos);
  // Reaching EOF is an error here, unlike in parseMain(), because a list has to be closed by end
  // or else.
  while (peekNonSpace().type != Tok::EOF_) {
    Node* n = textOrAction();
    if (n->type == NodeType::End || n->type == NodeType::Else) return {list, n};
    list->nodes.push_back(n);
  }
  errorf("unexpected EOF");
}

Node* TreeParser::textOrAction() {
  Token tok = nextNonSpace();
  switch (tok.type) {
    case Tok::Text:
      return impl_.make<TextNode>(tok.pos, tok.text);
    case Tok::LeftDelim: {
      // A nested action overwrites this and leaves 0 behind, so the value describes the innermost
      // action and not the block around it.
      actionLine_ = tok.line;
      Node* n = action();
      actionLine_ = 0;
      return n;
    }
    case Tok::Comment:
      return impl_.make<CommentNode>(tok.pos, tok.text);
    default:
      unexpected(tok, "input");
  }
}

Node* TreeParser::action() {
  Token tok = nextNonSpace();
  switch (tok.type) {
    case Tok::Block:
      return blockControl();
    case Tok::Break:
      return loopControl(NodeType::Break, tok, "{{break}}");
    case Tok::Continue:
      return loopControl(NodeType::Continue, tok, "{{continue}}");
    case Tok::Else:
      return elseControl();
    case Tok::End:
      return impl_.make<MarkerNode>(NodeType::End, expect(Tok::RightDelim, "end").pos);
    case Tok::If:
      return control(NodeType::If, true, "if");
    case Tok::Range:
      return control(NodeType::Range, false, "range");
    case Tok::Template:
      return templateControl();
    case Tok::With:
      return control(NodeType::With, false, "with");
    default:
      break;
  }
  // No keyword: give the token back so that pipeline() sees the action from its start.
  backup();
  Token first = peek();
  return impl_.make<ActionNode>(first.pos, pipeline("command", Tok::RightDelim));
}

Node* TreeParser::loopControl(NodeType type, const Token& tok, std::string_view word) {
  Token t = nextNonSpace();
  // Checked before the range depth, so {{break 1}} reports the stray "1" even outside a range.
  if (t.type != Tok::RightDelim) unexpected(t, word);
  if (rangeDepth_ == 0) errorf(fmt::format("{} outside {{{{range}}}}", word));
  return impl_.make<MarkerNode>(type, tok.pos);
}

Node* TreeParser::elseControl() {
  // "{{else if" is read as "{{else}}{{if": leave the "if" for the caller.
  Token p = peekNonSpace();
  // The "if" stays in the buffer. control() takes it up for an if; for range and with it reaches
  // textOrAction(), which rejects it as unexpected input.
  if (p.type == Tok::If) return impl_.make<MarkerNode>(NodeType::Else, p.pos);
  Token tok = expect(Tok::RightDelim, "else");
  return impl_.make<MarkerNode>(NodeType::Else, tok.pos);
}

Node* TreeParser::control(NodeType type, bool allowElseIf, std::string_view context) {
  // Nested blocks recurse through here, so this is a point where the parse can move to a fresh
  // stack.
  return stack::guarded([&]() -> Node* {
    // Taken before the pipeline, so variables declared in the condition are visible in both
    // branches and dropped after them.
    size_t varMark = vars_.size();
    PipeNode* pipe = pipeline(context, Tok::RightDelim);
    if (type == NodeType::Range) ++rangeDepth_;
    auto [list, next] = itemList();
    // Lowered before the else list is read: a {{break}} there needs another range further out.
    if (type == NodeType::Range) --rangeDepth_;
    ListNode* elseList = nullptr;
    if (next->type == NodeType::Else) {
      if (allowElseIf && peek().type == Tok::If) {
        // The structured binding named next hides the member function, hence the explicit this.
        this->next();  // the "if"
        elseList = impl_.make<ListNode>(next->pos);
        // The inner if consumes the one {{end}} that closes the whole chain, so none is read here
        // for the outer if.
        elseList->nodes.push_back(control(NodeType::If, true, "if"));
      } else {
        auto [el, end] = itemList();
        elseList = el;
        if (end->type != NodeType::End) errorf(fmt::format("expected end; found {}", end->str()));
      }
    }
    vars_.resize(varMark);
    return impl_.make<BranchNode>(type, pipe->pos, pipe, list, elseList);
  });
}

Node* TreeParser::templateControl() {
  constexpr std::string_view context = "template clause";
  Token tok = nextNonSpace();
  std::string name = templateName(tok, context);
  PipeNode* pipe = nullptr;
  // With no argument, as in {{template "x"}}, pipe stays null.
  if (nextNonSpace().type != Tok::RightDelim) {
    backup();
    pipe = pipeline(context, Tok::RightDelim);
  }
  return impl_.make<TemplateNode>(tok.pos, std::move(name), pipe);
}

Node* TreeParser::blockControl() {
  constexpr std::string_view context = "block clause";
  Token tok = nextNonSpace();
  std::string name = templateName(tok, context);
  PipeNode* pipe = pipeline(context, Tok::RightDelim);
  // The pipeline belongs to the outer scope and has consumed its closing delimiter, so the
  // look-ahead is empty. The body becomes a tree of its own, and a TemplateNode calling it by name
  // takes its place. name is copied here because it is moved below.
  TreeParser block(impl_, lex_, name);
  block.parseBlockBody(context);
  return impl_.make<TemplateNode>(tok.pos, std::move(name), pipe);
}

PipeNode* TreeParser::pipeline(std::string_view context, Tok end) {
  auto* pipe = impl_.make<PipeNode>(peekNonSpace().pos);
decls:
  // A leading variable may be a declaration or a plain operand, and the token after it decides.
  // Both the raw next token and the next non-space one are kept so that the operand case can be
  // undone exactly.
  if (Token v = peekNonSpace(); v.type == Tok::Variable) {
    next();
    Token after = peek();
    Token nxt = peekNonSpace();
    if (nxt.type == Tok::Assign || nxt.type == Tok::Declare) {
      pipe->isAssign = nxt.type == Tok::Assign;
      nextNonSpace();
      pipe->decl.push_back(impl_.make<VariableNode>(v.pos, v.text));
      // In scope from here on, so the value being assigned can already mention the name.
      vars_.push_back(v.text);
    } else if (nxt.type == Tok::Char && nxt.text == ",") {
      nextNonSpace();
      pipe->decl.push_back(impl_.make<VariableNode>(v.pos, v.text));
      vars_.push_back(v.text);
      // The context text steers parsing as well as messages: "range" permits a second variable. In
      // {{range $i, $e := .L}} the size is 1 after $i, so the loop goes on; a comma after $e finds
      // 2 and fails.
      if (context == "range" && pipe->decl.size() < 2) {
        Tok p = peekNonSpace().type;
        if (p == Tok::Variable || p == Tok::RightDelim || p == Tok::RightParen) goto decls;
        errorf("range can only initialize variables");
      }
      errorf(fmt::format("too many declarations in {}", context));
    } else if (after.type == Tok::Space) {
      // command() needs the space to separate arguments. For {{$x 1}} the buffer becomes $x,
      // space, 1; without the space, the 1 would be an unexpected token.
      backup3(v, after);
    } else {
      backup2(v);
    }
  }
  for (;;) {
    Token tok = nextNonSpace();
    if (tok.type == end) {
      checkPipeline(pipe, context);
      return pipe;
    }
    switch (tok.type) {
      case Tok::Bool:
      case Tok::CharConstant:
      case Tok::Complex:
      case Tok::Dot:
      case Tok::Field:
      case Tok::Identifier:
      case Tok::Number:
      case Tok::Nil:
      case Tok::RawString:
      case Tok::String:
      case Tok::Variable:
      case Tok::LeftParen:
        backup();
        pipe->cmds.push_back(command());
        break;
      default:
        unexpected(tok, context);
    }
  }
}

void TreeParser::checkPipeline(PipeNode* pipe, std::string_view context) {
  if (pipe->cmds.empty()) errorf(fmt::format("missing value for {}", context));
  // Later stages receive the previous result as an argument, which a literal or dot cannot take.
  // The first stage is exempt. Stages count from 1 in the message, so {{1 | 2}} names stage 2.
  // args[0] exists because command() rejects empty commands.
  for (size_t i = 1; i < pipe->cmds.size(); ++i) {
    switch (pipe->cmds[i]->args[0]->type) {
      case NodeType::Bool:
      case NodeType::Dot:
      case NodeType::Nil:
      case NodeType::Number:
      case NodeType::String:
        errorf(fmt::format("non executable command in pipeline stage {}", i + 1));
      default:
        break;
    }
  }
}

CommandNode* TreeParser::command() {
  auto* cmd = impl_.make<CommandNode>(peekNonSpace().pos);
  for (;;) {
    peekNonSpace();
    // A null operand means term() pushed back a token it does not know; the next() below reads it
    // again and decides whether it ends the command.
    if (Node* op = operand()) cmd->args.push_back(op);
    Token tok = next();
    if (tok.type == Tok::Space) continue;
    // The closing token is left for pipeline(), which checks that it is the right kind. A pipe is
    // consumed.
    if (tok.type == Tok::RightDelim || tok.type == Tok::RightParen)
      backup();
    else if (tok.type != Tok::Pipe)
      unexpected(tok, "operand");
    break;
  }
  if (cmd->args.empty()) errorf("empty command");
  return cmd;
}

Node* TreeParser::operand() {
  Node* node = term();
  // Uses peek() so that a space counts: .A.B is one operand, while .A .B is two.
  if (!node || peek().type != Tok::Field) return node;
  auto* chain = impl_.make<ChainNode>(peek().pos, node);
  while (peek().type == Tok::Field) chain->field.push_back(next().text.substr(1));
  switch (node->type) {
    case NodeType::Field:
    case NodeType::Variable: {
      // The names are adjacent in the source: one dotted run.
      const char* begin = node->type == NodeType::Field
                              ? static_cast<FieldNode*>(node)->ident.front().data() - 1
                              : static_cast<VariableNode*>(node)->ident.front().data();
      // For .A.B the run starts at the dot before A and ends after B, giving ".A.B". This relies
      // on the views pointing into one source buffer; copied token text would break the pointer
      // arithmetic.
      std::string_view last = chain->field.back();
      std::string_view dotted(begin, size_t(last.data() + last.size() - begin));
      if (node->type == NodeType::Field) return impl_.make<FieldNode>(chain->pos, dotted);
      return impl_.make<VariableNode>(chain->pos, dotted);
    }
    case NodeType::Bool:
    case NodeType::String:
    case NodeType::Number:
    case NodeType::Nil:
    case NodeType::Dot:
      errorf(fmt::format("unexpected . after term {}", value::quote(node->str())));
    default:
      return chain;
  }
}

Node* TreeParser::term() {
  Token tok = nextNonSpace();
  switch (tok.type) {
    case Tok::Identifier: {
      auto* id = impl_.make<IdentifierNode>(tok.pos, tok.text);
      // Functions are looked up while parsing, so they must be known before the template is
      // parsed.
      if (!impl_.resolve(*id))
        errorf(fmt::format("function {} not defined", value::quote(tok.text)));
      return id;
    }
    case Tok::Dot:
      return impl_.make<DotNode>(tok.pos);
    case Tok::Nil:
      return impl_.make<NilNode>(tok.pos);
    case Tok::Variable:
      return useVar(tok.pos, tok.text);
    case Tok::Field:
      return impl_.make<FieldNode>(tok.pos, tok.text);
    case Tok::Bool:
      return impl_.make<BoolNode>(tok.pos, tok.text == "true");
    case Tok::CharConstant:
    case Tok::Complex:
    case Tok::Number:
      return number(tok);
    case Tok::LeftParen:
      // Returns the inner PipeNode itself; parentheses have no node of their own.
      return stack::guarded([&] { return pipeline("parenthesized pipeline", Tok::RightParen); });
    case Tok::String:
    case Tok::RawString: {
      auto s = unquote(tok.text);
      if (!s) errorf("invalid syntax");
      return impl_.make<StringNode>(tok.pos, tok.text, std::move(*s));
    }
    default:
      backup();
      return nullptr;
  }
}

Node* TreeParser::number(const Token& tok) {
  auto* n = impl_.make<NumberNode>(tok.pos, tok.text);
  if (auto err = parseNumber(*n, tok.type)) errorf(*err);
  return n;
}

VariableNode* TreeParser::useVar(uint32_t pos, std::string_view name) {
  auto* v = impl_.make<VariableNode>(pos, name);
  // Compares the first name alone; fields after it are not checked here.
  for (auto n : vars_)
    if (n == v->ident[0]) return v;
  errorf(fmt::format("undefined variable {}", value::quote(v->ident[0])));
}

}  // namespace

// Whitespace and comments count as empty, and a list is empty if its children are. An action of
// whatever kind makes the tree non-empty, even if it would print nothing.
bool isEmptyTree(const Node* n) {
  switch (n->type) {
    case NodeType::List:
      for (const Node* c : static_cast<const ListNode*>(n)->nodes)
        if (!isEmptyTree(c)) return false;
      return true;
    case NodeType::Text:
      for (char c : static_cast<const TextNode*>(n)->text)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'))
          return false;
      return true;
    case NodeType::Comment:
      return true;
    default:
      return false;
  }
}

// Returns the error message, or nullopt on success. Definitions finished before an error stay in
// impl.trees. Nodes keep views into impl.text, so that text must stay unchanged while the trees
// are in use.
std::optional<std::string> parseInto(Template::Impl& impl) {
  Lexer lex(impl.text);
  TreeParser main(impl, lex, impl.name);
  try {
    main.parseMain();
  } catch (const ParseError& e) {
    return e.msg;
  } catch (const stack::Exhausted& e) {
    return fmt::format("template: {}: nesting too deep: {}", impl.name, e.message());
  }
  return std::nullopt;
}

}  // namespace gotmpl
