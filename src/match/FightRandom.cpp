/*
 * Expands one seed into the generator's 31 words.
 */
#include "match/FightRandom.h"

void FightRandom::Seed(std::uint32_t seed) {
  if (seed == 0) seed = 1;
  std::int32_t word = static_cast<std::int32_t>(seed);
  m_words[0] = word;
  for (int i = 1; i < kWords; ++i) {
    // word = 16807 * word mod (2^31 - 1), without overflowing 32 bits.
    const std::int32_t hi = word / 127773;
    const std::int32_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    m_words[i] = word;
  }
  m_front = 3;
  m_rear = 0;
  // 310 calls rewrite each word ten times and bring both taps back to 3 and 0.
  for (int i = 0; i < 10 * kWords; ++i) Next();
}
