// URLs: urlParse splits a URL into its parts (decoded), urlJoin builds one
// from them (escaped), both with the rules and messages of the URL parser
// chart authors know.
#include <fmt/format.h>

#include "funcs/support.h"
#include "value/format.h"

namespace funcs {

namespace {

// Selects the escaping rules, because a byte that separates parts in one place is plain data in
// another.
enum class Part { Path, Host, Zone, UserPassword, Query, Fragment };

bool alnum(unsigned char c) { return std::isalnum(c) != 0; }

// Bytes from 0x80 up are escaped in every mode, so a multi-byte character becomes one escape per
// byte.
bool shouldEscape(unsigned char c, Part mode) {
  if (c < 0x80 && alnum(c)) return false;
  // A host keeps its port colon and the brackets of an IPv6 address, among others, as they are.
  if (mode == Part::Host || mode == Part::Zone) {
    switch (c) {
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '+':
      case ',':
      case ';':
      case '=':
      case ':':
      case '[':
      case ']':
      case '<':
      case '>':
      case '"':
        return false;
      default:
        break;
    }
  }
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
      return false;
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
      switch (mode) {
        case Part::Path:
          // In a path only '?' of this group would end the part early; '/' stays because it
          // separates segments.
          return c == '?';
        case Part::UserPassword:
          // These would end the user name, the password or the whole authority if left bare.
          return c == '@' || c == '/' || c == '?' || c == ':';
        case Part::Query:
          return true;
        case Part::Fragment:
          return false;
        default:
          break;
      }
      break;
    default:
      break;
  }
  if (mode == Part::Fragment && (c == '!' || c == '(' || c == ')' || c == '*')) return false;
  return true;
}

std::string escape(std::string_view s, Part mode) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!shouldEscape(c, mode)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && mode == Part::Query) {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

int unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns escapes back into bytes and reports the first bad one, quoting up to three characters of
// it. A '+' is left as it is in all modes.
errors::Result<std::string> unescape(std::string_view s, Part mode) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // The length test comes first, so the two digits are read only when they exist. "50%" fails
      // with "%" quoted.
      if (i + 2 >= s.size() + 0 || unhex(s[i + 1]) < 0 || unhex(s[i + 2]) < 0) {
        std::string_view bad = s.substr(i, 3);
        return failWith("invalid URL escape " + value::quote(bad));
      }
      // In a host only bytes of multi-byte characters may be escaped ("%25" in a zone).
      if (mode == Part::Host && unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25")
        return failWith("invalid URL escape " + value::quote(s.substr(i, 3)));
      // A zone may escape only a percent sign, a space or a byte that could stand bare in a host:
      // "%20" passes and "%2F" fails.
      if (mode == Part::Zone) {
        int v = unhex(s[i + 1]) << 4 | unhex(s[i + 2]);
        if (s.substr(i, 3) != "%25" && v != ' ' &&
            shouldEscape(static_cast<unsigned char>(v), Part::Host))
          return failWith("invalid URL escape " + value::quote(s.substr(i, 3)));
      }
      out += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      // Skips the two digits; the loop's own step skips the '%'.
      i += 2;
      continue;
    }
    // Bare ASCII bytes are checked as well, while bare non-ASCII bytes pass through unchanged.
    if ((mode == Part::Host || mode == Part::Zone) && static_cast<unsigned char>(c) < 0x80 &&
        shouldEscape(static_cast<unsigned char>(c), mode))
      return failWith("invalid character " + value::quote(std::string(1, c)) + " in host name");
    out += c;
  }
  return out;
}

// Parts are held decoded, except `rawQuery` and `opaque`, which keep their original text. The two
// flags tell an empty user or password from a missing one, so "u:@h" and "u@h" stay different.
struct Url {
  std::string scheme, opaque, host, path, rawQuery, fragment;
  bool hasUser = false, hasPassword = false;
  std::string user, password;
};

// Takes the port with its colon. Both "" and a lone ":" are accepted, and the number's range is
// not checked.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks the port and decodes the host; the port stays part of the result.
errors::Result<std::string> parseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return failWith("missing ']' in host");
    std::string_view colonPort = host.substr(close + 1);
    if (!validOptionalPort(colonPort))
      return failWith("invalid port " + value::quote(colonPort) + " after host");
    // An IPv6 zone ("%25en0") is escaped by its own rules.
    if (size_t zone = host.substr(0, close).find("%25"); zone != std::string_view::npos) {
      // The pieces before, inside and after the zone are decoded separately. "[fe80::1%25en0]:80"
      // splits into "[fe80::1", "%25en0" and "]:80", and gives "[fe80::1%en0]:80".
      auto h1 = unescape(host.substr(0, zone), Part::Host);
      if (!h1) return h1;
      auto h2 = unescape(host.substr(zone, close - zone), Part::Zone);
      if (!h2) return h2;
      auto h3 = unescape(host.substr(close), Part::Host);
      if (!h3) return h3;
      return *h1 + *h2 + *h3;
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    std::string_view colonPort = host.substr(colon);
    if (!validOptionalPort(colonPort))
      return failWith("invalid port " + value::quote(colonPort) + " after host");
  }
  return unescape(host, Part::Host);
}

