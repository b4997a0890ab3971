// The tool's own template functions, called through the context's table.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fs/file.h"
#include "fs/temp.h"
#include "tmpl/context.h"
#include "tmpl/get_or_nil.h"
#include "value/format.h"

namespace {

using value::Value;

// Builds a new table for each call, after the test has filled in the context. A name the table
// lacks comes back as an ordinary error, so a test that expects a failure also compares the
// message where it can; otherwise a misspelt function name would look like the failure it wants.
errors::Result<Value> call(const tmpl::Context& ctx, const std::string& name,
                           std::vector<Value> args) {
  auto table = ctx.createFuncMap();
  auto it = table.find(name);
  if (it == table.end()) return errors::fail("no function " + name);
  return it->second.call(args);
}

// An empty list here still makes a list value, which is not the same as the nil Value() that one
// exec test passes in its place.
Value texts(std::initializer_list<const char*> items) {
  value::List l;
  for (const char* s : items) l.push_back(Value::String(s));
  return Value::FromList(std::move(l));
}

TEST(ContextFuncs, TableHasTheEightFunctions) {
  // Both modes must offer the same names, or a text using a function that only one of them had
  // could not be rendered in both.
  for (bool pre : {false, true}) {
    tmpl::Context ctx;
    ctx.preRender = pre;
    auto table = ctx.createFuncMap();
    for (const char* name : {"exec", "readFile", "toYaml", "fromYaml", "setValueAtPath",
                             "requiredEnv", "get", "getOrNil"})
      EXPECT_TRUE(table.contains(name)) << name;
    // The loop above would not notice an additional function; the size does.
    EXPECT_EQ(table.size(), 8u);
  }
}

TEST(Exec, InputLargerThanAPipeBufferComesBackUnchanged) {
  std::string input;
  // The text grows to at least 1 MiB, well past the 64 KiB a Linux pipe holds by default. If exec
  // wrote all the input before reading any output, cat would block on its full output pipe and
  // both sides would wait for ever. The numbered lines make a lost, repeated or swapped chunk show
  // up in the comparison.
  for (int i = 0; input.size() < (1 << 20); ++i) input += "line " + std::to_string(i) + "\n";
  tmpl::Context ctx;
  auto r = call(ctx, "exec", {Value::String("cat"), texts({}), Value::String(input)});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->asString(), input);
}

TEST(Exec, FailureNamesCommandAndArgumentsButNotStderr) {
  tmpl::Context ctx;
  // The command writes to both streams before it exits with 1. The two words do appear in the
  // expected message, but only as part of the quoted argument, so the exact comparison proves that
  // neither stream was added to it.
  auto r =
      call(ctx, "exec",
           {Value::String("sh"), texts({"-c", "echo secret-out; echo secret-err >&2; exit 1"})});
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error().message(),
      "exec cmd=sh args=[-c, echo secret-out; echo secret-err >&2; exit 1] failed: exit status 1");
  // Here the failure comes from looking the program up, not from an exit status, yet the message
  // starts with the same command and argument list.
  auto missing = call(ctx, "exec", {Value::String("qd-no-such-program"), texts({"a", "b"})});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "exec cmd=qd-no-such-program args=[a, b] failed: exec: \"qd-no-such-program\": "
            "executable file not found "
            "in $PATH");
}

TEST(Exec, OutputKeepsItsLineBreakAndRunsInBasePath) {
  auto dir = fs::makeTempDir("", "qd-exec-");
  ASSERT_TRUE(dir);
  tmpl::Context ctx;
  ctx.basePath = *dir;
  // A nil argument list is accepted and means no arguments.
  auto r = call(ctx, "exec", {Value::String("pwd"), Value()});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->asString(), *dir + "\n");
  // Arguments are passed as they are, never through a shell.
  auto echo = call(ctx, "exec", {Value::String("echo"), texts({"$HOME", "a;b", "*"})});
  ASSERT_TRUE(echo);
  // A shell would have expanded $HOME and the star and ended the command at the semicolon; each
  // argument arriving literally shows that none was involved.
  EXPECT_EQ(echo->asString(), "$HOME a;b *\n");
  fs::removeAll(*dir);
}

