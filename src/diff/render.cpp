#include "diff/render.h"

#include <fmt/format.h>

#include "diff/unified.h"
#include "value/json_string.h"

namespace diff {

namespace {

constexpr const char* kRed = "\x1b[31m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kCyan = "\x1b[36m";
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kReset = "\x1b[0m";

std::string painted(const std::string& line, const char* code, bool color) {
  if (!color || !code) return line + "\n";
  return std::string(code) + line + kReset + "\n";
}

const char* lineColor(const std::string& line) {
  if (line.starts_with("@@")) return kCyan;
  if (line.starts_with("-")) return kRed;
  if (line.starts_with("+")) return kGreen;
  return nullptr;
}

std::string summary(const ReleaseDiff& r) {
  if (!r.changed()) return fmt::format("{}: no changes", r.name);
  size_t added = 0, removed = 0, changed = 0;
  for (const auto& c : r.changes) {
    if (c.change == Change::Added) ++added;
    if (c.change == Change::Removed) ++removed;
    if (c.change == Change::Changed) ++changed;
  }
  return fmt::format("{}: {} object{} differ{} ({} added, {} changed, {} removed)", r.name,
                     r.changes.size(), r.changes.size() == 1 ? "" : "s",
                     r.changes.size() == 1 ? "s" : "", added, changed, removed);
}

}  // namespace

std::string renderText(const ReleaseDiff& r, bool color) {
  std::string out = painted(summary(r), color ? kBold : nullptr, color);
  for (const auto& c : r.changes) {
    const char* head = c.change == Change::Added     ? kGreen
                       : c.change == Change::Removed ? kRed
                                                     : kBold;
    out += painted(fmt::format("{} {}", c.key.display(), changeName(c.change)), head, color);
    for (const auto& line : splitLines(c.diff)) out += painted(line, lineColor(line), color);
  }
  return out;
}

std::string changesJson(const std::vector<ObjectChange>& changes) {
  std::string out = "[";
  for (size_t i = 0; i < changes.size(); ++i) {
    const auto& c = changes[i];
    if (i > 0) out += ",";
    out += fmt::format(R"({{"group":{},"kind":{},"namespace":{},"name":{},"change":{},"diff":{}}})",
                       value::jsonString(c.key.group), value::jsonString(c.key.kind),
                       value::jsonString(c.key.ns), value::jsonString(c.key.name),
                       value::jsonString(changeName(c.change)), value::jsonString(c.diff));
  }
  return out + "]";
}

std::string renderJson(const std::vector<ReleaseDiff>& releases) {
  std::string out = "{\"releases\":[";
  for (size_t i = 0; i < releases.size(); ++i) {
    const auto& r = releases[i];
    if (i > 0) out += ",";
    out += fmt::format(
        R"({{"stateFile":{},"name":{},"namespace":{},"chart":{},"changed":{},"changes":{}}})",
        value::jsonString(r.stateFile), value::jsonString(r.name), value::jsonString(r.ns),
        value::jsonString(r.chart), r.changed() ? "true" : "false", changesJson(r.changes));
  }
  return out + "]}\n";
}

}  // namespace diff
