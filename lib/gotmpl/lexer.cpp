/*
 * Cuts template source into tokens, one per call to next(), with a small state machine: text up to
 * "{{", the delimiter itself, then the inside of the action until "}}" leads back to text. The
 * bytes from start_ to pos_ are the token being built: advance() extends it, emit() hands it out
 * and ignore() drops it. A state function that returns true has filled in its token; false sends
 * next() round again in the new state. An error moves the lexer to Done, from where only EOF
 * comes. Tokens other than errors are views of the input, so the source text must outlive them.
 */
#include "gotmpl/lexer.h"

#include <fmt/format.h>

#include <algorithm>

#include "gotmpl/unicode.h"
#include "value/format.h"

namespace gotmpl {

namespace {

constexpr std::string_view kLeftDelim = "{{";
constexpr std::string_view kRightDelim = "}}";
constexpr std::string_view kLeftComment = "/*";
constexpr std::string_view kRightComment = "*/";
constexpr size_t kTrimMarkerLen = 2;  // "- " or " -"

// The space after '-' is what makes it a marker: "{{- 3}}" trims the text before it, while
// "{{-3}}" holds the number -3.
bool hasLeftTrimMarker(std::string_view s) {
  return s.size() >= 2 && s[0] == '-' && isTmplSpace(s[1]);
}
bool hasRightTrimMarker(std::string_view s) {
  return s.size() >= 2 && isTmplSpace(s[0]) && s[1] == '-';
}

// Counts the white space at the end of `s`: 2 for "a \n", and the whole length when there is
// nothing else.
size_t rightTrimLength(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && isTmplSpace(s[s.size() - 1 - n])) ++n;
  return n;
}
size_t leftTrimLength(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && isTmplSpace(s[n])) ++n;
  return n;
}

// Only exact lower-case spellings match. Any other word, "true" and "false" included, comes back
// as Identifier, and lexWord() then picks out the booleans.
Tok keyword(std::string_view w) {
  switch (w.size()) {
    case 2:
      if (w == "if") return Tok::If;
      break;
    case 3:
      if (w == "end") return Tok::End;
      if (w == "nil") return Tok::Nil;
      break;
    case 4:
      if (w == "else") return Tok::Else;
      if (w == "with") return Tok::With;
      break;
    case 5:
      if (w == "block") return Tok::Block;
      if (w == "break") return Tok::Break;
      if (w == "range") return Tok::Range;
      break;
    case 6:
      if (w == "define") return Tok::Define;
      break;
    case 8:
      if (w == "continue") return Tok::Continue;
      if (w == "template") return Tok::Template;
      break;
  }
  return Tok::Identifier;
}

}  // namespace

std::string Token::describe() const {
  switch (type) {
    case Tok::EOF_:
      return "EOF";
    case Tok::Error:
      return std::string(text);
    default:
      break;
  }
  // Dot stands after Block in the enum, so isKeyword() holds for it too and a lone dot is shown as
  // <.>.
  if (isKeyword()) return fmt::format("<{}>", text);
  // The limit is in bytes but the cut below is in runes, so four three-byte characters (12 bytes)
  // are shown whole and still get the "...".
  if (text.size() > 10) {
    // Go's %.10q: at most ten runes, then quoted.
    size_t i = 0;
    for (int n = 0; n < 10 && i < text.size(); ++n) value::decodeUtf8(text, i);
    return value::quote(text.substr(0, i)) + "...";
  }
  return value::quote(text);
}

// The token is whatever lies between start_ and pos_, and may be empty, as for EOF. Its line is
// startLine_, saved when the token began, because line_ has moved on if the token contains
// newlines.
Token Lexer::emit(Tok t) {
  Token tok{t, uint32_t(start_), startLine_, in_.substr(start_, pos_ - start_)};
  start_ = pos_;
  startLine_ = line_;
  return tok;
}

// The message must be in error_ before the token is built, since the token only views it. The
// position reported is the start of the unfinished token, not the byte where scanning stopped.
Token Lexer::error(std::string msg) {
  error_ = std::move(msg);
  Token tok{Tok::Error, uint32_t(start_), startLine_, error_};
  state_ = State::Done;
  return tok;
}

// Every forward move goes through here so that line_ stays in step with pos_. The count is cut to
// what is left of the input, so asking for too much stops at the end.
void Lexer::advance(size_t n) {
  n = std::min(n, in_.size() - pos_);
  line_ += uint32_t(std::count(in_.begin() + pos_, in_.begin() + pos_ + n, '\n'));
  pos_ += n;
}

void Lexer::ignore() {
  start_ = pos_;
  startLine_ = line_;
}

