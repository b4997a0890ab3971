// Lists, maps and records: the verb applies to every element.
#include "value/format.h"
#include "value/key_order.h"
#include "value/printer.h"

namespace value::detail {

// Only text written since start_ counts towards the limit, not what the buffer held before. Verb
// and flags pass on unchanged while depth grows by one, which is how printRecord tells an operand
// of its own from a nested value.
void Printer::printElem(const Value& v, char32_t verb, int depth) {
  // A value shared many times over (a list holding itself twice, twice over ...)
  // prints to a text that doubles with each level.
  if (size_t n = buf_.size() - start_; n > kMaxTextSize) throw LimitError(textTooLarge(n));
  printArg(v, verb, depth + 1);
}

void Printer::printList(const Value& v, char32_t verb, int depth) {
  const List& items = v.list();
  // The step lasts until this function returns, so a list reached again through its own elements
  // is caught instead of recursing without end.
  NestingStep step(path_, v, "print");
  if (f.sharpV && v.isNilList()) {
    buf_ += v.typeName() + "(nil)";
    return;
  }
  if (f.sharpV) {
    buf_ += v.typeName();
    buf_ += '{';
  } else {
    buf_ += '[';
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) buf_ += f.sharpV ? ", " : " ";
    printElem(items[i], verb, depth);
  }
  buf_ += f.sharpV ? '}' : ']';
}

void Printer::printMap(const Value& v, char32_t verb, int depth) {
  NestingStep step(path_, v, "print");
  if (f.sharpV && v.isNilMap()) {
    buf_ += v.typeName() + "(nil)";
    return;
  }
  if (f.sharpV) {
    buf_ += v.typeName();
    buf_ += '{';
  } else {
    buf_ += "map[";
  }
  bool first = true;
  auto entry = [&](const Value& k, const Value& val) {
    if (!first) buf_ += f.sharpV ? ", " : " ";
    first = false;
    printElem(k, verb, depth);
    buf_ += ':';
    printElem(val, verb, depth);
  };
  if (v.kind() == Kind::Map) {
    // The text key is wrapped in a Value so that it takes the same route as the element: {"a": 1}
    // gives map[a:1] under %v, and a quoted key under %#v.
    for (auto& [k, val] : v.map()) entry(Value::String(k), val);
  } else {
    // An AnyMap keeps its entries in the order they were set, so printing sorts them first.
    for (auto* e : sortedEntries(v.anyMap())) entry(e->first, e->second);
  }
  buf_ += f.sharpV ? '}' : ']';
}

void Printer::printRecord(const Value& v, char32_t verb, int depth) {
  const Record& r = v.record();
  NestingStep step(path_, v, "print");
  // Under %#v a nested pointer record goes without its '&'; the other forms show it at each depth.
  if (r.pointer && (depth == 0 || !f.sharpV)) buf_ += '&';
  if (f.sharpV) buf_ += r.typeName;
  buf_ += '{';
  for (size_t i = 0; i < r.fields.size(); ++i) {
    if (i > 0) buf_ += f.sharpV ? ", " : " ";
    if (f.plusV || f.sharpV) {
      buf_ += r.fields[i].first;
      buf_ += ':';
    }
    printElem(r.fields[i].second, verb, depth);
  }
  buf_ += '}';
}

}  // namespace value::detail
