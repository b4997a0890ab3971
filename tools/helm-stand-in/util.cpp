/*
 * Holds the helpers that the commands share: error reporting, a name check, a small reader for
 * chart fields and a line diff. They keep no state between calls. The diff splits both texts into
 * lines, fills a table of common subsequence lengths from the end, then walks it from the front to
 * print the result.
 */
#include <cstdio>
#include <vector>

#include "commands.h"
#include "fs/file.h"

namespace standin {

// Returns 1 so that a command can report an error and exit with one return statement.
int fail(const std::string& msg) {
  std::fprintf(stderr, "Error: %s\n", msg.c_str());
  return 1;
}

// Rejects names that would step out of a directory when joined to a path.
bool validName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Scans lines instead of parsing YAML, so only unindented keys match and a trailing comment stays
// in the value. A file that can't be read and an absent key both give "".
std::string chartField(const std::string& chartDir, const std::string& key) {
  auto text = fs::readFile(chartDir + "/Chart.yaml");
  if (!text) return "";
  size_t start = 0;
  while (start < text->size()) {
    size_t nl = text->find('\n', start);
    if (nl == std::string::npos) nl = text->size();
    std::string line = text->substr(start, nl - start);
    start = nl + 1;
    // Searching backwards from position 0 is a prefix test, so "version" does not match
    // "appVersion:".
    if (line.rfind(key + ":", 0) != 0) continue;
    std::string v = line.substr(key.size() + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '"' || v.front() == '\'')) v.erase(0, 1);
    while (!v.empty() &&
           (v.back() == ' ' || v.back() == '"' || v.back() == '\'' || v.back() == '\r'))
      v.pop_back();
    return v;
  }
  return "";
}

// A final newline adds no empty last line, so "a" and "a\n" split alike and lineDiff shows no
// difference between them.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) nl = s.size();
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

std::string lineDiff(const std::string& a, const std::string& b) {
  auto x = lines(a), y = lines(b);
  std::string out;
  if (x.size() * y.size() > 4'000'000) {  // too big for the table: show it all as replaced
    for (const auto& l : x) out += "- " + l + "\n";
    for (const auto& l : y) out += "+ " + l + "\n";
    return out;
  }
  // Longest common subsequence, walked from the front.
  std::vector<std::vector<int>> lcs(x.size() + 1, std::vector<int>(y.size() + 1, 0));
  // Each cell needs the row below and the column to its right, so filling runs backwards from the
  // zero border.
  for (size_t i = x.size(); i-- > 0;)
    for (size_t j = y.size(); j-- > 0;)
      lcs[i][j] = x[i] == y[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  size_t i = 0, j = 0;
  while (i < x.size() || j < y.size()) {
    if (i < x.size() && j < y.size() && x[i] == y[j]) {
      out += "  " + x[i++] + "\n";
      ++j;
    } else if (i < x.size() && (j == y.size() || lcs[i + 1][j] >= lcs[i][j + 1])) {
      out += "- " + x[i++] + "\n";  // removals before additions, as diff(1) shows them
    } else {
      out += "+ " + y[j++] + "\n";
    }
  }
  return out;
}

}  // namespace standin
