// Random texts, bytes and numbers: rand* and shuffle.
#include "funcs/random.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include "funcs/base_codec.h"
#include "funcs/support.h"
#include "funcs/unicode_text.h"

namespace funcs {

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    for (auto& c : out) c = static_cast<char>(std::rand());
  return out;
}

// Bounds 0 and 1 return 0 without drawing. The limit is a multiple of the bound, so each remainder
// is equally likely below it: for 10 it ends in ...610, and draws from ...610 to ...615 are thrown
// away.
uint64_t randomBelow(uint64_t bound) {
  if (bound <= 1) return 0;
  // Rejection sampling keeps the choice uniform.
  uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  // More than half of all 64-bit values lie below the limit, so fewer than two rounds are expected
  // on average.
  for (;;) {
    std::string b = randomBytes(8);
    uint64_t x = 0;
    // Reading the bytes as unsigned char keeps those above 0x7F from sign-extending over the bits
    // gathered so far.
    for (unsigned char c : b) x = x << 8 | c;
    if (x < limit) return x % bound;
  }
}

namespace {

// 1048576, counted in characters for texts and in raw bytes for randBytes, before base64 lengthens
// them.
constexpr int64_t kMaxRandomLength = 1 << 20;

Result randomText(int64_t count, std::string_view alphabet) {
  // A negative count gives an empty text, whereas randBytes fails on one.
  if (count <= 0) return Value::String("");
  if (count > kMaxRandomLength)
    return failWith(fmt::format("random text of {} characters is longer than the limit of {}",
                                count, kMaxRandomLength));
  std::string out;
  out.reserve(count);
  for (int64_t i = 0; i < count; ++i) out += alphabet[randomBelow(alphabet.size())];
  return Value::String(std::move(out));
}

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";

std::string printableAscii() {
  std::string s;
  for (char c = ' '; c <= '~'; ++c) s += c;
  return s;
}

}  // namespace

void registerRandom(gotmpl::FuncMap& m) {
  def(m, "randAlphaNum", {P::Int}, [](Args a) {
    // Built once on the first call; static because randomText only gets a view of it.
    static const std::string alnum = std::string(kLetters) + std::string(kDigits);
    return randomText(a[0].asInt(), alnum);
  });
  def(m, "randAlpha", {P::Int}, [](Args a) { return randomText(a[0].asInt(), kLetters); });
  def(m, "randNumeric", {P::Int}, [](Args a) { return randomText(a[0].asInt(), kDigits); });
  def(m, "randAscii", {P::Int}, [](Args a) {
    static const std::string ascii = printableAscii();
    return randomText(a[0].asInt(), ascii);
  });
  def(m, "randBytes", {P::Int}, [](Args a) -> Result {
    int64_t n = a[0].asInt();
    if (n < 0) return failWith("runtime error: makeslice: len out of range");
    if (n > kMaxRandomLength)
      return failWith(
          fmt::format("{} random bytes are more than the limit of {}", n, kMaxRandomLength));
    return Value::String(base64Encode(randomBytes(static_cast<size_t>(n))));
  });
  def(m, "randInt", {P::Int, P::Int}, [](Args a) -> Result {
    // The span wraps around as the subtraction of two ints does.
    auto span = static_cast<int64_t>(static_cast<uint64_t>(a[1].asInt()) -
                                     static_cast<uint64_t>(a[0].asInt()));
    // The upper bound is exclusive: 5 and 10 give a span of 5 and results 5 to 9. Equal or
    // reversed bounds fail, and so does a span too wide for int64, which wraps to a negative
    // number.
    if (span <= 0) return failWith("invalid argument to Intn");
    return Value::Int(static_cast<int64_t>(static_cast<uint64_t>(a[0].asInt()) +
                                           randomBelow(static_cast<uint64_t>(span))));
  });
  def(m, "shuffle", {P::String}, [](Args a) -> Result {
    std::u32string r = runes(a[0].asString());
    // Fisher-Yates from the back, over code points so that multi-byte characters stay whole. Index
    // i - 1 is among the choices; without it no element could stay in place and the orders would
    // not be equally likely.
    for (size_t i = r.size(); i > 1; --i) std::swap(r[i - 1], r[randomBelow(i)]);
    return Value::String(utf8(r));
  });
}

}  // namespace funcs
