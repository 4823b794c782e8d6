// SipHash-2-4: a keyed 64-bit hash. The lobby's cookies, tokens and room
// codes come from it, so nobody without the lobby's key can forge or guess
// them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lobby {

struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

std::uint64_t SipHash24(const SipKey& key, const std::uint8_t* data, std::size_t size);

// A keyed random stream: the n-th value is SipHash(key, n).
class SipRandom {
 public:
  explicit SipRandom(SipKey key) : key_(key) {}
  std::uint64_t Next();

 private:
  SipKey key_;
  std::uint64_t counter_ = 0;
};

// 128 bits from the operating system's random source.
SipKey RandomKey();

}  // namespace lobby
