// The fight's own random numbers: a small generator owned by the game, with
// its whole state in a plain value, so that the same seed gives the same
// choices on every machine and build and a saved fight carries its random
// source with it.
//
// It is the additive-feedback generator of the classic C library rand()
// (31 words, taps 3 and 31, seeded through 16807 * x mod (2^31 - 1)), written
// out here: values lie in 0..kMax like rand()'s, and the game's choices keep
// their distribution (x % n of such a value).
#pragma once

#include <array>
#include <cstdint>

class FightRandom {
 public:
  static constexpr int kMax = 2147483647;
  static constexpr int kWords = 31;

  FightRandom() { Seed(1); }
  explicit FightRandom(std::uint32_t seed) { Seed(seed); }

  // Starts the sequence of `seed` (0 gives the sequence of 1).
  void Seed(std::uint32_t seed);
  // The next value, 0..kMax.
  int Next() {
    const std::uint32_t sum = static_cast<std::uint32_t>(m_words[m_front]) +
                              static_cast<std::uint32_t>(m_words[m_rear]);
    m_words[m_front] = static_cast<std::int32_t>(sum);
    m_front = m_front + 1 == kWords ? 0 : m_front + 1;
    m_rear = m_rear + 1 == kWords ? 0 : m_rear + 1;
    return static_cast<int>(sum >> 1);
  }

  // Whether the state could have come from Seed and Next (its two taps
  // three words apart): a state read from outside is checked with it.
  bool IsValid() const {
    return m_front >= 0 && m_front < kWords && m_rear >= 0 && m_rear < kWords &&
           (m_front - m_rear + kWords) % kWords == 3;
  }

  friend bool operator==(const FightRandom&, const FightRandom&) = default;

 private:
  std::array<std::int32_t, kWords> m_words{};
  std::int32_t m_front = 3;  // the newer tap
  std::int32_t m_rear = 0;
};
