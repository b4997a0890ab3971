#include "fs/glob.h"

#include <cstdint>

#include "fs/file.h"
#include "fs/path.h"

namespace fs {

namespace {

errors::Error badPattern() { return errors::WithKind<BadPattern>("syntax error in pattern"); }

// Decodes one UTF-8 character from the front of s; invalid bytes count as one character.
char32_t takeRune(std::string_view& s) {
  auto b = static_cast<unsigned char>(s[0]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || len > s.size()) {
    s.remove_prefix(1);
    return len == 1 ? b : 0xFFFD;
  }
  char32_t r = len == 1 ? b : b & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c >> 6) != 0x2) {
      s.remove_prefix(1);
      return 0xFFFD;
    }
    r = (r << 6) | (c & 0x3F);
  }
  s.remove_prefix(len);
  return r;
}

struct Chunk {
  bool star = false;
  std::string_view text;
};

// Splits off the leading stars and the literal-and-class run up to the next unbracketed star.
Chunk scanChunk(std::string_view& pattern) {
  Chunk c;
  while (!pattern.empty() && pattern[0] == '*') {
    pattern.remove_prefix(1);
    c.star = true;
  }
  bool inRange = false;
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char ch = pattern[i];
    if (ch == '\\') {
      if (i + 1 < pattern.size()) ++i;
    } else if (ch == '[') {
      inRange = true;
    } else if (ch == ']') {
      inRange = false;
    } else if (ch == '*' && !inRange) {
      break;
    }
  }
  c.text = pattern.substr(0, i);
  pattern.remove_prefix(i);
  return c;
}

// One character of a class, possibly escaped; malformed when missing or a bare '-' or ']'.
errors::Result<char32_t> classChar(std::string_view& chunk) {
  if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') return errors::fail(badPattern());
  if (chunk[0] == '\\') {
    chunk.remove_prefix(1);
    if (chunk.empty()) return errors::fail(badPattern());
  }
  char32_t r = takeRune(chunk);
  if (chunk.empty()) return errors::fail(badPattern());
  return r;
}

// Matches the class at the front of chunk (just past '[') against r; consumes the class.
errors::Result<bool> matchClass(std::string_view& chunk, char32_t r) {
  bool negated = !chunk.empty() && chunk[0] == '^';
  if (negated) chunk.remove_prefix(1);
  bool found = false;
  for (int n = 0;; ++n) {
    if (!chunk.empty() && chunk[0] == ']' && n > 0) {
      chunk.remove_prefix(1);
      break;
    }
    auto lo = classChar(chunk);
    if (!lo) return errors::fail(lo.error());
    char32_t hi = *lo;
    if (chunk[0] == '-') {
      chunk.remove_prefix(1);
      auto h = classChar(chunk);
      if (!h) return errors::fail(h.error());
      hi = *h;
    }
    if (*lo <= r && r <= hi) found = true;
  }
  return found != negated;
}

struct ChunkMatch {
  std::string_view rest;
  bool ok = false;
};

// Matches chunk at the start of s. Keeps parsing after a mismatch so that a
// malformed pattern is reported whatever the name.
errors::Result<ChunkMatch> matchChunk(std::string_view chunk, std::string_view s) {
  bool failed = false;
  while (!chunk.empty()) {
    if (!failed && s.empty()) failed = true;
    char ch = chunk[0];
    if (ch == '[') {
      char32_t r = 0;
      if (!failed) r = takeRune(s);
      chunk.remove_prefix(1);
      auto m = matchClass(chunk, r);
      if (!m) return errors::fail(m.error());
      if (!*m) failed = true;
    } else if (ch == '?') {
      if (!failed) {
        if (s[0] == '/')
          failed = true;
        else
          takeRune(s);
      }
      chunk.remove_prefix(1);
    } else {
      if (ch == '\\') {
        chunk.remove_prefix(1);
        if (chunk.empty()) return errors::fail(badPattern());
      }
      if (!failed) {
        if (chunk[0] != s[0])
          failed = true;
        else
          s.remove_prefix(1);
      }
      chunk.remove_prefix(1);
    }
  }
  if (failed) return ChunkMatch{};
  return ChunkMatch{s, true};
}

}  // namespace

errors::Result<bool> match(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    Chunk c = scanChunk(pattern);
    if (c.star && c.text.empty()) return name.find('/') == std::string_view::npos;
    auto m = matchChunk(c.text, name);
    if (!m) return errors::fail(m.error());
    // The last chunk must use up the name; otherwise a later star may still match.
    if (m->ok && (m->rest.empty() || !pattern.empty())) {
      name = m->rest;
      continue;
    }
    bool advanced = false;
    if (c.star) {
      for (size_t i = 0; i < name.size() && name[i] != '/'; ++i) {
        auto t = matchChunk(c.text, name.substr(i + 1));
        if (!t) return errors::fail(t.error());
        if (t->ok) {
          if (pattern.empty() && !t->rest.empty()) continue;
          name = t->rest;
          advanced = true;
          break;
        }
      }
    }
    if (advanced) continue;
    // No match: still reject a malformed remainder of the pattern.
    while (!pattern.empty()) {
      Chunk rest = scanChunk(pattern);
      if (auto t = matchChunk(rest.text, ""); !t) return errors::fail(t.error());
    }
    return false;
  }
  return name.empty();
}

bool hasMeta(std::string_view pattern) {
  return pattern.find_first_of("*?[\\") != std::string_view::npos;
}

namespace {

// Appends the entries of dir that match the single-element pattern, in byte order.
errors::Status globDir(const std::string& dir, std::string_view pattern,
                       std::vector<std::string>& out) {
  auto fi = stat(dir);
  if (!fi || !fi->isDir) return {};
  auto names = readDirNames(dir);
  if (!names) return {};
  for (const auto& n : *names) {
    auto m = match(pattern, n);
    if (!m) return errors::fail(m.error());
    if (*m) out.push_back(join({dir, n}));
  }
  return {};
}

std::string cleanGlobDir(std::string_view dir) {
  if (dir.empty()) return ".";
  if (dir == "/") return "/";
  return std::string(dir.substr(0, dir.size() - 1));  // drop the trailing slash
}

}  // namespace

errors::Result<std::vector<std::string>> glob(std::string_view pattern) {
  if (auto m = match(pattern, ""); !m) return errors::fail(m.error());
  std::vector<std::string> out;
  if (!hasMeta(pattern)) {
    if (lstat(std::string(pattern))) out.emplace_back(pattern);
    return out;
  }
  size_t slash = pattern.rfind('/');
  std::string_view dirPart = slash == std::string_view::npos ? "" : pattern.substr(0, slash + 1);
  std::string_view filePart = pattern.substr(dirPart.size());
  std::string dirClean = cleanGlobDir(dirPart);
  if (!hasMeta(dirClean)) {
    if (auto st = globDir(dirClean, filePart, out); !st) return errors::fail(st.error());
    return out;
  }
  if (dirClean == pattern) return errors::fail(badPattern());  // would recurse forever
  auto dirs = glob(dirClean);
  if (!dirs) return dirs;
  for (const auto& d : *dirs) {
    if (auto st = globDir(d, filePart, out); !st) return errors::fail(st.error());
  }
  return out;
}

}  // namespace fs
