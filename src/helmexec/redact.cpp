#include "helmexec/redact.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace helmexec {

namespace {

using Span = std::pair<size_t, size_t>;  // [begin, end)

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A short secret ("1", "e", "true") inside a longer word is a coincidence, and
// masking it there would garble the line ("upgrad******** --install"): such a
// secret is masked only where it stands as a word of its own. Longer ones are
// masked wherever they occur, so a secret glued to other text never shows.
constexpr size_t kShortSecret = 6;

bool standsAlone(std::string_view text, size_t at, std::string_view secret) {
  if (secret.size() >= kShortSecret) return true;
  size_t end = at + secret.size();
  bool gluedBefore = at > 0 && isWordChar(text[at - 1]) && isWordChar(secret.front());
  bool gluedAfter = end < text.size() && isWordChar(text[end]) && isWordChar(secret.back());
  return !gluedBefore && !gluedAfter;
}

// Overlapping spans merged, so a secret that contains another (or two that
// overlap in the text) is masked as one piece.
std::vector<Span> merged(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end());
  std::vector<Span> out;
  for (const auto& sp : spans) {
    if (!out.empty() && sp.first <= out.back().second)
      out.back().second = std::max(out.back().second, sp.second);
    else
      out.push_back(sp);
  }
  return out;
}

std::string maskSpans(std::string_view text, const std::vector<Span>& spans) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (const auto& [b, e] : spans) {
    out.append(text.substr(at, b - at));
    out.append(kSecretMask);
    at = e;
  }
  out.append(text.substr(at));
  return out;
}

size_t skipSpaces(std::string_view line, size_t i) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A YAML line keyed `password`: where its value starts, and the column of the
// key (for block scalars). Sequence dashes and a quoted key are allowed; so is
// the "NN: " number that debug logs put in front of each line.
struct PasswordLine {
  size_t valueAt = 0;
  size_t keyColumn = 0;
};

// Where a line's own text starts: behind leading blanks and the "NN: " that
// debug logs number their lines with.
size_t textStart(std::string_view line) {
  size_t i = skipSpaces(line, 0);
  size_t digits = i;
  while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
  if (digits > i && line.substr(digits).starts_with(": ")) i = digits + 2;
  return skipSpaces(line, i);
}

std::optional<PasswordLine> passwordLine(std::string_view line) {
  size_t i = textStart(line);
  while (line.substr(i).starts_with("- ")) i = skipSpaces(line, i + 2);
  const size_t keyColumn = i;
  char quote = i < line.size() && (line[i] == '"' || line[i] == '\'') ? line[i] : 0;
  if (quote) ++i;
  constexpr std::string_view kKey = "password";
  if (!iequals(line.substr(i, kKey.size()), kKey)) return std::nullopt;
  i += kKey.size();
  if (quote) {
    if (i >= line.size() || line[i] != quote) return std::nullopt;
    ++i;
  }
  i = skipSpaces(line, i);
  if (i >= line.size() || line[i] != ':') return std::nullopt;
  ++i;
  if (i < line.size() && line[i] != ' ' && line[i] != '\t') return std::nullopt;
  size_t valueAt = skipSpaces(line, i);
  if (valueAt >= line.size()) return std::nullopt;  // a nested block or nothing: no value here
  return PasswordLine{valueAt, keyColumn};
}

