#include "fs/url.h"

#include <algorithm>

namespace fs {

namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}
bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Where in a URL a text stands decides which escapes and bytes it may hold.
enum class Part { Other, Host, Zone };

// Bytes a host may hold as they are (ASCII only; non-ASCII bytes always may).
bool hostByte(char c) {
  static constexpr std::string_view hostPunct = "-_.~!$&'()*+,;=:[]<>\"";
  return isAlnum(c) || hostPunct.find(c) != std::string_view::npos;
}

// Every "%" must start a two-digit hex escape. Hosts may escape only
// non-ASCII bytes (and "%25"); an IPv6 zone may escape a byte that a host
// may hold as it is, a space, or "%". Hosts and zones hold no other ASCII.
bool validEscapes(std::string_view s, Part part = Part::Other) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      const bool pct = s.substr(i, 3) == "%25";
      if (part == Part::Host && hexValue(s[i + 1]) < 8 && !pct) return false;
      const int v = hexValue(s[i + 1]) << 4 | hexValue(s[i + 2]);
      if (part == Part::Zone && !pct && v != ' ' && (v >= 0x80 || !hostByte(static_cast<char>(v))))
        return false;
      i += 2;
    } else if (part != Part::Other && static_cast<unsigned char>(s[i]) < 0x80 && !hostByte(s[i])) {
      return false;
    }
  }
  return true;
}

// "" or ":" followed by digits only.
bool validOptionalPort(std::string_view p) {
  if (p.empty()) return true;
  if (p[0] != ':') return false;
  return std::all_of(p.begin() + 1, p.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool validUserinfo(std::string_view s) {
  static constexpr std::string_view allowed = "-._:~!$&'()*+,;=%@";
  return std::all_of(s.begin(), s.end(), [](char c) {
    return isAlnum(c) || allowed.find(c) != std::string_view::npos;
  });
}

bool validHost(std::string_view host) {
  if (host.starts_with('[')) {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return false;
    if (!validOptionalPort(host.substr(close + 1))) return false;
    // The brackets and the port are held to the host's rules too.
    size_t zone = host.substr(0, close).find("%25");
    if (zone == std::string_view::npos) return validEscapes(host, Part::Host);
    return validEscapes(host.substr(0, zone), Part::Host) &&
           validEscapes(host.substr(zone, close - zone), Part::Zone) &&
           validEscapes(host.substr(close), Part::Host);
  }
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && !validOptionalPort(host.substr(colon))) return false;
  return validEscapes(host, Part::Host);
}

bool validAuthority(std::string_view authority) {
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return validHost(authority);
  std::string_view userinfo = authority.substr(0, at);
  return validHost(authority.substr(at + 1)) && validUserinfo(userinfo) && validEscapes(userinfo);
}

// The length of a leading scheme (letters, then letters, digits, "+-."), up to
// its colon; 0 when there is none.
size_t schemeLength(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return 0;
      continue;
    }
    return c == ':' ? i : 0;
  }
  return 0;
}

}  // namespace

bool hasURLScheme(std::string_view path) {
  std::string_view u = path.substr(0, path.find('#'));
  std::string_view fragment =
      u.size() < path.size() ? path.substr(u.size() + 1) : std::string_view{};
  if (std::any_of(u.begin(), u.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return false;
  size_t n = schemeLength(u);
  if (n == 0) return false;
  if (!validEscapes(fragment)) return false;
  std::string_view rest = u.substr(n + 1);
  rest = rest.substr(0, rest.find('?'));    // the query is not checked
  if (!rest.starts_with('/')) return true;  // opaque: "mailto:x"
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (!validAuthority(authority)) return false;
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  return validEscapes(rest);
}

}  // namespace fs
