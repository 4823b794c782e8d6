// The lobby's limits that must hold against many source addresses: token
// buckets, a table of wrong codes per /24 that never forgets (it has a fixed
// number of cells and nothing is ever evicted: each /24 has two cells, chosen
// by a keyed hash, a wrong code costs both, and a /24 may guess while either
// has a token, so /24s that share a cell share a stricter state, never a
// fresh one, and a real /24 is held up only when both its cells are another's),
// the wrong codes that named each room's prefix, and the rooms each address
// and each /24 hold at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "lobby/KeyedHash.h"
#include "lobby/LobbyProtocol.h"

namespace lobby {

// Starts empty unless told otherwise; `rate` units a second up to `burst`.
struct TokenBucket {
  double tokens = 0;
  std::uint64_t refillMs = 0;
  void Refill(double burst, double perSecond, std::uint64_t nowMs);
  // Takes `cost` when at least that much is there.
  bool Take(double cost, double burst, double perSecond, std::uint64_t nowMs);
};

constexpr std::uint32_t Subnet24(std::uint32_t ip) { return ip & 0xffffff00u; }

class SubnetGuessTable {
 public:
  SubnetGuessTable(const HashKey& key, std::size_t cells, int burst, std::uint32_t everyMs);
  // Whether a join from this address may still name a code.
  bool MayGuess(std::uint32_t ip, std::uint64_t nowMs);
  // A code that named no room.
  void Wrong(std::uint32_t ip, std::uint64_t nowMs);
  // A code paid for as wrong that named a room after all.
  void Refund(std::uint32_t ip, std::uint64_t nowMs);
  std::size_t cells() const { return cells_.size(); }
  std::size_t MemoryBytes() const { return cells_.size() * sizeof(GuessCell) + cells_.size() / 8; }
  static std::size_t MemoryBytesFor(std::size_t cells) { return cells * sizeof(GuessCell) + cells / 8; }

 private:
  // 8 bytes a cell: the tokens, and the lobby's clock truncated to 32 bits.
  struct GuessCell {
    float tokens = 0;
    std::uint32_t refillMs = 0;
  };
  GuessCell& Cell(std::uint32_t ip, int which, std::uint64_t nowMs);
  HashKey key_;
  std::vector<GuessCell> cells_;
  std::vector<bool> touched_;
  double burst_, perSecond_;
};

// The first kPrefixLength characters of a code name one of 31^3 prefixes; each
// counts the wrong codes that named it, and a room remembers the count when it
// was made, so its own count is the difference.
constexpr std::size_t kPrefixLength = 3;
constexpr std::size_t kPrefixCount = 31 * 31 * 31;
std::size_t PrefixIndex(const RoomCode& code);

class PrefixGuesses {
 public:
  PrefixGuesses() : wrong_(kPrefixCount, 0) {}
  std::uint32_t Count(const RoomCode& code) const { return wrong_[PrefixIndex(code)]; }
  void Wrong(const RoomCode& code) { ++wrong_[PrefixIndex(code)]; }
  std::size_t MemoryBytes() const { return wrong_.size() * sizeof(std::uint32_t); }

 private:
  std::vector<std::uint32_t> wrong_;
};

// Live rooms by their creator's address and /24.
class HeldRooms {
 public:
  std::uint32_t ByAddress(std::uint32_t ip) const { return Get(byIp_, ip); }
  std::uint32_t BySubnet(std::uint32_t ip) const { return Get(byNet_, Subnet24(ip)); }
  void Add(std::uint32_t ip);
  void Remove(std::uint32_t ip);
  std::size_t entries() const { return byIp_.size() + byNet_.size(); }

 private:
  static std::uint32_t Get(const std::unordered_map<std::uint32_t, std::uint32_t>& m, std::uint32_t k) {
    auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
  }
  std::unordered_map<std::uint32_t, std::uint32_t> byIp_, byNet_;
};

}  // namespace lobby
