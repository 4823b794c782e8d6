/*
 * Keeps a separate next-repeat time for each held key, so keys repeat independently.
 */
#include "platform/KeyRepeat.h"

bool KeyRepeater::Press(UINT vk, std::int64_t nowMs) {
  if (m_held.count(vk)) return false;
  m_held[vk] = nowMs + m_delayMs;
  return true;
}

bool KeyRepeater::Release(UINT vk) { return m_held.erase(vk) != 0; }

std::vector<UINT> KeyRepeater::ReleaseAll() {
  std::vector<UINT> keys;
  keys.reserve(m_held.size());
  for (const auto& [vk, next] : m_held) keys.push_back(vk);
  m_held.clear();
  return keys;
}

std::vector<UINT> KeyRepeater::Due(std::int64_t nowMs) {
  std::vector<UINT> keys;
  for (auto& [vk, next] : m_held) {
    if (nowMs < next) continue;
    keys.push_back(vk);
    // One repeat per call even after a long stall; then keep the pace.
    next += m_intervalMs;
    // With next at 500 and an interval of 33, a call at 510 gives 533, but one at 900 gives 933.
    if (next <= nowMs) next = nowMs + m_intervalMs;
  }
  return keys;
}
