// A keyed 64-bit hash (libsodium's crypto_shorthash, SipHash-2-4): the
// lobby's cookies, tokens, room codes and the buckets of its limit tables come
// from it, so nobody without the lobby's key can forge, guess or aim them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lobby {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

std::uint64_t KeyedHash(const HashKey& key, const std::uint8_t* data, std::size_t size);
std::uint64_t KeyedHash(const HashKey& key, std::uint64_t value);

// A keyed random stream: the n-th value is KeyedHash(key, n).
class KeyedRandom {
 public:
  explicit KeyedRandom(HashKey key) : key_(key) {}
  std::uint64_t Next();

 private:
  HashKey key_;
  std::uint64_t counter_ = 0;
};

// 128 bits from libsodium's random source (the operating system's).
HashKey RandomKey();

}  // namespace lobby