// Works on the text before decoding, so '%' must be allowed. '@' is allowed because the authority
// is split at its last '@'.
bool validUserinfo(std::string_view s) {
  for (unsigned char c : s)
    if (!alnum(c) &&
        std::string_view("-._:~!$&'()*+,;=%@").find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  return true;
}

// The host is parsed before the user information, so when both are bad the host error is the one
// reported.
errors::Status parseAuthority(std::string_view authority, Url& u) {
  size_t at = authority.rfind('@');
  auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return std::unexpected(host.error());
  u.host = *host;
  if (at == std::string_view::npos) return {};
  std::string_view info = authority.substr(0, at);
  if (!validUserinfo(info)) return failWith("net/url: invalid userinfo");
  // The first colon separates the two, so a password may hold more of them: "u:a:b" gives user "u"
  // and password "a:b".
  size_t colon = info.find(':');
  auto user = unescape(info.substr(0, colon), Part::UserPassword);
  if (!user) return std::unexpected(user.error());
  u.hasUser = true;
  u.user = *user;
  if (colon != std::string_view::npos) {
    auto pass = unescape(info.substr(colon + 1), Part::UserPassword);
    if (!pass) return std::unexpected(pass.error());
    u.hasPassword = true;
    u.password = *pass;
  }
  return {};
}

// The scheme before the first ':' when the text starts with one; a text
// starting with ':' has none at all.
errors::Result<std::pair<std::string, std::string_view>> splitScheme(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (std::isalpha(static_cast<unsigned char>(c))) continue;
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.') {
      // A scheme must begin with a letter, so text such as "1a:b" has none.
      if (i == 0) return std::pair{std::string(), raw};
      continue;
    }
    if (c == ':') {
      if (i == 0) return failWith("missing protocol scheme");
      std::string scheme(raw.substr(0, i));
      for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return std::pair{scheme, raw.substr(i + 1)};
    }
    // Some other character, such as '/', came before any colon, so a later colon is not a scheme
    // mark.
    break;
  }
  return std::pair{std::string(), raw};
}