TEST(Exec, ArgumentsMustBeTexts) {
  tmpl::Context ctx;
  // The index counts from zero and points at the offending element, while the bracketed list shows
  // all the arguments. For a nil element the type is printed the way Go formats a nil with %s.
  const struct {
    Value args;
    const char* message;
  } cases[] = {
      {Value::FromList({Value::String("a"), Value::Int(1)}),
       "unexpected type of arg \"int\" in args [a 1] at index 1"},
      {Value::FromList({Value::String("a"), Value()}),
       "unexpected type of arg \"%!s(<nil>)\" in args [a <nil>] at index 1"},
      {Value::FromList({Value::FromList({})}),
       "unexpected type of arg \"[]interface {}\" in args [[]] at index 0"},
  };
  for (const auto& c : cases) {
    // The command is one that exists, so the error can only come from checking the arguments.
    auto r = call(ctx, "exec", {Value::String("echo"), c.args});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(PreRender, ExecAndReadFileDoNothing) {
  int reads = 0;
  tmpl::Context ctx;
  ctx.preRender = true;
  // The counter is captured by reference, so a single call to the reader would show in the last
  // check of this test.
  ctx.readFile = [&](const std::string&) -> errors::Result<std::string> {
    ++reads;
    return std::string("content");
  };
  // This program cannot be started, so success with an empty text proves that exec did not even
  // try.
  auto e = call(ctx, "exec", {Value::String("qd-no-such-program"), texts({"x"})});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->asString(), "");
  auto f = call(ctx, "readFile", {Value::String("values.yaml")});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->asString(), "");
  EXPECT_EQ(reads, 0);
}

TEST(ReadFile, RelativePathsJoinBasePathAbsoluteOnesDoNot) {
  // Collects each path as the reader receives it, after any joining, including the one that fails.
  std::vector<std::string> asked;
  tmpl::Context ctx;
  ctx.basePath = "/state/dir";
  ctx.readFile = [&](const std::string& p) -> errors::Result<std::string> {
    asked.push_back(p);
    if (p == "/missing") return errors::fail("open /missing: no such file or directory");
    return "data of " + p;
  };
  // Joining gives /state/dir/sub//../values.yaml, and cleaning lets "sub//.." cancel out, which
  // leaves /state/dir/values.yaml.
  EXPECT_EQ(call(ctx, "readFile", {Value::String("sub//../values.yaml")})->asString(),
            "data of /state/dir/values.yaml");
  EXPECT_EQ(call(ctx, "readFile", {Value::String("/etc/x")})->asString(), "data of /etc/x");
  auto err = call(ctx, "readFile", {Value::String("/missing")});
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().message(), "open /missing: no such file or directory");
  // One entry per call, in call order: a failed read is not tried again under another path.
  EXPECT_EQ(asked, (std::vector<std::string>{"/state/dir/values.yaml", "/etc/x", "/missing"}));
}

TEST(RequiredEnv, SetAndNonEmptyOnly) {
  // The last argument lets setenv overwrite a value inherited from the outside, so the result does
  // not depend on who runs the tests.
  setenv("QD_TEST_SET", "v", 1);
  setenv("QD_TEST_EMPTY", "", 1);
  unsetenv("QD_TEST_UNSET");
  tmpl::Context ctx;
  EXPECT_EQ(call(ctx, "requiredEnv", {Value::String("QD_TEST_SET")})->asString(), "v");
  // A variable that is set but empty gives the same error as one that is not set at all.
  for (const char* name : {"QD_TEST_EMPTY", "QD_TEST_UNSET"}) {
    auto r = call(ctx, "requiredEnv", {Value::String(name)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), std::string("required env var `") + name + "` is not set");
  }
}

// {"a": {"b": "text"}} with a nested map of the YAML reader's kind.
Value nestedValues() {
  value::AnyMap inner;
  inner.set(Value::String("b"), Value::String("text"));
  // The key is the number 3, not the text "3". Path segments are text, so the tests use this entry
  // to show that "3" does not find it.
  inner.set(Value::Int(3), Value::String("number key"));
  value::Map top;
  top["a"] = Value::FromAnyMap(std::move(inner));
  return Value::FromMap(std::move(top));
}

TEST(SetValueAtPath, ChangesTheGivenMapInPlace) {
  tmpl::Context ctx;
  Value values = nestedValues();
  Value alias = values;  // shares the maps
  // The arguments hold a copy of the value, but copies share the maps, so the new entry must be
  // visible through the alias as well.
  auto r = call(ctx, "setValueAtPath", {Value::String("a.c"), Value::Int(1), values});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->sameAs(values));
  EXPECT_EQ(value::toString(alias), "map[a:map[3:number key b:text c:1]]");
  // A path of one segment sets the key on the outermost map itself, with no stepping down first.
  ASSERT_TRUE(call(ctx, "setValueAtPath", {Value::String("top"), Value::String("x"), values}));
  EXPECT_EQ(value::toString(alias.map().at("top")), "x");
}

