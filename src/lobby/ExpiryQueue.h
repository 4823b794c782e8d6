// The lobby's timers in one heap: each tick pops only what is due, so its
// work grows with what expires, not with the rooms held. Entries are checked
// when they come out (a member that polled since is put back at its new time;
// one for a room that closed or a slot given to someone else is dropped), and
// the heap is rebuilt without such stale entries whenever they would make up
// more than half of it, so it stays within twice the live timers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace lobby {

enum class TimerKind : std::uint8_t { MemberSilent, RoomUnmatched, RoomEmpty, DirectoryRefresh, DirectoryRelist };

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
  void Push(const Timer& t) {
    heap_.push_back(t);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<Timer>());
  }
  bool Due(std::uint64_t nowMs) const { return !heap_.empty() && heap_.front().atMs <= nowMs; }
  Timer Pop() {
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<Timer>());
    Timer t = heap_.back();
    heap_.pop_back();
    return t;
  }
  std::size_t size() const { return heap_.size(); }
  // Drops the entries `live` says are stale, in one pass.
  void Compact(const std::function<bool(const Timer&)>& live) {
    heap_.erase(std::remove_if(heap_.begin(), heap_.end(), [&](const Timer& t) { return !live(t); }), heap_.end());
    std::make_heap(heap_.begin(), heap_.end(), std::greater<Timer>());
  }

 private:
  std::vector<Timer> heap_;
};

}  // namespace lobby