// Looks without moving. `trim` tells " -}}" from a plain "}}", and is written on both outcomes.
bool Lexer::atRightDelim(bool* trim) const {
  std::string_view rest = in_.substr(pos_);
  if (hasRightTrimMarker(rest) && rest.substr(kTrimMarkerLen).starts_with(kRightDelim)) {
    *trim = true;
    return true;
  }
  *trim = false;
  return rest.starts_with(kRightDelim);
}

// Tells whether a word, field or variable may end here. '=' is not in the list, so "$x:=1" lexes
// while "$x=1" fails with a bad character; an assignment needs a space before its '='.
bool Lexer::atTerminator() const {
  if (atEnd()) return true;
  char c = in_[pos_];
  if (isTmplSpace(c)) return true;
  switch (c) {
    case '.':
    case ',':
    case '|':
    case ':':
    case ')':
    case '(':
      return true;
    default:
      break;
  }
  return in_.substr(pos_).starts_with(kRightDelim);
}

// Length of the run of letters, digits and underscores starting at `from`.
size_t Lexer::alnumRun(size_t from) const {
  size_t i = from;
  while (i < in_.size()) {
    unsigned char c = in_[i];
    if (c < 0x80) {
      // ASCII, the common case: no sequence to decode.
      if (!isAlphaNumeric(c)) break;
      ++i;
      continue;
    }
    // Decodes through a copy of the index, so that a character which ends the run is not counted
    // in it.
    size_t j = i;
    char32_t r = value::decodeUtf8(in_, j);
    if (!isAlphaNumeric(r)) break;
    i = j;
  }
  return i - from;
}

// Only lexText() can return false, and it has then switched to LeftDelim, so the loop yields a
// token on its second pass at the latest.
Token Lexer::next() {
  Token out;
  if (pendingParenError_) {
    pendingParenError_ = false;
    return error("unexpected right paren U+0029 ')'");
  }
  for (;;) {
    switch (state_) {
      case State::Done:
        return Token{Tok::EOF_, uint32_t(pos_), line_, {}};
      case State::Text:
        if (lexText(out)) return out;
        break;
      case State::LeftDelim:
        if (lexLeftDelim(out)) return out;
        break;
      case State::InsideAction:
        if (lexInsideAction(out)) return out;
        break;
    }
  }
}

// Text up to the next left delimiter; returns true when a token was produced.
bool Lexer::lexText(Token& out) {
  size_t x = in_.find(kLeftDelim, pos_);
  if (x == std::string_view::npos) {
    advance(in_.size() - pos_);
    // Trailing text goes out first with the state left at Text; the next call comes back here with
    // nothing pending and emits EOF.
    if (pos_ > start_) {
      out = emit(Tok::Text);
      return true;
    }
    out = emit(Tok::EOF_);
    state_ = State::Done;
    return true;
  }
  // For "a \n{{- x}}" trim is 2: the Text token is "a", and the two white space bytes are skipped
  // after it is emitted. The measure starts at start_, so trim cannot exceed the pending text and
  // the subtraction below cannot wrap.
  size_t trim = 0;
  if (hasLeftTrimMarker(in_.substr(x + kLeftDelim.size())))
    trim = rightTrimLength(in_.substr(start_, x - start_));
  advance(x - trim - pos_);
  state_ = State::LeftDelim;
  bool produced = false;
  if (pos_ > start_) {
    out = emit(Tok::Text);
    produced = true;
  }
  advance(trim);
  ignore();
  return produced;
}

// Expects pos_ at "{{". For a comment no LeftDelim is emitted: delimiter and marker are dropped,
// so the parser sees a single Comment token. Otherwise the token is just "{{", with the marker
// skipped after it, and the parenthesis count starts afresh for this action.
bool Lexer::lexLeftDelim(Token& out) {
  advance(kLeftDelim.size());
  bool trim = hasLeftTrimMarker(in_.substr(pos_));
  size_t after = trim ? kTrimMarkerLen : 0;
  if (in_.substr(pos_ + after).starts_with(kLeftComment)) {
    advance(after);
    ignore();
    return lexComment(out);
  }
  out = emit(Tok::LeftDelim);
  advance(after);
  ignore();
  parenDepth_ = 0;
  state_ = State::InsideAction;
  return true;
}

bool Lexer::lexComment(Token& out) {
  advance(kLeftComment.size());
  size_t x = in_.find(kRightComment, pos_);
  if (x == std::string_view::npos) {
    out = error("unclosed comment");
    return true;
  }
  advance(x + kRightComment.size() - pos_);
  bool trim = false;
  if (!atRightDelim(&trim)) {
    out = error("comment ends before closing delimiter");
    return true;
  }
  out = emit(Tok::Comment);
  if (trim) advance(kTrimMarkerLen);
  advance(kRightDelim.size());
  if (trim) advance(leftTrimLength(in_.substr(pos_)));
  ignore();
  state_ = State::Text;
  return true;
}

