/*
 * Builds option declarations and turns an argument list into typed values. The FlagSet constructor
 * seeds one value per declaration; parse then splits each argument into name and text, finds the
 * value in its own set or the fallback, and has assign convert and store it. Parsing ends at the
 * first error, and options assigned before it keep their new values.
 */
#include <fmt/format.h>

#include <cerrno>
#include <climits>

#include "cli/flag.h"

namespace cli {

namespace {

Flag makeFlag(FlagKind kind, std::string name, std::string shortName, std::string usage) {
  Flag f;
  f.kind = kind;
  f.name = std::move(name);
  f.shortName = std::move(shortName);
  f.usage = std::move(usage);
  return f;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any base in use, so the caller's check against the base refuses the character.
  return 99;
}

}  // namespace

Flag StringFlag(std::string n, std::string s, std::string u) {
  return makeFlag(FlagKind::String, std::move(n), std::move(s), std::move(u));
}
Flag BoolFlag(std::string n, std::string s, std::string u) {
  return makeFlag(FlagKind::Bool, std::move(n), std::move(s), std::move(u));
}
Flag StringSliceFlag(std::string n, std::string s, std::string u) {
  return makeFlag(FlagKind::StringSlice, std::move(n), std::move(s), std::move(u));
}
Flag IntFlag(std::string n, std::string s, std::string u) {
  return makeFlag(FlagKind::Int, std::move(n), std::move(s), std::move(u));
}
Flag IntFlag(std::string n, std::string s, std::string u, int64_t def) {
  Flag f = makeFlag(FlagKind::Int, std::move(n), std::move(s), std::move(u));
  f.intDefault = def;
  f.hasDefault = true;
  return f;
}

Flag CompleteFiles(Flag f) {
  f.hint = ValueHint::Files;
  return f;
}
Flag CompleteWords(Flag f, std::vector<std::string> words) {
  f.hint = ValueHint::Words;
  f.words = std::move(words);
  return f;
}
Flag CompleteListed(Flag f, ListValuesFn list) {
  f.hint = ValueHint::Listed;
  f.list = std::move(list);
  return f;
}

// Examples: "0x_1F" drops its prefix and gives 1*16+15 = 31; "-010" is octal and gives -8; a lone
// "0" skips the prefix branch and stays decimal.
errors::Result<int64_t> parseGoInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  bool afterDigit = false;  // "_" may only follow a digit or a base prefix
  if (s.size() > 1 && s[0] == '0') {
    // Setting bit 0x20 lowercases a letter, so "0X" works like "0x".
    char p = static_cast<char>(s[1] | 0x20);
    bool letter = p == 'x' || p == 'o' || p == 'b';
    base = p == 'x' ? 16 : p == 'b' ? 2 : 8;
    // Without a prefix letter only the zero goes, which leaves the rest as octal digits: "017" is
    // 15, while "08" fails because 8 is no octal digit.
    s.remove_prefix(letter ? 2 : 1);
    afterDigit = true;
  }
  // Catches an empty string, a lone sign and a bare prefix such as "0x".
  if (s.empty()) return errors::fail("parse error");
  unsigned __int128 acc = 0;
  // The negative range reaches one further, so INT64_MIN parses.
  const unsigned __int128 limit = neg ? static_cast<unsigned __int128>(INT64_MAX) + 1
                                      : static_cast<unsigned __int128>(INT64_MAX);
  bool lastUnderscore = false, overflow = false;
  for (char c : s) {
    if (c == '_') {
      if (!afterDigit) return errors::fail("parse error");
      afterDigit = false;
      lastUnderscore = true;
      continue;
    }
    int d = digitValue(c);
    if (d >= base) return errors::fail("parse error");
    // Once over the limit the sum is frozen so that it cannot wrap, but the loop goes on: a bad
    // character later in the text still reports a parse error instead of a range error.
    if (!overflow) acc = acc * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (acc > limit) overflow = true;
    afterDigit = true;
    lastUnderscore = false;
  }
  if (lastUnderscore) return errors::fail("parse error");
  if (overflow) return errors::fail("value out of range");
  // Negated in 128 bits because the magnitude of INT64_MIN does not fit in int64_t.
  return neg ? static_cast<int64_t>(-static_cast<__int128>(acc)) : static_cast<int64_t>(acc);
}

errors::Result<bool> parseGoBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False")
    return false;
  return errors::fail("parse error");
}

