/*
 * Checks the template engine from the outside, by rendering small texts and comparing the output
 * and the error message. Most tests go through render, which builds a new template for each call,
 * and several run a table of cases over one shared value. Output and error are checked separately,
 * because a failed execution still leaves the text written before the failure. The later tests
 * cover nesting, size and recursion limits, methods on records, malformed input, and one parsed
 * template shared by several threads.
 */
#include "gotmpl/template.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "value/limits.h"

namespace gotmpl {
namespace {

using value::Value;

// Both fields can be filled at once: an execution error leaves the partial output in out.
struct Rendered {
  std::string out;
  std::string err;  // empty when the rendering succeeded
};

// Missing keys are errors unless the caller asks otherwise, which differs from the engine's own
// default. A parse error returns before execution, so out is then empty.
Rendered render(std::string_view text, const Value* data, std::vector<const FuncMap*> layers = {},
                MissingKey mk = MissingKey::Error) {
  Template t("stringTemplate");
  t.funcs(std::move(layers)).missingKey(mk);
  Rendered r;
  if (auto st = t.parse(text); !st) {
    r.err = st.error().message();
    return r;
  }
  if (auto st = t.execute(r.out, data); !st) r.err = st.error().message();
  return r;
}

// A table with typed parameters, as the function library declares them.
const FuncMap& typedFuncs() {
  // Templates keep pointers to the tables, so this one is static and outlives each template that
  // uses it.
  static const FuncMap m = {
      {"upper",
       {{Param::String},
        std::nullopt,
        [](auto a) -> errors::Result<Value> {
          std::string s = a[0].asString();
          // The cast matters because toupper is undefined for negative values, which a plain char
          // can hold for bytes above 0x7F.
          for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
          return Value::String(s);
        }}},
      {"add64",
       {{Param::Int64, Param::Int64},
        std::nullopt,
        [](auto a) -> errors::Result<Value> { return Value::Int64(a[0].asInt() + a[1].asInt()); }}},
      {"join",
       {{Param::String},
        Param::Any,
        [](auto a) -> errors::Result<Value> {
          std::string s;
          // Item 0 is the separator, so the joined items start at 1 and the separator goes before
          // each of them but the first: "-", "a", "b", nil gives "a", "-b", "-nil". An item that
          // is neither text nor nil shows as "?".
          for (size_t i = 1; i < a.size(); ++i)
            s += (i > 1 ? a[0].asString() : "") + (a[i].isString() ? a[i].asString()
                                                   : a[i].isNil()  ? "nil"
                                                                   : "?");
          return Value::String(s);
        }}},
      {"first",
       {{Param::List},
        std::nullopt,
        [](auto a) -> errors::Result<Value> {
          // A list parameter accepts nil, so the nil test has to come before list() is asked for.
          // Both nil and an empty list give a nil result, which prints as "<no value>".
          if (a[0].isNil() || a[0].list().empty()) return Value();
          return a[0].list()[0];
        }}},
      {"boom",
       {{Param::String},
        std::nullopt,
        [](auto a) -> errors::Result<Value> {
          return errors::fail("it broke: " + a[0].asString());
        }}},
  };
  return m;
}

// The key n is present with a nil value, which is not the same as a missing key. The lists l and
// sl differ in element type: l passes as []interface {}, while sl is a []string and is refused for
// such a parameter.
Value sampleData() {
  value::Map m;
  m["s"] = Value::String("abc");
  m["i"] = Value::Int(3);
  m["n"] = Value();
  m["l"] = Value::FromList({Value::String("x"), Value::String("y")});
  m["sl"] = Value::FromList({Value::String("p")}, value::GoType::String);
  return Value::FromMap(std::move(m));
}

// Literals and values follow different rules. The literal 1 fits an int64 parameter, but .i, an
// int, is refused, and the two cases have different messages. A piped value becomes the last
// argument, so "c" piped into join "-" "a" "b" gives "a-b-c".
TEST(TemplateFunctions, ArgumentsAreConvertedToParameterTypes) {
  const Value data = sampleData();
  struct Case {
    const char* text;
    const char* out;
    const char* err;  // suffix of the error after "at <...>: "
  } cases[] = {
      {"{{ upper \"a\" }}{{ .s | upper }}", "AABC", nullptr},
      {"{{ upper 1 }}", "", "at <1>: expected string; found 1"},
      {"{{ upper .i }}", "", "at <.i>: wrong type for value; expected string; got int"},
      {"{{ upper .n }}", "", "at <.n>: wrong type for value; expected string; got interface {}"},
      {"{{ upper nil }}", "", "at <nil>: cannot assign nil to string"},
      {"{{ add64 1 2 }}", "3", nullptr},
      {"{{ add64 .i 2 }}", "", "at <.i>: wrong type for value; expected int64; got int"},
      {"{{ add64 1.5 2 }}", "", "at <1.5>: expected integer; found 1.5"},
      {"{{ join \"-\" \"a\" \"b\" nil }}", "a-b-nil", nullptr},
      {"{{ \"c\" | join \"-\" \"a\" \"b\" }}", "a-b-c", nullptr},
      {"{{ join }}", "", "at <join>: wrong number of args for join: want at least 1 got 0"},
      {"{{ upper \"a\" \"b\" }}", "", "at <upper>: wrong number of args for upper: want 1 got 2"},
      {"{{ first .l }} {{ first nil }}", "x <no value>", nullptr},
      {"{{ first .sl }}", "",
       "at <.sl>: wrong type for value; expected []interface {}; got []string"},
      {"{{ first 1 }}", "", "at <1>: can't handle 1 for arg of type []interface {}"},
      {"a{{ boom \"x\" }}b", "a", "at <boom \"x\">: error calling boom: it broke: x"},
  };
  for (const auto& c : cases) {
    Rendered r = render(c.text, &data, {&typedFuncs()});
    EXPECT_EQ(r.out, c.out) << c.text;
    if (c.err) {
      // Only the line is pinned here; the column varies from row to row and is left unchecked
      // between this prefix and the suffix below.
      EXPECT_TRUE(r.err.starts_with("template: stringTemplate:1:")) << r.err;
      EXPECT_TRUE(r.err.ends_with(c.err)) << c.text << " gave " << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.text;
    }
  }
}

TEST(TemplateFunctions, TablesAreSearchedInOrderBeforeBuiltins) {
  // This table shadows a built-in (len) and a name of the second table (upper), so one rendering
  // shows both precedences. The name print is in neither table and falls through to the built-in.
  FuncMap tool = {{"len",
                   {{Param::Any},
                    std::nullopt,
                    [](auto) -> errors::Result<Value> { return Value::String("tool len"); }}},
                  {"upper", {{Param::String}, std::nullopt, [](auto) -> errors::Result<Value> {
                               return Value::String("tool upper");
                             }}}};
  Rendered r =
      render("{{ len \"abc\" }}|{{ upper \"a\" }}|{{ print 1 }}", nullptr, {&tool, &typedFuncs()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "tool len|tool upper|1");
  // Without the tables the same names are the engine's own or unknown.
  EXPECT_EQ(render("{{ len \"abc\" }}", nullptr).out, "3");
  // An unknown name already fails the parse, so the message has a line but no column and no
  // "executing" part.
  EXPECT_EQ(render("{{ upper \"a\" }}", nullptr).err,
            "template: stringTemplate:1: function \"upper\" not defined");
}

TEST(TemplateExecution, KeepsOutputWrittenBeforeAnError) {
  const Value data = sampleData();
  // The error column counts from zero: "second {{ " is 10 bytes long, so .missing stands at 2:10.
  // The text before the action on that line has already been written when the lookup fails.
  Rendered r = render("first {{ .s }}\nsecond {{ .missing }} never", &data);
  EXPECT_EQ(r.out, "first abc\nsecond ");
  EXPECT_EQ(r.err,
            "template: stringTemplate:2:10: executing \"stringTemplate\" at <.missing>: map has no "
            "entry for key "
            "\"missing\"");
  // The zero value of an untyped map element is nil, hence "<no value>" here and not empty text.
  Rendered zero = render("first {{ .s }}\nsecond {{ .missing }} end", &data, {}, MissingKey::Zero);
  EXPECT_EQ(zero.err, "");
  EXPECT_EQ(zero.out, "first abc\nsecond <no value> end");
}

TEST(TemplateExecution, RecordsAreReachedByExactFieldName) {
  value::Record rec;
  rec.typeName = "state.ReleaseSpec";
  rec.fields = {
      {"Name", Value::String("web")},
      {"Labels", Value::FromMap({{"tier", Value::String("front")}}, value::GoType::String)}};
  value::Record top;
  top.typeName = "state.ReleaseTemplateData";
  top.fields = {{"Release", Value::FromRecord(rec)}};
  const Value data = Value::FromRecord(top);
  EXPECT_EQ(render("{{ .Release.Name }}/{{ .Release.Labels.tier }}", &data).out, "web/front");
  // Field names are matched with their case, so name does not find Name. The column is that of the
  // failing link in the chain: "{{ " takes 3 bytes and ".Release" 8, which gives 11.
  EXPECT_EQ(render("{{ .Release.name }}", &data).err,
            "template: stringTemplate:1:11: executing \"stringTemplate\" at <.Release.name>: can't "
            "evaluate field "
            "name in type state.ReleaseSpec");
  // A missing key of a map[string]string is its zero value, the empty text, under missingkey=zero.
  EXPECT_EQ(render("[{{ .Release.Labels.none }}]", &data, {}, MissingKey::Zero).out, "[]");
  EXPECT_EQ(render("{{ .Release.Name 1 }}", &data).err,
            "template: stringTemplate:1:11: executing \"stringTemplate\" at <.Release.Name>: Name "
            "has arguments but "
            "cannot be invoked as function");
}

TEST(TemplateLimits, DeepNestingParsesAndRuns) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot record stacks this deep";
#endif
  // Nesting this deep would overflow an ordinary thread stack if each level used a plain recursive
  // call without a check. Since render also destroys the template, freeing the deep tree is
  // covered as well.
  const int n = 100000;
  std::string parens = "{{ " + std::string(n, '(') + "1" + std::string(n, ')') + " }}";
  EXPECT_EQ(render(parens, nullptr).out, "1");
  std::string ifs;
  for (int i = 0; i < 50000; ++i) ifs += "{{ if 1 }}";
  ifs += "x";
  for (int i = 0; i < 50000; ++i) ifs += "{{ end }}";
  EXPECT_EQ(render(ifs, nullptr).out, "x");
  std::string unclosed = "{{ " + std::string(n, '(');
  EXPECT_EQ(render(unclosed, nullptr).err, "template: stringTemplate:1: unclosed action");
}

TEST(TemplateLimits, RecursiveTemplatesStopAtTheDepthLimit) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot record stacks this deep";
#endif
  // The reported place is the call inside a, not the outer one. The define action takes 16 bytes
  // and "{{ template " another 12, so the name argument stands at column 28.
  Rendered r =
      render("{{ define \"a\" }}{{ template \"a\" . }}{{ end }}{{ template \"a\" . }}", nullptr);
  EXPECT_EQ(r.err,
            "template: stringTemplate:1:28: executing \"a\" at <{{template \"a\" .}}>: exceeded "
            "maximum template "
            "depth (100000)");
}

TEST(TemplateLimits, HugeTextIsCopiedUnchanged) {
  std::string text(8 << 20, 'x');
  text += "{{ 1 }}";
  Rendered r = render(text, nullptr);
  EXPECT_EQ(r.err, "");
  // The 7 bytes of "{{ 1 }}" become the single byte "1", so the output is 6 bytes shorter than the
  // text.
  EXPECT_EQ(r.out.size(), text.size() - 6);
}

TEST(TemplateLimits, OversizedResultsAndFailedAllocationsFailTheCall) {
  // Wraps a generator as a function without parameters, so that each row below can fail in its own
  // way when called.
  auto body = [](auto make) {
    return Func{{}, std::nullopt, [make](auto) -> errors::Result<Value> { return make(); }};
  };
  // Exceptions thrown by a function come back as errors naming that function. One huge result is a
  // single byte over the limit and fails its own call. A half is 134217729 bytes, so one fits but
  // two make 268435458, and the failure is then reported for the output instead.
  const FuncMap funcs = {
      {"tooDeep", body([]() -> Value { throw value::LimitError("cannot copy a value nested"); })},
      {"noMemory", body([]() -> Value { throw std::bad_alloc(); })},
      {"huge", body([] { return Value::String(std::string(value::kMaxTextSize + 1, 'x')); })},
      {"half", body([] { return Value::String(std::string(value::kMaxTextSize / 2 + 1, 'x')); })},
  };
  Value self = Value::NewMap();
  // The map now holds itself, so printing or comparing it without a cycle check would not end.
  self.map()["me"] = self;
  const struct {
    const char* text;
    std::string err;
  } cases[] = {
      {"{{ tooDeep }}", "at <tooDeep>: error calling tooDeep: cannot copy a value nested"},
      {"{{ noMemory }}", "at <noMemory>: error calling noMemory: out of memory"},
      {"{{ huge }}",
       "at <huge>: error calling huge: a text of 268435457 bytes passes the limit of 268435456 "
       "bytes"},
      {"{{ half }}{{ half }}", "at <half>: template output passes the limit of 268435456 bytes"},
      {"{{ printf \"%v\" . }}",
       "at <printf \"%v\" .>: error calling printf: cannot print a value that contains itself"},
      {"{{ eq . . }}", "at <eq . .>: error calling eq: cannot print a value that contains itself"},
      {"{{ . }}", "at <.>: cannot print a value that contains itself"},
  };
  for (const auto& c : cases) {
    Rendered r = render(c.text, &self, {&funcs});
    EXPECT_TRUE(r.err.ends_with(c.err)) << c.text << ": " << r.err;
    if (std::string_view(c.text) == "{{ . }}") {
      EXPECT_EQ(r.out, "");  // nothing half-printed
    }
  }
  // Breaks the cycle, since a map that holds itself would otherwise keep itself alive.
  self.map().clear();
}

TEST(TemplateMethods, RecordsAnswerTheirTypesMethods) {
  // demo.Point: x and y unexported; Sum on the value, the others on the pointer only.
  // Held in a map, a record is an interface {} to messages.
  auto point = [](int64_t x, int64_t y, bool pointer) {
    return Value::FromRecord(
        {"demo.Point", {{"x", Value::Int(x)}, {"y", Value::Int(y)}}, pointer, {}});
  };
  // Reads a coordinate by position, so it relies on point listing x first and y second.
  auto coord = [](const Value& p, size_t i) { return p.record().fields[i].second.asInt(); };
  MethodTable methods;
  methods["Sum"] = {{}, false, false, [coord](const Value& self, auto) -> errors::Result<Value> {
                      return Value::Int(coord(self, 0) + coord(self, 1));
                    }};
  methods["Scale"] = {{{Param::Int, {}}},
                      true,
                      false,
                      [coord, point](const Value& self, auto a) -> errors::Result<Value> {
                        if (a[0].asInt() < 0) return errors::fail("negative factor");
                        int64_t k = a[0].asInt();
                        // The result is a plain value, not a pointer, yet Sum can still be called
                        // on it: (1, 2) scaled by 3 is (3, 6), and the sum is 9.
                        return point(coord(self, 0) * k, coord(self, 1) * k, false);
                      }};
  // The type name narrows Any: a string, a list and a demo.Point held by value are refused before
  // the body runs.
  methods["Near"] = {{{Param::Any, "*demo.Point"}},
                     true,
                     false,
                     [coord](const Value& self, auto a) -> errors::Result<Value> {
                       // Nil does pass the type check, so the body must handle it before coord
                       // reads the argument as a record.
                       if (a[0].isNil()) return errors::fail("nil point");
                       // Only x is compared, which is why p (1, 2) and q (1, 5) count as near.
                       return Value::Bool(coord(self, 0) == coord(a[0], 0));
                     }};
  // The second flag is set for this method alone; its nil result prints as "<nil>", unlike the
  // "<no value>" of a nil from an ordinary function.
  methods["Check"] = {{}, true, true, [](const Value&, auto) -> errors::Result<Value> {
                        return Value();  // no error
                      }};
  // Methods are registered under the type name and not handed to render; records reach them
  // through their typeName.
  registerMethods("demo.Point", std::move(methods));
  Value data = Value::FromMap({{"p", point(1, 2, true)},
                               {"q", point(1, 5, true)},
                               {"v", point(3, 4, false)},
                               {"l", Value::NewList()}});
  const struct {
    const char* text;
    const char* out;
    const char* err;  // the end of the message
  } cases[] = {
      {"{{ .p.Sum }} {{ .v.Sum }} {{ (.p.Scale 3).Sum }}", "3 7 9", ""},
      {"{{ .p.Near .q }} {{ .q | .p.Near }} {{ .p.Check }}", "true true <nil>", ""},
      {"{{ .v.Scale 2 }}", "", "can't evaluate field Scale in type interface {}"},
      {"{{ .p.Scale }}", "", "wrong number of args for Scale: want 1 got 0"},
      {"{{ .p.Sum 1 }}", "", "wrong number of args for Sum: want 0 got 1"},
      {"{{ .p.Scale \"2\" }}", "", "expected integer; found \"2\""},
      {"{{ .p.Scale -1 }}", "", "at <.p.Scale>: error calling Scale: negative factor"},
      {"{{ .p.Near \"x\" }}", "", "can't handle \"x\" for arg of type *demo.Point"},
      {"{{ .p.Near .v }}", "", "wrong type for value; expected *demo.Point; got demo.Point"},
      {"{{ .p.Near .l }}", "", "wrong type for value; expected *demo.Point; got []interface {}"},
      {"{{ .p.Near nil }}", "", "error calling Near: nil point"},
      {"{{ .p.x }}", "", "x is an unexported field of struct type interface {}"},
      {"{{ .p.Missing }}", "", "can't evaluate field Missing in type interface {}"},
  };
  for (const auto& c : cases) {
    Rendered r = render(c.text, &data);
    EXPECT_EQ(r.out, c.out) << c.text;
    EXPECT_TRUE(r.err.ends_with(c.err)) << c.text << ": " << r.err;
    // An empty suffix matches any message, so the rows that expect success need this exact check.
    if (*c.err == 0) {
      EXPECT_EQ(r.err, "") << c.text;
    }
  }
}

TEST(TemplateFuzz, MalformedInputEndsInAnErrorNotACrash) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot record stacks this deep";
#endif
  // Many inputs stop inside a token, such as a string cut off after its backslash; others parse
  // but fail when run. The template that calls itself ends at the depth limit, and the last number
  // is 2^63, one more than an int64 can hold.
  const char* inputs[] = {
      "{{",
      "}}{{",
      "{{ (",
      "{{ \"\\",
      "{{ '\\",
      "{{ `",
      "{{/*",
      "{{- /* -}}",
      "{{ $ := }}",
      "{{ range $i, $j := . }}{{ break }}",
      "{{ define \"a\" }}{{ template \"a\" }}{{ end }}{{ template \"a\" }}",
      "{{ .a.b.c.d.e }}",
      "{{ index .l 99 }}",
      "{{ 0x }}",
      "{{ 1e }}",
      "{{ .r.Name.x }}",
      "{{ else }}",
      "{{ end }}",
      "{{ template \"nope\" }}",
      "{{ 9223372036854775808 }}",
  };
  const Value data = sampleData();
  for (const char* in : inputs) {
    Rendered r = render(in, &data, {&typedFuncs()});
    // Only the prefix is checked: the point is that each input ends in a reported error, whatever
    // its wording.
    EXPECT_TRUE(r.err.starts_with("template: stringTemplate:")) << in << " gave " << r.err;
  }
}

