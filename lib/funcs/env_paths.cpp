// Environment variables and lexical '/'-separated path operations.
#include <cstdlib>

#include "fs/path.h"
#include "funcs/support.h"

namespace funcs {

namespace {

bool shellSpecial(char c) {
  return c == '*' || c == '#' || c == '$' || c == '@' || c == '!' || c == '?' || c == '-' ||
         (c >= '0' && c <= '9');
}

bool nameChar(char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); }

// The variable name after a '$' and how many bytes it spans; an empty name
// with a non-zero width is bad syntax that is dropped.
std::pair<std::string_view, size_t> shellName(std::string_view s) {
  if (s[0] == '{') {
    if (s.size() > 2 && shellSpecial(s[1]) && s[2] == '}') return {s.substr(1, 1), 3};
    for (size_t i = 1; i < s.size(); ++i)
      if (s[i] == '}')
        return i == 1 ? std::pair{std::string_view(), size_t(2)}
                      : std::pair{s.substr(1, i - 1), i + 1};
    return {{}, 1};
  }
  if (shellSpecial(s[0])) return {s.substr(0, 1), 1};
  size_t i = 0;
  while (i < s.size() && nameChar(s[i])) ++i;
  return {s.substr(0, i), i};
}

std::string getenvText(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? v : "";
}

// $NAME and ${NAME} replaced by the variables' values (unset: empty).
std::string expandEnv(std::string_view s) {
  std::string out;
  size_t i = 0;
  for (size_t j = 0; j < s.size(); ++j) {
    if (s[j] != '$' || j + 1 >= s.size()) continue;
    out += s.substr(i, j - i);
    auto [name, w] = shellName(s.substr(j + 1));
    if (name.empty() && w == 0)
      out += '$';
    else if (!name.empty())
      out += getenvText(name);
    j += w;
    i = j + 1;
  }
  out += s.substr(std::min(i, s.size()));
  return out;
}

std::string extension(std::string_view p) {
  for (size_t i = p.size(); i-- > 0 && p[i] != '/';)
    if (p[i] == '.') return std::string(p.substr(i));
  return "";
}

}  // namespace

void registerEnvPaths(gotmpl::FuncMap& m) {
  def(m, "env", {P::String},
      [](Args a) -> Result { return Value::String(getenvText(a[0].asString())); });
  def(m, "expandenv", {P::String},
      [](Args a) -> Result { return Value::String(expandEnv(a[0].asString())); });
  def(m, "base", {P::String},
      [](Args a) -> Result { return Value::String(fs::base(a[0].asString())); });
  def(m, "dir", {P::String},
      [](Args a) -> Result { return Value::String(fs::dir(a[0].asString())); });
  def(m, "clean", {P::String},
      [](Args a) -> Result { return Value::String(fs::clean(a[0].asString())); });
  def(m, "ext", {P::String},
      [](Args a) -> Result { return Value::String(extension(a[0].asString())); });
  def(m, "isAbs", {P::String},
      [](Args a) -> Result { return Value::Bool(fs::isAbs(a[0].asString())); });
  // The system's own path forms: on this system they are the slash-separated ones.
  for (const char* name : {"base", "dir", "clean", "ext", "isAbs"}) {
    std::string os = std::string("os") + static_cast<char>(name[0] - 'a' + 'A') + (name + 1);
    m[os] = m[name];
  }
}

}  // namespace funcs
