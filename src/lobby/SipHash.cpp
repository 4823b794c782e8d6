/*
 * Computes a keyed hash over bytes and builds a number stream on it by hashing a counter.
 * SipHash24 mixes the input into four words of state eight bytes at a time, with Round doing the
 * mixing, and RandomKey supplies a key. SipRandom advances its counter on each call, so equal keys
 * give equal streams.
 */
#include "lobby/SipHash.h"

#include <sys/random.h>

#include <chrono>
#include <cstring>

namespace lobby {
namespace {

inline std::uint64_t Rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void Round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = Rotl(v1, 13);
  v1 ^= v0;
  v0 = Rotl(v0, 32);
  v2 += v3;
  v3 = Rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = Rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = Rotl(v1, 17);
  v1 ^= v2;
  v2 = Rotl(v2, 32);
}

}  // namespace

std::uint64_t SipHash24(const SipKey& key, const std::uint8_t* data, std::size_t size) {
  std::uint64_t v0 = 0x736f6d6570736575ull ^ key.k0;
  std::uint64_t v1 = 0x646f72616e646f6dull ^ key.k1;
  std::uint64_t v2 = 0x6c7967656e657261ull ^ key.k0;
  std::uint64_t v3 = 0x7465646279746573ull ^ key.k1;
  const std::size_t whole = size - size % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    // Bytes are assembled lowest first, so the hash does not depend on the machine's byte order.
    for (int j = 0; j < 8; ++j) m |= static_cast<std::uint64_t>(data[i + j]) << (8 * j);
    v3 ^= m;
    Round(v0, v1, v2, v3);
    Round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The closing word holds the leftover bytes and the size modulo 256 in its top byte: for size
  // 11, bytes 8 to 10 fill the low 24 bits and 11 sits on top. It is mixed in even when nothing is
  // left over.
  std::uint64_t last = static_cast<std::uint64_t>(size & 0xff) << 56;
  for (std::size_t j = 0; j < size % 8; ++j) last |= static_cast<std::uint64_t>(data[whole + j]) << (8 * j);
  v3 ^= last;
  Round(v0, v1, v2, v3);
  Round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) Round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t SipRandom::Next() {
  std::uint8_t buf[8];
  const std::uint64_t n = counter_++;
  for (int i = 0; i < 8; ++i) buf[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return SipHash24(key_, buf, sizeof buf);
}

SipKey RandomKey() {
  std::uint64_t words[2] = {0, 0};
  std::size_t got = 0;
  auto* p = reinterpret_cast<std::uint8_t*>(words);
  // getrandom may return fewer bytes than asked for, so the loop continues from where it stopped.
  while (got < sizeof words) {
    const ssize_t n = getrandom(p + got, sizeof words - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof words) {
    // No random source: the clock is better than nothing, and says so nowhere
    // a player would rely on it (codes only need to be hard to guess).
    words[0] ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    words[1] ^= static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
  return SipKey{words[0], words[1]};
}

}  // namespace lobby
