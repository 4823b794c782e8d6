#include "match/FightState.h"

#include <cstring>

std::uint64_t HashFightState(const FightState& state) {
  constexpr std::size_t kWords = sizeof(FightState) / sizeof(std::int32_t);
  std::uint32_t words[kWords];
  std::memcpy(words, &state, sizeof words);
  // FNV-1a over 32-bit words, then a final avalanche.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint32_t w : words) {
    h ^= w;
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}
