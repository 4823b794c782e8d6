/*
 * Meters use with tokens that are refilled only when someone asks, from the time the caller passes
 * in, and counts held rooms. SubnetGuessTable reaches its cells through Cell, which refills them
 * before they are read or changed. Wrong and Refund work on the same two cells.
 */
#include "lobby/Limits.h"

#include <algorithm>

namespace lobby {

void TokenBucket::Refill(double burst, double perSecond, std::uint64_t nowMs) {
  if (nowMs > refillMs) {
    tokens = std::min(burst, tokens + static_cast<double>(nowMs - refillMs) * perSecond / 1000.0);
    refillMs = nowMs;
  }
}

bool TokenBucket::Take(double cost, double burst, double perSecond, std::uint64_t nowMs) {
  Refill(burst, perSecond, nowMs);
  if (tokens < cost) return false;
  tokens -= cost;
  return true;
}

SubnetGuessTable::SubnetGuessTable(const HashKey& key, std::size_t cells, int burst, std::uint32_t everyMs)
    : key_(key),
      cells_(std::max<std::size_t>(cells, 1)),
      touched_(cells_.size(), false),
      burst_(burst),
      perSecond_(1000.0 / std::max<std::uint32_t>(everyMs, 1)) {}

SubnetGuessTable::GuessCell& SubnetGuessTable::Cell(std::uint32_t ip, int which, std::uint64_t nowMs) {
  const std::uint64_t h = KeyedHash(key_, Subnet24(ip));
  const std::size_t i = static_cast<std::size_t>(which == 0 ? h : h >> 32) % cells_.size();
  const auto now32 = static_cast<std::uint32_t>(nowMs);
  GuessCell& c = cells_[i];
  if (!touched_[i]) {  // a cell nobody used yet: the whole burst
    touched_[i] = true;
    c = GuessCell{static_cast<float>(burst_), now32};
  }
  const std::uint32_t elapsed = now32 - c.refillMs;  // wraps after 49 days, harmlessly
  // From 0xffffff00 to 0x00000100 is 0x200, or 512 ms, across the wrap; a difference of half the
  // range or more is taken as a clock gone back.
  if (elapsed > 0 && elapsed < 0x80000000u) {
    c.tokens = static_cast<float>(std::min(burst_, c.tokens + elapsed * perSecond_ / 1000.0));
    c.refillMs = now32;
  }
  return c;
}

bool SubnetGuessTable::MayGuess(std::uint32_t ip, std::uint64_t nowMs) {
  return Cell(ip, 0, nowMs).tokens >= 1.0f || Cell(ip, 1, nowMs).tokens >= 1.0f;
}

void SubnetGuessTable::Wrong(std::uint32_t ip, std::uint64_t nowMs) {
  GuessCell& first = Cell(ip, 0, nowMs);
  // May go below zero: MayGuess needs a token in one cell only, yet both pay.
  first.tokens -= 1.0f;
  GuessCell& second = Cell(ip, 1, nowMs);
  // Both choices can fall on one cell, which then pays once.
  if (&second != &first) second.tokens -= 1.0f;
}

void SubnetGuessTable::Refund(std::uint32_t ip, std::uint64_t nowMs) {
  GuessCell& first = Cell(ip, 0, nowMs);
  first.tokens = static_cast<float>(std::min<double>(burst_, first.tokens + 1.0));
  GuessCell& second = Cell(ip, 1, nowMs);
  if (&second != &first) second.tokens = static_cast<float>(std::min<double>(burst_, second.tokens + 1.0));
}

std::size_t PrefixIndex(const RoomCode& code) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < kPrefixLength; ++k) {
    const std::size_t at = kCodeAlphabet.find(code[k]);
    // Positions 1, 2 and 3 in an alphabet of 31 give (1 * 31 + 2) * 31 + 3 = 1026.
    i = i * kCodeAlphabet.size() + (at == std::string_view::npos ? 0 : at);
  }
  return i;
}

void HeldRooms::Add(std::uint32_t ip) {
  ++byIp_[ip];
  ++byNet_[Subnet24(ip)];
}

void HeldRooms::Remove(std::uint32_t ip) {
  for (auto [m, k] : {std::pair{&byIp_, ip}, std::pair{&byNet_, Subnet24(ip)}}) {
    auto it = m->find(k);
    // Dropping a count at 0 keeps the maps to addresses and /24s that still hold rooms.
    if (it != m->end() && --it->second == 0) m->erase(it);
  }
}

}  // namespace lobby
