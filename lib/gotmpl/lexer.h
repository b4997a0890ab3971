// Tokens of the template language, produced on demand from the source text.
//
// The lexer is pulled by the parser one token at a time, so a lexical error
// only surfaces when the parser reaches it (an earlier syntax error wins).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gotmpl {

enum class Tok : uint8_t {
  Error,  // text is the message
  Bool,   // true, false
  Char,   // printable ASCII character that is not an operator
  CharConstant,
  Comment,
  Complex,
  Assign,   // =
  Declare,  // :=
  EOF_,
  Field,  // .Name
  Identifier,
  LeftDelim,
  LeftParen,
  Number,
  Pipe,
  RawString,
  RightDelim,
  RightParen,
  Space,
  String,
  Text,
  Variable,  // $name
  // Keywords.
  Block,
  Break,
  Continue,
  Dot,
  Define,
  Else,
  End,
  If,
  Nil,
  Range,
  Template,
  With,
};

struct Token {
  Tok type = Tok::EOF_;
  uint32_t pos = 0;       // byte offset in the source
  uint32_t line = 1;      // line of the token's first byte
  std::string_view text;  // for Tok::Error the message, held by the lexer

  bool isKeyword() const { return type >= Tok::Block; }
  /// The token as parse errors show it: "EOF", <if>, "}}", or the quoted text.
  std::string describe() const;
};

class Lexer {
 public:
  explicit Lexer(std::string_view input) : in_(input) {}
  /// The next token; after EOF or an error, EOF forever.
  Token next();

 private:
  enum class State : uint8_t { Text, LeftDelim, InsideAction, Done };

  Token emit(Tok t);
  Token error(std::string msg);
  void ignore();
  void advance(size_t n);
  char peekByte() const { return pos_ < in_.size() ? in_[pos_] : '\0'; }
  bool atEnd() const { return pos_ >= in_.size(); }
  bool atRightDelim(bool* trim) const;
  bool atTerminator() const;
  size_t alnumRun(size_t from) const;

  bool lexText(Token& out);
  bool lexLeftDelim(Token& out);
  bool lexComment(Token& out);
  bool lexRightDelim(Token& out);
  bool lexInsideAction(Token& out);
  Token lexSpace();
  Token lexQuote(char q);
  Token lexChar();
  Token lexNumber();
  Token lexWord();
  Token lexFieldOrVariable(Tok t);
  bool scanNumber();

  std::string_view in_;
  size_t pos_ = 0;
  size_t start_ = 0;
  uint32_t line_ = 1;       // line at pos_
  uint32_t startLine_ = 1;  // line at start_
  int parenDepth_ = 0;
  bool pendingParenError_ = false;
  // The message of the one error token (the lexer ends there): tokens stay
  // plain views, copied freely by the parser's look-ahead.
  std::string error_;
  State state_ = State::Text;
};

/// Go's isSpace for the template lexer: space, tab, carriage return, newline.
inline bool isTmplSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace gotmpl
