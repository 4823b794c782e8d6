// A small deterministic game for testing rollback: two counters walked by
// the players' inputs, mixed with a random source of the game's own, so any
// input taken in the wrong tick or order shows in the hash.
#pragma once

#include <array>
#include <cstdint>

#include "net/Rollback.h"

namespace nettest {

struct ToyState {
  std::uint32_t tick = 0;
  std::int32_t x1 = 0;
  std::int32_t x2 = 0;
  std::uint64_t rng = 1;
  std::uint64_t mix = 0;
};

class ToyGame : public net::IRollbackGame {
 public:
  void SaveState(int slot) override { m_slots.at(slot) = m_state; }
  void LoadState(int slot) override { m_state = m_slots.at(slot); }
  void Step(net::InputBits p1, net::InputBits p2) override {
    ToyState& s = m_state;
    s.rng ^= s.rng << 13;
    s.rng ^= s.rng >> 7;
    s.rng ^= s.rng << 17;
    s.x1 += (p1 & 4 ? -1 : 0) + (p1 & 8 ? 1 : 0) + static_cast<int>(s.rng % 3) - 1;
    s.x2 += (p2 & 4 ? -1 : 0) + (p2 & 8 ? 1 : 0) + static_cast<int>((s.rng >> 8) % 3) - 1;
    s.mix = (s.mix * 1099511628211ull) ^ (std::uint64_t{p1} << 16 | p2) ^ s.tick;
    ++s.tick;
  }
  std::uint64_t Hash() override {
    const ToyState& s = m_state;
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint64_t v : {std::uint64_t{s.tick}, std::uint64_t(std::uint32_t(s.x1)),
                            std::uint64_t(std::uint32_t(s.x2)), s.rng, s.mix}) {
      h = (h ^ v) * 1099511628211ull;
    }
    return h;
  }

  ToyState m_state;

 private:
  std::array<ToyState, kSlots> m_slots{};
};

// Seeded inputs that hold each value for a few ticks, as hands on keys do.
class InputScript {
 public:
  explicit InputScript(std::uint64_t seed) : m_state(seed * 2654435761u + 1) {}
  net::InputBits Next() {
    if (m_hold == 0) {
      m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
      m_bits = static_cast<net::InputBits>((m_state >> 33) & net::kInputMask);
      m_hold = 1 + static_cast<int>((m_state >> 50) % 6);
    }
    --m_hold;
    return m_bits;
  }

 private:
  std::uint64_t m_state;
  net::InputBits m_bits = 0;
  int m_hold = 0;
};

}  // namespace nettest
