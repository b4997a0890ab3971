// Printf-style formatting: the format string is scanned once; each directive
// prints one operand, and faults are reported inline as Go does
// (%!d(string=x), %!d(MISSING), %!(EXTRA ...), %!(NOVERB)).
#include "value/format.h"
#include "value/printer.h"

namespace value {
namespace {

using detail::FmtFlags;
using detail::Printer;

constexpr int kMaxNum = 1000000;

// Reads a decimal number at fmt[i..end); advances i.
bool parseNum(std::string_view fmt, size_t& i, size_t end, int& num) {
  if (i >= end || fmt[i] < '0' || fmt[i] > '9') return false;
  num = 0;
  for (; i < end && fmt[i] >= '0' && fmt[i] <= '9'; ++i) {
    // Tested before each multiplication, so num stays near ten million at most and cannot overflow
    // an int.
    if (num > kMaxNum) return false;  // absurd width: treated as absent
    num = num * 10 + (fmt[i] - '0');
  }
  return true;
}

// Walks one format string over one list of operands. The printer writes into the same string as
// out_, so error notes and printed operands come out in order. argNum_ is the next operand to use;
// reordered_ stays set once an index has been seen, while goodArgNum_ starts afresh with each
// directive. The output string and the operands must outlive the object.
class Formatter {
 public:
  Formatter(std::string& out, std::span<const Value> args) : out_(out), p_(out), args_(args) {}

  void run(std::string_view fmt);

 private:
  // An explicit argument index "[n]" at fmt[i]; returns true when one was given.
  bool argNumber(std::string_view fmt, size_t& i);
  // Width or precision taken from the next operand (for '*').
  bool intFromArg(int& n);
  void directive(std::string_view fmt, size_t& i);
  void extra();

