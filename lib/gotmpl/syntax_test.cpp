// The lexer and the parser on their own: token streams and parse trees as the
// Go engine produces them, without executing anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gotmpl/lexer.h"
#include "gotmpl/node.h"
#include "gotmpl/template.h"

namespace gotmpl {
namespace {

// Short labels for the expected token lists. Punctuation is spelled as in a template, so an
// expected list reads much like its input.
std::string tokName(Tok t) {
  switch (t) {
    case Tok::Error:
      return "error";
    case Tok::Bool:
      return "bool";
    case Tok::Char:
      return "char";
    case Tok::CharConstant:
      return "charconst";
    case Tok::Comment:
      return "comment";
    case Tok::Complex:
      return "complex";
    case Tok::Assign:
      return "=";
    case Tok::Declare:
      return ":=";
    case Tok::EOF_:
      return "EOF";
    case Tok::Field:
      return "field";
    case Tok::Identifier:
      return "ident";
    case Tok::LeftDelim:
      return "{{";
    case Tok::LeftParen:
      return "(";
    case Tok::Number:
      return "number";
    case Tok::Pipe:
      return "|";
    case Tok::RawString:
      return "raw";
    case Tok::RightDelim:
      return "}}";
    case Tok::RightParen:
      return ")";
    case Tok::Space:
      return "space";
    case Tok::String:
      return "string";
    case Tok::Text:
      return "text";
    case Tok::Variable:
      return "var";
    // Covers dot and nil too, which is why the cases expect "keyword:." and "keyword:nil". The
    // text that lex() appends tells the keywords apart. A new token kind without its own case
    // would also show up here.
    default:
      return "keyword";
  }
}

// Every token up to EOF as "kind:text" (delimiters, parentheses, the pipe and
// EOF as their kind alone; an error as "error:message").
std::vector<std::string> lex(std::string_view in) {
  std::vector<std::string> out;
  Lexer l(in);
  for (;;) {
    Token t = l.next();
    std::string k = tokName(t.type);
    // An error token carries its message as text, so the exact wording is part of what the cases
    // check.
    if (t.type == Tok::Error)
      out.push_back("error:" + std::string(t.text));
    else if (t.type == Tok::Text || t.type == Tok::Space || t.isKeyword() || t.type == Tok::Field ||
             t.type == Tok::Variable || t.type == Tok::Identifier || t.type == Tok::Number ||
             t.type == Tok::String || t.type == Tok::RawString || t.type == Tok::CharConstant ||
             t.type == Tok::Bool || t.type == Tok::Char || t.type == Tok::Comment ||
             t.type == Tok::Complex)
      out.push_back(k + ":" + std::string(t.text));
    else
      out.push_back(k);
    // An error ends the stream just as EOF does, so an expected list finishes with one of the two
    // and has no EOF after an error.
    if (t.type == Tok::EOF_ || t.type == Tok::Error) return out;
  }
}

// Pins down what the parser relies on. A dotted path arrives as one field token per name, spaces
// inside actions are tokens, and trim markers vanish together with the whitespace they remove. A
// comment comes without delimiters around it. Keywords are accepted in whatever order, since
// grammar is left to the parser, but an unmatched right parenthesis is already an error here.
TEST(Lexer, TokenStreams) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  } cases[] = {
      {"", {"EOF"}},
      {"plain text", {"text:plain text", "EOF"}},
      {"a {{.A.B}} b", {"text:a ", "{{", "field:.A", "field:.B", "}}", "text: b", "EOF"}},
      {"{{$x := 1}}{{$x = 2}}",
       {"{{", "var:$x", "space: ", ":=", "space: ", "number:1", "}}", "{{", "var:$x",
        "space: ", "=", "space: ", "number:2", "}}", "EOF"}},
      {"{{\"q\\\"\" `raw` 'c' 1.5e3 0x1F -7 true nil .}}",
       {"{{",      "string:\"q\\\"\"", "space: ", "raw:`raw`",
        "space: ", "charconst:'c'",    "space: ", "number:1.5e3",
        "space: ", "number:0x1F",      "space: ", "number:-7",
        "space: ", "bool:true",        "space: ", "keyword:nil",
        "space: ", "keyword:.",        "}}",      "EOF"}},
      {"{{if else end range with define template block break continue}}",
       {"{{",      "keyword:if",
        "space: ", "keyword:else",
        "space: ", "keyword:end",
        "space: ", "keyword:range",
        "space: ", "keyword:with",
        "space: ", "keyword:define",
        "space: ", "keyword:template",
        "space: ", "keyword:block",
        "space: ", "keyword:break",
        "space: ", "keyword:continue",
        "}}",      "EOF"}},
      {"{{(.X).Y | f}}",
       {"{{", "(", "field:.X", ")", "field:.Y", "space: ", "|", "space: ", "ident:f", "}}", "EOF"}},
      {"a  {{- 3 -}}  b", {"text:a", "{{", "number:3", "}}", "text:b", "EOF"}},
      {"x{{/* note */}}y", {"text:x", "comment:/* note */", "text:y", "EOF"}},
      {"{{\"abc}}", {"{{", "error:unterminated quoted string"}},
      {"{{3 )}}", {"{{", "number:3", "space: ", ")", "error:unexpected right paren U+0029 ')'"}},
      {"{{ @ }}", {"{{", "space: ", "char:@", "space: ", "}}", "EOF"}},  // left to the parser
      {"{{/* open", {"error:unclosed comment"}},
      {"{{.A", {"{{", "field:.A", "error:unclosed action"}},
      {"{{ \x01 }}", {"{{", "space: ", "error:unrecognized character in action: U+0001"}},
      {"{{ \xc3\xa9 }}", {"{{", "space: ", "ident:\xc3\xa9", "space: ", "}}", "EOF"}},  // a letter
      {"{{ \xc2\xa7 }}",
       {"{{", "space: ", "error:unrecognized character in action: U+00A7 '\xc2\xa7'"}},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the input is
  // printed to identify the one that failed.
  for (const Case& c : cases) EXPECT_EQ(lex(c.in), c.want) << c.in;
}

TEST(Parser, TreesAndErrors) {
  struct Case {
    std::string in;
    std::string want;  // the tree as the engine prints it, or the parse error
  } cases[] = {
      {"a{{.A.B}}b", "a{{.A.B}}b"},
      {"{{$x := 1}}{{$x}}", "{{$x := 1}}{{$x}}"},
      {"{{if .A}}a{{else if .B}}b{{else}}c{{end}}",
       "{{if .A}}a{{else}}{{if .B}}b{{else}}c{{end}}{{end}}"},
      {"{{range $i, $e := .L}}{{$e}}{{else}}none{{end}}",
       "{{range $i, $e := .L}}{{$e}}{{else}}none{{end}}"},
      {"{{with .A}}{{.}}{{end}}", "{{with .A}}{{.}}{{end}}"},
      {"{{\"a\" | printf \"%s-%d\" 3}}", "{{\"a\" | printf \"%s-%d\" 3}}"},
      {"{{(len .L) | print}}", "{{(len .L) | print}}"},
      {"{{template \"x\" .}}", "{{template \"x\" .}}"},
      {"a  {{- 1 -}}  b", "a{{1}}b"},
      {"{{ @ }}", "template: t:1: unexpected \"@\" in command"},
      {"{{if}}{{end}}", "template: t:1: missing value for if"},
      {"{{end}}", "template: t:1: unexpected {{end}}"},
      {"{{if .A}}", "template: t:1: unexpected EOF"},
      {"{{$x}}", "template: t:1: undefined variable \"$x\""},
      {"a\n{{nofunc 1}}", "template: t:2: function \"nofunc\" not defined"},
      {"{{.A", "template: t:1: unclosed action"},
      {"{{range .L}}{{break 1}}{{end}}", "template: t:1: unexpected \"1\" in {{break}}"},
  };
  for (const Case& c : cases) {
    // A fresh template for each case keeps trees from one input from clashing with those of the
    // next. Its name is the "t" in the expected "template: t:1:" prefix.
    Template t("t");
    auto st = t.parse(c.in);
    // The main text is stored under the template's own name, so looking up "t" gives the tree just
    // parsed. The error is read only when parsing failed, which lets one string hold either
    // outcome.
    std::string got = st ? t.lookup("t")->str() : st.error().message();
    EXPECT_EQ(got, c.want) << c.in;
  }
}

}  // namespace
}  // namespace gotmpl
