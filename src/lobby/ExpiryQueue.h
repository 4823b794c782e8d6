// The lobby's timers in one heap: each tick pops only what is due, so its
// work grows with what expires, not with the rooms held. Entries are checked
// when they come out (a member that polled since is put back at its new time;
// one for a room that closed or a slot given to someone else is dropped).
#pragma once

#include <cstdint>
#include <queue>
#include <vector>

namespace lobby {

enum class TimerKind : std::uint8_t { MemberSilent, RoomUnmatched, RoomEmpty, DirectoryRefresh };

struct Timer {
  std::uint64_t atMs = 0;
  std::uint64_t room = 0;   // the room's key
  std::uint64_t id = 0;     // which room of that key (codes come back)
  std::uint64_t token = 0;  // MemberSilent: whose
  TimerKind kind = TimerKind::MemberSilent;
  std::uint8_t slot = 0;
  friend bool operator>(const Timer& a, const Timer& b) { return a.atMs > b.atMs; }
};

class ExpiryQueue {
 public:
  void Push(const Timer& t) { heap_.push(t); }
  bool Due(std::uint64_t nowMs) const { return !heap_.empty() && heap_.top().atMs <= nowMs; }
  Timer Pop() {
    Timer t = heap_.top();
    heap_.pop();
    return t;
  }
  std::size_t size() const { return heap_.size(); }

 private:
  std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> heap_;
};

}  // namespace lobby
