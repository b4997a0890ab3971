/*
 * Merges Helm flags from the command-line text and the state's defaults into one argument list.
 * GetArgs feeds its sources into an argMap from highest precedence to lowest, and SetArg lets the
 * first occurrence of a flag win unless the flag is repeatable. The two text sources are parsed by
 * different rules, and emit turns what was kept back into arguments.
 */
#include "args/args.h"

#include <optional>
#include <utility>

namespace args {

namespace {

// Compares whole names, so "--set-file" is not repeatable.
bool isRepeatable(std::string_view flag) {
  return flag == "--set" || flag == "-f" || flag == "--values";
}

// Two spaces in a row give an empty word between them. The words are views into s, which must
// outlive them.
std::vector<std::string_view> splitSpaces(std::string_view s) {
  std::vector<std::string_view> words;
  for (size_t start = 0;;) {
    size_t sp = s.find(' ', start);
    words.push_back(s.substr(start, sp == std::string_view::npos ? sp : sp - start));
    if (sp == std::string_view::npos) return words;
    start = sp + 1;
  }
}

// The `--args` text: "--flag=value", "--flag value", or a bare "--flag".
void fromCommandLine(std::string_view text, argMap& am) {
  auto words = splitSpaces(text);
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view w = words[i];
    // Also skips a value already taken by the flag before it, since i is not moved past that
    // value.
    if (!w.starts_with("--")) continue;
    if (size_t eq = w.find('='); eq != std::string_view::npos) {
      am.SetArg(std::string(w.substr(0, eq)), std::string(w.substr(eq + 1)), false);
    } else if (i + 1 < words.size() && !words[i + 1].starts_with("--")) {
      // After a double space the next word is empty: "--timeout  600" records "--timeout" with no
      // value, and 600 is then skipped as a stray word.
      am.SetArg(std::string(w), std::string(words[i + 1]), true);
    } else {
      am.SetArg(std::string(w), "", false);
    }
  }
}

// The length of the white space character at e[i] (Unicode's White_Space
// set, so a pasted no-break space separates too), 0 when there is none.
size_t spaceAt(std::string_view e, size_t i) {
  // Plain char may be signed, which would make the bytes of multibyte characters negative in the
  // comparisons.
  const auto c = static_cast<unsigned char>(e[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  static constexpr std::string_view wide[] = {"\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80",
                                              "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf",
                                              "\xe2\x81\x9f", "\xe3\x80\x80"};
  std::string_view rest = e.substr(i);
  for (std::string_view w : wide)
    if (rest.starts_with(w)) return w.size();
  // U+2000 to U+200A
  if (rest.size() >= 3 && rest.starts_with("\xe2\x80") &&
      static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8a)
    return 3;
  return 0;
}

// "--WORD WORD...": the flag and its value, anything after the second word
// dropped. The gap between the words may not hold a line feed.
std::optional<std::pair<std::string, std::string>> flagSpaceValue(std::string_view e) {
  if (!e.starts_with("--")) return std::nullopt;
  size_t i = 2;
  while (i < e.size() && spaceAt(e, i) == 0) ++i;
  // Dashes with no word directly after them are not a flag.
  if (i == 2) return std::nullopt;
  std::string flag(e.substr(0, i));
  size_t j = i;
  for (size_t n; j < e.size() && e[j] != '\n' && (n = spaceAt(e, j)) != 0;) j += n;
  // Rejects a missing gap, a missing value, and a gap that stopped at a line feed, which still
  // counts as white space here.
  if (j == i || j == e.size() || spaceAt(e, j) != 0) return std::nullopt;
  size_t k = j;
  while (k < e.size() && spaceAt(e, k) == 0) ++k;
  return std::pair{std::move(flag), std::string(e.substr(j, k - j))};
}

void fromDefaults(const std::vector<std::string>& entries, argMap& am) {
  for (const auto& e : entries) {
    // Tried before the split at "=", so "--set a=1" gives "--set" and "a=1" rather than "--set a"
    // and "1".
    if (auto fv = flagSpaceValue(e)) {
      am.SetArg(fv->first, fv->second, true);
    } else if (size_t eq = e.find('='); eq != std::string::npos) {
      am.SetArg(e.substr(0, eq), e.substr(eq + 1), false);
    } else {
      // The whole entry becomes the flag, so "-f x.yaml" stays a single argument.
      am.SetArg(e, "", false);
    }
  }
}

}  // namespace

void argMap::SetArg(const std::string& flag, const std::string& arg, bool isSpace) {
  auto it = m.find(flag);
  if (it == m.end()) {
    // m and flags grow together, which is why emit can use at() without a check.
    m.emplace(flag, std::vector<keyVal>{{flag, arg, isSpace}});
    flags.push_back(flag);
  } else if (isRepeatable(flag)) {
    it->second.push_back({flag, arg, isSpace});
  }
}

std::vector<std::string> argMap::emit() const {
  std::vector<std::string> out;
  for (const auto& flag : flags) {
    for (const auto& kv : m.at(flag)) {
      // Tested first, so an empty value gives a bare flag whichever form it was written in.
      if (kv.val.empty()) {
        out.push_back(kv.key);
      } else if (kv.spaceFlag) {
        out.push_back(kv.key);
        out.push_back(kv.val);
      } else {
        out.push_back(kv.key + "=" + kv.val);
      }
    }
  }
  return out;
}

// The order of the calls is the precedence: a "--kube-context" from either text source makes the
// later SetArg for it do nothing.
std::vector<std::string> GetArgs(std::string_view args, const model::HelmState& st) {
  argMap am;
  if (!args.empty()) fromCommandLine(args, am);
  const model::HelmSpec& d = st.HelmDefaults;
  fromDefaults(d.Args, am);
  if (!d.TillerNamespace.empty()) am.SetArg("--tiller-namespace", d.TillerNamespace, false);
  if (!d.KubeContext.empty()) am.SetArg("--kube-context", d.KubeContext, false);
  return am.emit();
}

}  // namespace args
