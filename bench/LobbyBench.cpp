// The lobby's capacity on one core, without sockets: room set-ups a second
// (a host's and a joiner's whole handshakes), and the delay of relayed
// datagrams in matches beside many held rooms, as percentiles.
//
//   vantrok_bench --benchmark_filter=Lobby
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "lobby/LobbyServer.h"

using namespace lobby;

namespace {

LobbyConfig BenchConfig() {
  LobbyConfig c;
  c.key = HashKey{0x0123456789abcdefull, 0xfedcba9876543210ull};
  c.self = {0xcb007101u, 7780};
  return c;
}

// Distinct synthetic addresses, 100 to a /24 (under its cap of held rooms).
Endpoint Address(std::uint64_t i) {
  return Endpoint{0x0a000000u + static_cast<std::uint32_t>((i / 100) << 8) + static_cast<std::uint32_t>(i % 100) + 1,
                  static_cast<std::uint16_t>(1024 + i % 50000)};
}

struct Member {
  Endpoint addr;
  std::uint64_t token = 0;
};

// One hello and its Confirm; the member's token (0 when refused).
Member Enter(LobbyServer& s, const Endpoint& from, Want want, const RoomCode& code, std::uint64_t now,
             std::vector<Datagram>& out, std::uint64_t nonce) {
  const Hello h{want, code, nonce, {}};
  out.clear();
  s.OnDatagram(from, Encode(h), now, out);
  const auto ch = Parse(out.at(0).bytes);
  out.clear();
  s.OnDatagram(from, Encode(Confirm{h, std::get<Challenge>(*ch.message).cookie}), now, out);
  const auto r = Parse(out.at(0).bytes);
  if (const auto* info = std::get_if<RoomInfo>(&*r.message)) return {from, info->token};
  return {from, 0};
}

// A host creates a room, a joiner joins it by its code, both leave.
void BM_LobbyRoomSetups(benchmark::State& state) {
  LobbyServer s(BenchConfig(), nullptr);
  std::vector<Datagram> out;
  std::uint64_t i = 0, now = 1000, failed = 0;
  // The lobby's clock is the wall's, and it ticks every 100 ms, as in the program.
  const auto t0 = std::chrono::steady_clock::now();
  std::uint64_t nextTick = now + 100;
  for (auto _ : state) {
    const Endpoint host = Address(2 * i), joiner = Address(2 * i + 1);
    const Member h = Enter(s, host, Want::Create, {}, now, out, i);
    if (h.token == 0) {
      ++failed;
    } else {
      const RoomCode code = std::get<RoomInfo>(*Parse(out.at(0).bytes).message).code;
      const Member j = Enter(s, joiner, Want::Join, code, now, out, i);
      out.clear();
      s.OnDatagram(host, Encode(Leave{h.token}), now, out);
      s.OnDatagram(joiner, Encode(Leave{j.token}), now, out);
    }
    ++i;
    if (i % 64 == 0) {
      now = 1000 + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - t0)
                                                   .count());
      if (now >= nextTick) {
        s.Tick(now);
        nextTick = now + 100;
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(i));
  state.counters["refused"] = static_cast<double>(failed);
  state.counters["rooms_held"] = static_cast<double>(s.roomCount());
}
BENCHMARK(BM_LobbyRoomSetups)->Unit(benchmark::kMicrosecond);

// Beside `rooms` matched rooms whose two players poll once a second, `matches`
// relayed matches send 30 datagrams a second each way, for 3 s of lobby time
// stepped a millisecond at a time; Tick runs every 100 ms, as in the program.
// A datagram's delay is the work of its millisecond (what was due before it,
// then its own); reported as percentiles in microseconds, with the memory the
// tables take per room.
void BM_LobbyRelayBesideRooms(benchmark::State& state) {
  const auto rooms = static_cast<std::size_t>(state.range(0));
  const auto matches = static_cast<std::size_t>(state.range(1));
  LobbyConfig c = BenchConfig();
  c.maxRooms = std::max<std::size_t>(c.maxRooms, rooms + matches);
  c.maxAddresses = 1u << 20;
  LobbyServer s(c, nullptr);
  std::vector<Datagram> out;
  std::vector<std::pair<Member, Member>> idle, relayed;
  std::uint64_t now = 1000, n = 0;
  auto pair = [&](std::vector<std::pair<Member, Member>>& into) {
    const Member h = Enter(s, Address(n), Want::Create, {}, now, out, n);
    const RoomCode code = std::get<RoomInfo>(*Parse(out.at(0).bytes).message).code;
    const Member j = Enter(s, Address(n + 1), Want::Join, code, now, out, n + 1);
    n += 2;
    if (h.token && j.token) into.push_back({h, j});
  };
  for (std::size_t k = 0; k < rooms; ++k) pair(idle);
  for (std::size_t k = 0; k < matches; ++k) pair(relayed);
  const std::vector<std::uint8_t> payload(60, 0x42);
  std::vector<double> delays;
  for (auto _ : state) {
    delays.clear();
    std::uint64_t nextTick = now;
    for (std::uint64_t step = 0; step < 3000; ++step, ++now) {
      const auto begin = std::chrono::steady_clock::now();
      // Due first: the tick, and this millisecond's share of the polls.
      if (now >= nextTick) {
        s.Tick(now);
        nextTick = now + 100;
      }
      for (std::size_t k = now % 1000; k < idle.size(); k += 1000) {
        for (const Member& m : {idle[k].first, idle[k].second}) {
          out.clear();
          s.OnDatagram(m.addr, Encode(Poll{m.token, 1}), now, out);
        }
      }
      for (std::size_t k = now % 1000; k < relayed.size(); k += 1000) {
        for (const Member& m : {relayed[k].first, relayed[k].second}) {
          out.clear();
          s.OnDatagram(m.addr, Encode(Poll{m.token, 1}), now, out);
        }
      }
      const double due = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
      // This millisecond's relayed datagrams: 30 a second each way, spread.
      for (std::size_t k = 0; k < relayed.size(); ++k) {
        if ((now + k * 7) % 33 != 0) continue;
        for (int side = 0; side < 2; ++side) {
          const Member& m = side == 0 ? relayed[k].first : relayed[k].second;
          const auto start = std::chrono::steady_clock::now();
          out.clear();
          s.OnDatagram(m.addr, Encode(Relay{m.token, static_cast<std::uint8_t>(1 - side), payload}), now, out);
          benchmark::DoNotOptimize(out.data());
          delays.push_back(due +
                           std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
      }
    }
  }
  std::sort(delays.begin(), delays.end());
  auto at = [&](double q) { return delays.empty() ? 0.0 : delays[static_cast<std::size_t>(q * (delays.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["p999_us"] = at(0.999);
  state.counters["relayed_per_s"] = static_cast<double>(delays.size()) / 3.0;
  state.counters["bytes_per_room"] =
      static_cast<double>(s.ApproxMemoryBytes()) / static_cast<double>(std::max<std::size_t>(s.roomCount(), 1));
  state.counters["over_budget"] = static_cast<double>(s.stats().relayOverBudget);
}
BENCHMARK(BM_LobbyRelayBesideRooms)
    ->Args({1000, 1000})
    ->Args({60000, 1000})
    ->Args({60000, 6000})
    ->Args({300000, 6000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