std::string maskPasswordLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::optional<size_t> block;  // key column of a `password: |` block scalar in progress
  size_t at = 0;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(at, end - at);
    size_t maskFrom = std::string_view::npos;
    if (block) {
      size_t col = textStart(line);
      if (col == line.size()) {
        // blank lines belong to the block and stay blank
      } else if (col > *block) {
        maskFrom = col;
      } else {
        block.reset();
      }
    }
    if (!block) {
      if (auto p = passwordLine(line)) {
        maskFrom = p->valueAt;
        if (line[maskFrom] == '|' || line[maskFrom] == '>') block = p->keyColumn;
      }
    }
    if (maskFrom == std::string_view::npos) {
      out.append(line);
    } else {
      out.append(line.substr(0, maskFrom));
      out.append(kSecretMask);
    }
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    at = nl + 1;
  }
  return out;
}

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Where the authority that starts at `from` ends: at the path, query or
// fragment, or at the first character that cannot be part of a URL in a line
// of text (blanks, quotes, brackets around the URL).
size_t authorityEnd(std::string_view text, size_t from) {
  constexpr std::string_view kEnds = "/?# \t\r\n\"'`<>()";
  size_t end = text.find_first_of(kEnds, from);
  return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

bool isPasswordOption(std::string_view arg) {
  if (!arg.starts_with("-")) return false;
  const size_t start = arg.find_first_not_of('-');
  if (start == std::string_view::npos || start > 2) return false;
  const std::string_view name = arg.substr(start);
  return name == "password" || name.ends_with("-password");
}

std::string maskUrlPasswords(std::string_view text) {
  std::string out;
  size_t copied = 0;
  for (size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at)) {
    const size_t hostFrom = at + 3;
    const size_t end = authorityEnd(text, hostFrom);
    const bool hasScheme = at > 0 && isSchemeChar(text[at - 1]);
    // As URL parsers do, the last "@" ends the user information, so an
    // unescaped "@" in a password is masked with the rest of it.
    const size_t atSign = text.substr(hostFrom, end - hostFrom).rfind('@');
    at = end;
    if (!hasScheme || atSign == std::string_view::npos) continue;
    const size_t colon = text.substr(hostFrom, atSign).find(':');
    if (colon == std::string_view::npos) continue;
    const size_t passFrom = hostFrom + colon + 1;
    out.append(text.substr(copied, passFrom - copied));
    out.append(kSecretMask);
    copied = hostFrom + atSign;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

void Secrets::add(std::string text) {
  if (text.empty()) return;
  std::unique_lock lock(mu_);
  texts_.insert(std::move(text));
}

void Secrets::addAssignment(std::string_view arg) {
  size_t eq = arg.find('=');
  std::string_view value = eq == std::string_view::npos ? arg : arg.substr(eq + 1);
  add(std::string(value.size() >= kShortSecret ? value : arg));
}

std::vector<std::pair<size_t, size_t>> Secrets::spans(std::string_view text) const {
  std::vector<Span> found;
  {
    std::shared_lock lock(mu_);
    for (const auto& s : texts_)
      for (size_t at = text.find(s); at != std::string_view::npos; at = text.find(s, at + 1))
        if (standsAlone(text, at, s)) found.emplace_back(at, at + s.size());
  }
  return merged(std::move(found));
}

bool Secrets::revealedIn(std::string_view arg) const {
  size_t from = 0;
  if (arg.starts_with("-")) {
    const size_t eq = arg.find('=');
    if (eq == std::string_view::npos) return false;  // an option's own name
    from = eq + 1;
  }
  std::shared_lock lock(mu_);
  for (const auto& s : texts_)
    if (s.size() >= kShortSecret && arg.find(s, from) != std::string_view::npos) return true;
  return false;
}

std::string Secrets::redact(std::string_view text) const {
  auto found = spans(text);
  std::string masked = found.empty() ? std::string(text) : maskSpans(text, found);
  return maskUrlPasswords(maskPasswordLines(masked));
}

std::string Secrets::maskArg(std::string_view text) const {
  // A URL's password goes first, so that the rest of the URL stays readable.
  const std::string unmasked = maskUrlPasswords(text);
  const std::string_view arg = unmasked;
  // An option's own name is the tool's word, never a secret: only what
  // follows its "=" is a value.
  size_t valuesFrom = 0;
  if (arg.starts_with("-")) {
    const size_t eq = arg.find('=');
    if (eq == std::string_view::npos) return std::string(arg);
    if (isPasswordOption(arg.substr(0, eq)))
      return std::string(arg.substr(0, eq + 1)) + std::string(kSecretMask);
    valuesFrom = eq + 1;
  }
  // A secret masks the whole value it is part of: the piece between the
  // "=" of a NAME=VALUE and the next ",", or the whole argument.
  std::vector<Span> values;
  for (auto [b, e] : spans(arg)) {
    if (e <= valuesFrom) continue;
    b = std::max(b, valuesFrom);
    const size_t before = arg.substr(0, b).find_last_of("=,");
    size_t from = before == std::string_view::npos ? 0 : before + 1;
    from = std::max(from, valuesFrom);
    const size_t to = std::min(arg.find(',', e), arg.size());
    values.emplace_back(from, to);
  }
  auto whole = merged(std::move(values));
  return whole.empty() ? unmasked : maskSpans(arg, whole);
}

std::vector<std::string> Secrets::maskArgs(const std::vector<std::string>& args) const {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0 && isPasswordOption(args[i - 1]))
      out.emplace_back(kSecretMask);
    else
      out.push_back(maskArg(args[i]));
  }
  return out;
}

}  // namespace helmexec