TEST(TemplateFuzz, OddButValidInputRenders) {
  const Value data = sampleData();
  Rendered r = render("{{ upper .s }} {{ add64 1 2 }} {{ first .l }}", &data, {&typedFuncs()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "ABC 3 x");
  // The star takes 1 as the width, which leaves no operand for the d itself.
  r = render("{{ printf \"%*d\" 1 }}", &data);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "%!d(MISSING)");
  // Text that is not UTF-8 is copied byte for byte.
  r = render("\xff\xfe{{ \"\xff\" }}", &data);
  EXPECT_EQ(r.err, "");
  // Only the bytes outside the action are pinned; how the invalid byte inside the string literal
  // comes out is left open.
  EXPECT_TRUE(r.out.starts_with("\xff\xfe")) << r.out;
}

TEST(TemplateConcurrency, OneParsedTemplateRunsOnManyThreads) {
  Template t("stringTemplate");
  t.missingKey(MissingKey::Error);
  ASSERT_TRUE(t.parse("{{ range .l }}{{ . }}{{ end }}").has_value());
  const Value data = sampleData();
  std::vector<std::jthread> threads;
  // Sized before the threads start, so the elements do not move, and each thread writes only to
  // its own.
  std::vector<std::string> outs(8);
  for (size_t i = 0; i < outs.size(); ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 200; ++k) {
        // Since execute appends, each round must start from an empty string, or the result would
        // grow to "xyxy" and beyond.
        outs[i].clear();
        (void)t.execute(outs[i], &data);
      }
    });
  // Destroying a jthread joins it, so all writes are finished before the outputs are read.
  threads.clear();
  for (const auto& o : outs) EXPECT_EQ(o, "xy");
}

}  // namespace
}  // namespace gotmpl