TEST(SetValueAtPath, NeverCreatesMaps) {
  tmpl::Context ctx;
  // The cases stop at different points: "x" is absent at the top, "b" exists but holds a text, and
  // "3" misses the number key and so counts as absent rather than as something that is not a map.
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"x.y", "failed to set value at path \"x.y\": value for key \"x\" does not exist"},
      {"a.b.c", "failed to set value at path \"a.b.c\": value for key \"b\" was not a map"},
      {"a.3.c", "failed to set value at path \"a.3.c\": value for key \"3\" does not exist"},
  };
  for (const auto& c : cases) {
    // Fresh maps for each case, so that a change made by one failing call could not hide behind,
    // or spill into, the next.
    Value values = nestedValues();
    auto r = call(ctx, "setValueAtPath", {Value::String(c.path), Value::Int(1), values});
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(value::toString(values), "map[a:map[3:number key b:text]]")
        << "unchanged after " << c.path;
  }
}

TEST(Get, WalksMapsAndRecords) {
  // The path crosses each container kind that get can step into: a record, then a map with text
  // keys, then the YAML reader's map with keys of other types.
  value::Record env{"environment.Environment",
                    {{"Name", Value::String("prod")}, {"Values", nestedValues()}}};
  Value data = Value::FromRecord(env);
  // The trailing dot in "Values.a.b." leaves an empty remainder, and an empty path means the value
  // reached so far, so it gives the same text as without the dot.
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"Name", "prod"},
      {"Values.a.b", "text"},
      {"Values.a.b.", "text"},
      {"Values.a", "map[3:number key b:text]"},
  };
  for (const auto& c : cases) {
    auto r = tmpl::get(c.path, data);
    ASSERT_TRUE(r) << c.path << ": " << r.error().message();
    EXPECT_EQ(value::toString(*r), c.want) << c.path;
  }
  auto self = tmpl::get("", data);
  ASSERT_TRUE(self);
  EXPECT_TRUE(self->sameAs(data));
}

TEST(Get, NotFoundIsANoValueErrorThatGetOrNilTurnsIntoNil) {
  Value data = nestedValues();
  const struct {
    const char* path;
    Value value;
    const char* message;
  } cases[] = {
      {"x", data, "no value exist for key \"x\" in map[a:map[3:number key b:text]]"},
      {"a.3", data, "no value exist for key \"3\" in map[3:number key b:text]"},
      {"a.b.c", data,
       "unexpected type(string) of value for key \"c\": it must be either map[string]interface{} "
       "or any struct"},
      {"k", Value(),
       "unexpected type(<nil>) of value for key \"k\": it must be either map[string]interface{} or "
       "any struct"},
      {"Nope", Value::FromRecord({"environment.Environment", {{"Name", Value::String("p")}}}),
       "no field named \"Nope\" exist in {p}"},
  };
  for (const auto& c : cases) {
    auto r = tmpl::get(c.path, c.value);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message(), c.message);
    // The kind, not the wording, is what getOrNil looks for, so stepping into a text or into nil
    // has to carry it too and not just a missing key.
    EXPECT_NE(errors::errorAs<tmpl::noValueError>(r.error()), nullptr);
    auto n = tmpl::getOrNil(c.path, c.value);
    ASSERT_TRUE(n) << c.path;
    EXPECT_TRUE(n->isNil()) << c.path;
  }
}

TEST(Yaml, RoundTripsThroughTheWriterAndReader) {
  tmpl::Context ctx;
  // The input has flow style and puts b before a, while the expected output has block style with
  // sorted keys. The 2 comes back without quotes because it stayed a number.
  auto m = call(ctx, "fromYaml", {Value::String("b: {c: [x, 2]}\na: 1\n")});
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->typeName(), "map[string]interface {}");
  auto y = call(ctx, "toYaml", {*m});
  ASSERT_TRUE(y);
  EXPECT_EQ(y->asString(), "a: 1\nb:\n  c:\n  - x\n  - 2\n");
  // Empty text gives an empty map rather than nil, and a document whose top level is a list is
  // refused.
  EXPECT_EQ(value::toString(*call(ctx, "fromYaml", {Value::String("")})), "map[]");
  EXPECT_FALSE(call(ctx, "fromYaml", {Value::String("- 1")}));
}

}  // namespace