  std::string& out_;
  Printer p_;
  std::span<const Value> args_;
  size_t argNum_ = 0;
  bool reordered_ = false;
  bool goodArgNum_ = true;
};

// Indexes count from 1, argNum_ from 0. An index also moves the position for later directives:
// %[2]d %[1]d with 11 and 22 gives 22 11. A malformed or out of range index clears goodArgNum_,
// which directive reports as BADINDEX.
bool Formatter::argNumber(std::string_view fmt, size_t& i) {
  if (i >= fmt.size() || fmt[i] != '[') return false;
  reordered_ = true;
  size_t close = fmt.find(']', i + 1);
  if (fmt.size() - i < 3 || close == std::string_view::npos) {
    goodArgNum_ = false;
    i += 1;
    return false;
  }
  size_t j = i + 1;
  int n = 0;
  bool ok = parseNum(fmt, j, close, n) && j == close;
  i = close + 1;
  if (ok && n >= 1 && size_t(n) <= args_.size()) {
    argNum_ = size_t(n - 1);
    return true;
  }
  goodArgNum_ = false;
  return ok;
}

bool Formatter::intFromArg(int& n) {
  if (argNum_ >= args_.size()) return false;
  // The operand is used up even when it is no fitting integer, so the verb takes the one after it.
  const Value& a = args_[argNum_++];
  if (a.kind() == Kind::Int) {
    if (a.asInt() > kMaxNum || a.asInt() < -kMaxNum) return false;
    n = int(a.asInt());
    return true;
  }
  if (a.kind() == Kind::Uint && a.asUint() <= uint64_t(kMaxNum)) {
    n = int(a.asUint());
    return true;
  }
  return false;
}

void Formatter::directive(std::string_view fmt, size_t& i) {
  FmtFlags& f = p_.f;
  f = FmtFlags{};
  goodArgNum_ = true;
  // A minus cancels zero padding in whichever order the two come, so %-05d and %0-5d both pad with
  // spaces on the right.
  for (; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c == '#')
      f.sharp = true;
    else if (c == '0')
      f.zero = !f.minus;
    else if (c == '+')
      f.plus = true;
    else if (c == '-')
      f.minus = true, f.zero = false;
    else if (c == ' ')
      f.space = true;
    else
      break;
  }
  bool afterIndex = argNumber(fmt, i);
  if (i < fmt.size() && fmt[i] == '*') {
    ++i;
    f.widPresent = intFromArg(f.wid);
    if (!f.widPresent) out_ += "%!(BADWIDTH)";
    // A negative width from an operand means left alignment: -5 acts as a minus flag with width 5.
    if (f.wid < 0) f.wid = -f.wid, f.minus = true, f.zero = false;
    afterIndex = false;
  } else {
    f.widPresent = parseNum(fmt, i, fmt.size(), f.wid);
    // An index must stand right before the star or verb it selects for, so %[1]5d is a bad index
    // while %5[1]d is accepted.
    if (afterIndex && f.widPresent) goodArgNum_ = false;
  }
  if (i + 1 <= fmt.size() && i < fmt.size() && fmt[i] == '.') {
    ++i;
    if (afterIndex) goodArgNum_ = false;
    afterIndex = argNumber(fmt, i);
    if (i < fmt.size() && fmt[i] == '*') {
      ++i;
      f.precPresent = intFromArg(f.prec);
      if (f.prec < 0) f.prec = 0, f.precPresent = false;
      if (!f.precPresent) out_ += "%!(BADPREC)";
      afterIndex = false;
    } else {
      f.precPresent = parseNum(fmt, i, fmt.size(), f.prec);
      // A point without digits means precision 0, as in %.f.
      if (!f.precPresent) f.prec = 0, f.precPresent = true;
    }
  }
  if (!afterIndex) argNumber(fmt, i);
  if (i >= fmt.size()) {
    out_ += "%!(NOVERB)";
    return;
  }
  char32_t verb = decodeUtf8(fmt, i);
  // Tested first because a percent sign needs no operand, so a bad index or a used-up list does
  // not matter to it.
  if (verb == '%') {
    out_ += '%';
  } else if (!goodArgNum_) {
    out_ += "%!";
    appendUtf8(out_, verb);
    out_ += "(BADINDEX)";
  } else if (argNum_ >= args_.size()) {
    out_ += "%!";
    appendUtf8(out_, verb);
    out_ += "(MISSING)";
  } else {
    if (verb == 'v') {
      // For 'v' these flags choose a form for the whole value. Once moved out of sharp and plus,
      // they no longer add prefixes or signs to the numbers inside.
      f.sharpV = f.sharp, f.sharp = false;
      f.plusV = f.plus, f.plus = false;
    }
    p_.printArg(args_[argNum_++], verb);
  }
}

void Formatter::extra() {
  out_ += "%!(EXTRA ";
  // Clears the last directive's width and flags. The format %d with 1 and the text x gives
  // 1%!(EXTRA string=x).
  p_.f = FmtFlags{};
  for (size_t k = argNum_; k < args_.size(); ++k) {
    if (k > argNum_) out_ += ", ";
    if (args_[k].isNil()) {
      out_ += "<nil>";
      continue;
    }
    out_ += args_[k].typeName();
    out_ += '=';
    p_.printArg(args_[k], 'v');
  }
  out_ += ')';
}

void Formatter::run(std::string_view fmt) {
  size_t i = 0;
  while (i < fmt.size()) {
    size_t pct = fmt.find('%', i);
    if (pct == std::string_view::npos) {
      out_ += fmt.substr(i);
      break;
    }
    out_ += fmt.substr(i, pct - i);
    i = pct + 1;
    directive(fmt, i);
  }
  // Once an explicit index was used, argNum_ no longer tells which operands were left out, so the
  // check is skipped.
  if (!reordered_ && argNum_ < args_.size()) extra();
}

}  // namespace

std::string sprintf(std::string_view goFormat, std::span<const Value> args) {
  std::string out;
  out.reserve(goFormat.size() + 16 * args.size());
  Formatter(out, args).run(goFormat);
  return out;
}

// Gives the text of %v with no flags set, and the shortcuts must keep to that.
void appendTo(std::string& out, const Value& v) {
  // Fast paths for the common scalars that templates print.
  switch (v.kind()) {
    case Kind::String:
      out += v.asString();
      return;
    case Kind::Int:
      out += std::to_string(v.asInt());
      return;
    default:
      break;
  }
  detail::Printer p(out);
  p.printArg(v, 'v');
}

std::string toString(const Value& v) {
  if (v.isString()) return v.asString();
  std::string out;
  appendTo(out, v);
  return out;
}

std::string sprint(std::span<const Value> args) {
  std::string out;
  bool prevString = false;
  for (size_t k = 0; k < args.size(); ++k) {
    bool isString = args[k].isString();
    // A space goes only between two operands that are both not texts: 1, 2, the text a and 3 give
    // 1 2a3.
    if (k > 0 && !isString && !prevString) out += ' ';
    appendTo(out, args[k]);
    prevString = isString;
  }
  return out;
}

std::string sprintln(std::span<const Value> args) {
  std::string out;
  for (size_t k = 0; k < args.size(); ++k) {
    // Unlike in sprint, texts are set apart by spaces too.
    if (k > 0) out += ' ';
    appendTo(out, args[k]);
  }
  out += '\n';
  return out;
}

}  // namespace value