// The marker is dropped before the token and the white space of the following text after it, so
// the token reads "}}" in both forms. With " -}}\n b" the next text starts at "b".
bool Lexer::lexRightDelim(Token& out) {
  bool trim = hasRightTrimMarker(in_.substr(pos_));
  if (trim) {
    advance(kTrimMarkerLen);
    ignore();
  }
  advance(kRightDelim.size());
  out = emit(Tok::RightDelim);
  if (trim) {
    advance(leftTrimLength(in_.substr(pos_)));
    ignore();
  }
  state_ = State::Text;
  return true;
}

bool Lexer::lexInsideAction(Token& out) {
  bool trim = false;
  // Must come before the white space test, because " -}}" itself starts with a space.
  if (atRightDelim(&trim)) {
    if (parenDepth_ == 0) return lexRightDelim(out);
    out = error("unclosed left paren");
    return true;
  }
  if (atEnd()) {
    out = error("unclosed action");
    return true;
  }
  char c = in_[pos_];
  if (isTmplSpace(c)) {
    out = lexSpace();
    return true;
  }
  switch (c) {
    case '=':
      advance(1);
      out = emit(Tok::Assign);
      return true;
    case ':':
      advance(1);
      if (peekByte() != '=') {
        advance(1);
        out = error("expected :=");
        return true;
      }
      advance(1);
      out = emit(Tok::Declare);
      return true;
    case '|':
      advance(1);
      out = emit(Tok::Pipe);
      return true;
    case '"':
      out = lexQuote('"');
      return true;
    case '`':
      out = lexQuote('`');
      return true;
    case '$':
      advance(1);
      out = lexFieldOrVariable(Tok::Variable);
      return true;
    case '\'':
      out = lexChar();
      return true;
    case '(':
      advance(1);
      out = emit(Tok::LeftParen);
      ++parenDepth_;
      return true;
    case ')':
      advance(1);
      out = emit(Tok::RightParen);
      if (--parenDepth_ < 0) {
        // Reported by the following pull, after the parser has seen the paren.
        pendingParenError_ = true;
      }
      return true;
    default:
      break;
  }
  if (c == '.') {
    // ".5" is a number, while ".a" and a dot before a space or parenthesis go to the field branch.
    // A dot that is the last byte of the input goes to lexNumber().
    if (pos_ + 1 < in_.size() && !(in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9')) {
      advance(1);
      out = lexFieldOrVariable(Tok::Field);
      return true;
    }
    out = lexNumber();
    return true;
  }
  // A sign here belongs to a number; the language has no infix plus or minus.
  if (c == '+' || c == '-' || (c >= '0' && c <= '9')) {
    out = lexNumber();
    return true;
  }
  size_t j = pos_;
  char32_t r = value::decodeUtf8(in_, j);
  if (isAlphaNumeric(r)) {
    out = lexWord();
    return true;
  }
  // Punctuation such as ',' is passed on as a Char for the parser to judge. Being ASCII, it is
  // exactly one byte long.
  if (r < 0x80 && value::isPrint(r)) {
    advance(1);
    out = emit(Tok::Char);
    return true;
  }
  out = error(fmt::format("unrecognized character in action: {}", runeDescription(r)));
  return true;
}

// Needs at least one space at pos_, which the caller has checked. With two spaces before "-}}",
// the first becomes the Space token and the second is left for the next call, where atRightDelim()
// finds " -}}".
Token Lexer::lexSpace() {
  size_t n = 0;
  while (!atEnd() && isTmplSpace(in_[pos_])) {
    advance(1);
    ++n;
  }
  // A space followed by "-}}" belongs to the closing delimiter.
  std::string_view tail = in_.substr(pos_ - 1);
  if (hasRightTrimMarker(tail) && tail.substr(kTrimMarkerLen).starts_with(kRightDelim)) {
    // Step back before the last space so the delimiter sees its trim marker.
    --pos_;
    // advance() only counts forward, so stepping back over a newline has to undo its count by
    // hand.
    if (in_[pos_] == '\n') --line_;
    if (n == 1) {
      Token out;
      lexRightDelim(out);
      return out;
    }
  }
  return emit(Tok::Space);
}

// The token keeps its quotes and its escapes undecoded. A raw string may span lines and ends at
// the next backquote, with backslashes having no meaning in it.
Token Lexer::lexQuote(char q) {
  advance(1);
  for (;;) {
    if (atEnd())
      return error(q == '"' ? "unterminated quoted string" : "unterminated raw quoted string");
    char c = in_[pos_];
    advance(1);
    if (q == '`') {
      if (c == '`') break;
      continue;
    }
    if (c == '\\') {
      // The byte after a backslash is skipped unseen, so \" does not end the string. A newline
      // cannot be escaped this way.
      if (!atEnd() && in_[pos_] != '\n') {
        advance(1);
        continue;
      }
      return error("unterminated quoted string");
    }
    if (c == '\n') return error("unterminated quoted string");
    if (c == '"') break;
  }
  return emit(q == '"' ? Tok::String : Tok::RawString);
}

// Does not check how many characters there are: 'ab' is a valid token here and is refused when
// parseNumber() reads its value.
Token Lexer::lexChar() {
  advance(1);
  for (;;) {
    if (atEnd()) return error("unterminated character constant");
    char c = in_[pos_];
    advance(1);
    if (c == '\\') {
      if (!atEnd() && in_[pos_] != '\n') {
        advance(1);
        continue;
      }
      return error("unterminated character constant");
    }
    if (c == '\n') return error("unterminated character constant");
    if (c == '\'') break;
  }
  return emit(Tok::CharConstant);
}

// A loose scan that only finds where the number ends; the value and stricter rules, such as where
// underscores may stand, are checked by parseNumber().
bool Lexer::scanNumber() {
  auto accept = [&](std::string_view set) {
    if (!atEnd() && set.find(in_[pos_]) != std::string_view::npos) {
      advance(1);
      return true;
    }
    return false;
  };
  auto acceptRun = [&](std::string_view set) {
    while (accept(set)) {
    }
  };
  accept("+-");
  std::string_view digits = "0123456789_";
  if (accept("0")) {
    if (accept("xX"))
      digits = "0123456789abcdefABCDEF_";
    else if (accept("oO"))
      digits = "01234567_";
    else if (accept("bB"))
      digits = "01_";
  }
  acceptRun(digits);
  if (accept(".")) acceptRun(digits);
  // The length of the digit set tells the base: 11 is decimal, 23 hexadecimal. In hexadecimal 'e'
  // is a digit, so the exponent is written with 'p'.
  if (digits.size() == 11 && accept("eE")) {
    accept("+-");
    acceptRun("0123456789_");
  }
  if (digits.size() == 23 && accept("pP")) {
    accept("+-");
    acceptRun("0123456789_");
  }
  accept("i");
  size_t j = pos_;
  // A letter or digit right after the number spoils it, and is taken in so that the message shows
  // it: "3x" is reported whole.
  if (!atEnd() && isAlphaNumeric(value::decodeUtf8(in_, j))) {
    advance(j - pos_);
    return false;
  }
  return true;
}

Token Lexer::lexNumber() {
  if (!scanNumber())
    return error(
        fmt::format("bad number syntax: {}", value::quote(in_.substr(start_, pos_ - start_))));
  // A sign touching the number opens the imaginary part of a complex constant, which must end in
  // 'i': "1+2i" is one token, "1+2" an error.
  char sign = peekByte();
  if (sign == '+' || sign == '-') {
    if (!scanNumber() || in_[pos_ - 1] != 'i')
      return error(
          fmt::format("bad number syntax: {}", value::quote(in_.substr(start_, pos_ - start_))));
    return emit(Tok::Complex);
  }
  return emit(Tok::Number);
}

Token Lexer::lexWord() {
  advance(alnumRun(pos_));
  std::string_view word = in_.substr(start_, pos_ - start_);
  // A word must be properly ended: "if(" is fine, but a quote straight after a word is a bad
  // character.
  if (!atTerminator()) {
    size_t j = pos_;
    return error(fmt::format("bad character {}", runeDescription(value::decodeUtf8(in_, j))));
  }
  Tok k = keyword(word);
  if (k != Tok::Identifier) return emit(k);
  if (word == "true" || word == "false") return emit(Tok::Bool);
  return emit(Tok::Identifier);
}

// Called with the '.' or '$' already consumed. Alone, '.' becomes Dot and '$' stays a Variable. As
// '.' is a terminator, ".a.b" comes out as two Field tokens, ".a" and ".b".
Token Lexer::lexFieldOrVariable(Tok t) {
  if (atTerminator()) return emit(t == Tok::Variable ? Tok::Variable : Tok::Dot);
  advance(alnumRun(pos_));
  if (!atTerminator()) {
    size_t j = pos_;
    return error(fmt::format("bad character {}", runeDescription(value::decodeUtf8(in_, j))));
  }
  return emit(t);
}

}  // namespace gotmpl
