// Held keys and their repeats. The game expects every held key to repeat its
// key-down on its own, the way one key held alone does; the X server repeats
// only the last key pressed, which would stop one player's walk as soon as the
// other player touches a key. The shell feeds raw presses and releases in
// here and delivers what comes out.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/WinTypes.h"

class KeyRepeater {
 public:
  static constexpr int kDefaultDelayMs = 500;
  static constexpr int kDefaultIntervalMs = 33;

  explicit KeyRepeater(int delayMs = kDefaultDelayMs, int intervalMs = kDefaultIntervalMs)
      : m_delayMs(delayMs), m_intervalMs(intervalMs) {}

  // A press. True when it is a new press to deliver; false when the key is
  // already held (the system's own auto-repeat, which we replace).
  bool Press(UINT vk, std::int64_t nowMs);
  // A release. True when the key was held.
  bool Release(UINT vk);
  // Releases every held key (focus lost); returns them for key-up delivery.
  std::vector<UINT> ReleaseAll();
  // Repeats due at `nowMs`, in key order; each key at most once per call.
  std::vector<UINT> Due(std::int64_t nowMs);

  bool IsHeld(UINT vk) const { return m_held.count(vk) != 0; }
  bool AnyHeld() const { return !m_held.empty(); }

 private:
  int m_delayMs;
  int m_intervalMs;
  std::map<UINT, std::int64_t> m_held;  // key -> time of its next repeat
};