FlagSet::FlagSet(const std::vector<Flag>& flags) {
  for (const auto& f : flags) {
    FlagValue v;
    // Points into the caller's vector, which must stay alive and unmoved as long as this set is
    // used.
    v.flag = &f;
    v.integer = f.intDefault;
    // emplace keeps the first entry when a long name is declared twice.
    values_.emplace(f.name, std::move(v));
    if (!f.shortName.empty()) aliases_.emplace(f.shortName, f.name);
  }
}

FlagValue* FlagSet::find(std::string_view name) {
  // Short names are tried first, so one that equals another option's long name hides that option.
  if (auto it = aliases_.find(name); it != aliases_.end()) name = it->second;
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

const FlagValue* FlagSet::lookup(std::string_view name) const {
  return const_cast<FlagSet*>(this)->find(name);
}

// Keeps a fallback option from being half hidden. If a command declares "force" with short "f" and
// the global set "file" with short "f", then "--file" among the command's options is refused,
// because "-f" already means something else there.
bool FlagSet::clashes(const Flag& f) const {
  return lookup(f.name) || (!f.shortName.empty() && lookup(f.shortName));
}

void FlagSet::keepLocal(std::string_view name) {
  // Stores the long name whichever form was passed, so both forms are blocked; an undeclared name
  // is ignored.
  if (const FlagValue* v = lookup(name)) local_.emplace(v->flag->name);
}

errors::Status FlagSet::assign(FlagValue& v, std::string_view given, std::string_view text) {
  // Repeating one form is fine: the last value wins, or a slice grows. Mixing "-f a" with "--file
  // b" is an error.
  if (v.set && v.setAs != given)
    return errors::fail(fmt::format("both forms of one option given: -{} and -{}", v.setAs, given));
  switch (v.flag->kind) {
    case FlagKind::String:
      v.text = text;
      break;
    case FlagKind::StringSlice:
      v.list.emplace_back(text);
      break;
    case FlagKind::Bool: {
      auto b = parseGoBool(text);
      if (!b)
        return errors::fail(fmt::format("invalid boolean value \"{}\" for -{}: {}", text, given,
                                        b.error().message()));
      v.boolean = *b;
      break;
    }
    case FlagKind::Int: {
      auto i = parseGoInt(text);
      if (!i)
        return errors::fail(
            fmt::format("invalid value \"{}\" for flag -{}: {}", text, given, i.error().message()));
      v.integer = *i;
      break;
    }
  }
  // Reached only after a successful conversion, so a bad value leaves the option's state as it
  // was.
  v.set = true;
  v.setAs = given;
  return {};
}

errors::Result<std::vector<std::string>> FlagSet::parse(const std::vector<std::string>& args,
                                                        FlagSet* fallback) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view s = args[i];
    // An empty argument or a lone "-" also counts as a non-option and stays in the result.
    if (s.size() < 2 || s[0] != '-') break;  // first non-option
    size_t dashes = s[1] == '-' ? 2 : 1;
    if (dashes == 2 && s.size() == 2) {
      ++i;  // "--" ends the options and is consumed
      break;
    }
    std::string_view name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return errors::fail(fmt::format("bad flag syntax: {}", s));
    std::string_view text;
    bool hasText = false;
    // Splits at the first "=", so "--set=a=b" gives the name "set" and the text "a=b".
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      text = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasText = true;
    }
    FlagValue* v = find(name);
    if (!v && fallback) {
      v = fallback->find(name);
      // The option's own set has already missed the name here; the fallback match is dropped if it
      // is kept local or shares a name with this set.
      if (v && (fallback->local_.contains(v->flag->name) || clashes(*v->flag))) v = nullptr;
    }
    if (!v) return errors::fail(fmt::format("flag provided but not defined: -{}", name));
    // A boolean never takes the next argument: in "-v false" the word "false" is the first
    // non-option and ends parsing. Only "-v=false" turns it off.
    if (v->flag->kind == FlagKind::Bool && !hasText) {
      text = "true";
    } else if (!hasText) {
      if (i + 1 >= args.size())
        return errors::fail(fmt::format("flag needs an argument: -{}", name));
      // Taken as it stands even with a leading dash, so "-n -5" passes "-5" as the value.
      text = args[++i];
    }
    if (auto st = assign(*v, name, text); !st) return errors::fail(st.error());
  }
  return std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
}

}  // namespace cli