// Peels parts off in a fixed order: scheme, query, authority, then path. The query must go before
// the authority is cut out, because a '?' may follow the host directly.
errors::Result<Url> parseWithoutFragment(std::string_view raw) {
  for (unsigned char c : raw)
    if (c < 0x20 || c == 0x7f) return failWith("net/url: invalid control character in URL");
  Url u;
  if (raw == "*") {
    u.path = "*";
    return u;
  }
  auto scheme = splitScheme(raw);
  if (!scheme) return std::unexpected(scheme.error());
  u.scheme = scheme->first;
  std::string_view rest = scheme->second;
  if (rest.ends_with('?') && std::count(rest.begin(), rest.end(), '?') == 1) {
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (!rest.starts_with('/')) {
    // With a scheme but no slash, as in "mailto:x", the rest is kept undecoded and has no host or
    // path.
    if (!u.scheme.empty()) {
      u.opaque = rest;
      return u;
    }
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos)
      return failWith("first path segment in URL cannot contain colon");
  }
  if ((!u.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    rest = "";
    // The slash stays with the path, so a path after an authority is either empty or absolute.
    if (size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    if (auto st = parseAuthority(authority, u); !st) return std::unexpected(st.error());
  }
  auto path = unescape(rest, Part::Path);
  if (!path) return std::unexpected(path.error());
  u.path = *path;
  return u;
}

errors::Result<Url> parseUrl(std::string_view raw) {
  // The first '#' starts the fragment, and later ones belong to it.
  size_t hash = raw.find('#');
  std::string_view noFrag = raw.substr(0, hash);
  auto u = parseWithoutFragment(noFrag);
  // Errors found here quote the text without its fragment, while a bad fragment quotes the whole
  // text.
  if (!u) return failWith("parse " + value::quote(noFrag) + ": " + u.error().message());
  if (hash == std::string_view::npos) return u;
  auto frag = unescape(raw.substr(hash + 1), Part::Fragment);
  if (!frag) return failWith("parse " + value::quote(raw) + ": " + frag.error().message());
  u->fragment = *frag;
  return u;
}

// An empty but present password still writes its colon, so "u:" survives a round trip.
std::string userinfoText(const Url& u) {
  std::string s = escape(u.user, Part::UserPassword);
  if (u.hasPassword) s += ":" + escape(u.password, Part::UserPassword);
  return s;
}

// Removes the port, then the brackets. For "[::1]" the last colon starts ":1]", which is no port,
// so nothing is cut before the brackets go, and the result is "::1".
std::string hostname(std::string_view host) {
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && validOptionalPort(host.substr(colon)))
    host = host.substr(0, colon);
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  return std::string(host);
}

std::string toText(const Url& u) {
  std::string out;
  if (!u.scheme.empty()) out += u.scheme + ":";
  // Opaque text replaces the user, host and path, which are then ignored even if set.
  if (!u.opaque.empty()) {
    out += u.opaque;
  } else {
    if (!u.scheme.empty() || !u.host.empty() || u.hasUser) {
      if (!u.host.empty() || !u.path.empty() || u.hasUser) out += "//";
      if (u.hasUser) out += userinfoText(u) + "@";
      out += escape(u.host, Part::Host);
    }
    std::string path = escape(u.path, Part::Path);
    // Without this slash a relative path would run into the host: "h" and "a" must give "//h/a".
    if (!path.empty() && path[0] != '/' && !u.host.empty()) out += '/';
    // A first segment with a colon would read as a scheme.
    if (out.empty() && path.substr(0, path.find('/')).find(':') != std::string::npos) out += "./";
    out += path;
  }
  // The query is appended exactly as stored, so it must already be escaped; the fragment is
  // escaped here.
  if (!u.rawQuery.empty()) out += "?" + u.rawQuery;
  if (!u.fragment.empty()) out += "#" + escape(u.fragment, Part::Fragment);
  return out;
}

// Parts missing from the URL appear as empty strings. "host" includes the port and "hostname" does
// not, and "userinfo" is escaped again, unlike the decoded path and fragment.
Result urlParse(const std::string& raw) {
  auto u = parseUrl(raw);
  if (!u) return failWith("unable to parse url: " + u.error().message());
  value::Map out;
  out["scheme"] = Value::String(u->scheme);
  out["host"] = Value::String(u->host);
  out["hostname"] = Value::String(hostname(u->host));
  out["path"] = Value::String(u->path);
  out["query"] = Value::String(u->rawQuery);
  out["opaque"] = Value::String(u->opaque);
  out["fragment"] = Value::String(u->fragment);
  out["userinfo"] = Value::String(u->hasUser ? userinfoText(*u) : "");
  return Value::FromMap(std::move(out));
}

Result urlJoin(const Value& parts) {
  Url u;
  const value::Map empty;
  // A nil argument counts as an empty map, which yields an empty string.
  const value::Map& m = parts.isNil() ? empty : parts.map();
  std::string userinfo;
  // Pairs each accepted key with the place its text goes. Other keys, including the "hostname"
  // that urlParse returns, are ignored.
  for (auto [key, field] : {std::pair{"scheme", &u.scheme},
                            {"host", &u.host},
                            {"path", &u.path},
                            {"query", &u.rawQuery},
                            {"opaque", &u.opaque},
                            {"fragment", &u.fragment},
                            {"userinfo", &userinfo}}) {
    auto it = m.find(key);
    if (it == m.end()) continue;
    // A key that is present with nil is an error, whereas an absent key just leaves its part
    // empty.
    if (it->second.isNil()) return nilPointer();
    if (!it->second.isString())
      return failWith(fmt::format("unable to parse {} key, must be of type string, but {} found",
                                  key, it->second.typeName()));
    *field = it->second.asString();
  }
  if (!userinfo.empty()) {
    // The user information is read as it would be inside a URL.
    std::string probe = "proto://" + userinfo + "@host";
    auto parsed = parseUrl(probe);
    if (!parsed) return failWith("unable to parse userinfo in dict: " + parsed.error().message());
    // Only the user fields are taken over; the host in the probe is there to complete the URL.
    u.hasUser = parsed->hasUser;
    u.hasPassword = parsed->hasPassword;
    u.user = parsed->user;
    u.password = parsed->password;
  }
  return Value::String(toText(u));
}

}  // namespace

void registerUrls(gotmpl::FuncMap& m) {
  def(m, "urlParse", {P::String}, [](Args a) { return urlParse(a[0].asString()); });
  def(m, "urlJoin", {P::Map}, [](Args a) { return urlJoin(a[0]); });
}

}  // namespace funcs
