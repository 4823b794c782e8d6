/*
 * Writes keys and numbers as little-endian bytes before hashing and reads the hash back the same
 * way, so the same key and input give the same value whatever the machine's byte order.
 */
#include "lobby/KeyedHash.h"

#include <sodium.h>

#include <cstdlib>
#include <cstdio>

namespace lobby {

namespace {

static_assert(crypto_shorthash_KEYBYTES == 16 && crypto_shorthash_BYTES == 8);

void Le(std::uint64_t v, unsigned char* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

void Ready() {
  // The static makes this run once, even with several threads calling. sodium_init gives 1 when
  // already started, so only a negative result is a failure.
  static const bool ok = sodium_init() >= 0;
  if (!ok) {
    std::fputs("vantrok-lobby: libsodium cannot start\n", stderr);
    std::abort();
  }
}

}  // namespace

std::uint64_t KeyedHash(const HashKey& key, const std::uint8_t* data, std::size_t size) {
  unsigned char k[16];
  Le(key.k0, k);
  Le(key.k1, k + 8);
  unsigned char h[8];
  crypto_shorthash(h, data, size, k);
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | h[i];
  return v;
}

std::uint64_t KeyedHash(const HashKey& key, std::uint64_t value) {
  unsigned char b[8];
  Le(value, b);
  return KeyedHash(key, b, sizeof b);
}

std::uint64_t KeyedRandom::Next() { return KeyedHash(key_, counter_++); }

HashKey RandomKey() {
  Ready();
  HashKey k;
  randombytes_buf(&k.k0, sizeof k.k0);
  randombytes_buf(&k.k1, sizeof k.k1);
  return k;
}

}  // namespace lobby
