// Cryptographically strong random bytes and choices.
#pragma once

#include <cstdint>
#include <string>

namespace funcs {

/// `n` random bytes from the system's cryptographic generator.
std::string randomBytes(size_t n);
/// A uniformly random integer in [0, bound).
uint64_t randomBelow(uint64_t bound);

}  // namespace funcs
