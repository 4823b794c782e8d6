// libFuzzer target: the lobby with a shared room directory whose answers come
// in any order, late, wrong or never. The input is a sequence of steps, each
// an op byte and its arguments:
//   0: a request (source byte, want byte, code byte) through the whole cookie
//      handshake: Create, or Join/Watch of a code seen before or a made-up one;
//   1: a claim answered (which one, answer): claimed, taken or unavailable;
//   2: a find answered (which one, answer, home): this lobby, another, a
//      loopback address, none;
//   3: time passes (step byte, 10 ms each), then Service and Tick;
//   4: a Poll with a token the lobby gave.
// The lobby never crashes, only sends what it can read, never answers with
// more than its request, keeps its bounds (rooms, waiting requests, memory),
// and after a deadline has nothing left waiting. Answers given after the
// lobby is gone harm nothing.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "lobby/LobbyServer.h"

namespace {

struct Directory : lobby::RoomDirectory {
  std::vector<ClaimDone> claims;
  std::vector<FindDone> finds;
  void Claim(const lobby::RoomCode&, const lobby::Endpoint&, ClaimDone done) override {
    claims.push_back(std::move(done));
  }
  void Find(const lobby::RoomCode&, FindDone done) override { finds.push_back(std::move(done)); }
  void Refresh(const lobby::RoomCode&, const lobby::Endpoint&) override {}
  void Release(const lobby::RoomCode&) override {}
};

lobby::DirectoryAnswer AnswerOf(std::uint8_t b) {
  return b % 3 == 0 ? lobby::DirectoryAnswer::Yes
                    : b % 3 == 1 ? lobby::DirectoryAnswer::No : lobby::DirectoryAnswer::Unavailable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lobby::LobbyConfig config;
  config.key = {3, 4};
  config.self = {0xcb007101u, 7780};
  config.maxRooms = 8;
  config.maxAddresses = 8;
  config.maxDirectoryWaits = 6;
  config.subnetGuessCells = 16;  // small, so that runs stay fast and cells are shared
  Directory directory;
  auto server = std::make_unique<lobby::LobbyServer>(config, nullptr, &directory);
  std::uint64_t now = 1000, lastWaitMs = 0;
  std::vector<lobby::RoomCode> codes;
  std::vector<std::uint64_t> tokens;
  std::uint64_t nonce = 1;

  auto check = [&](const std::vector<lobby::Datagram>& out, std::size_t requestBytes) {
    for (const lobby::Datagram& d : out) {
      if (d.bytes.size() > requestBytes) std::abort();
      const lobby::ParseResult r = lobby::Parse(d.bytes);
      if (!r.message) std::abort();
      if (const auto* info = std::get_if<lobby::RoomInfo>(&*r.message)) {
        tokens.push_back(info->token);
        codes.push_back(info->code);
      }
    }
    if (server->roomCount() > config.maxRooms) std::abort();
    if (server->directoryWaits() > config.maxDirectoryWaits) std::abort();
    if (server->ApproxMemoryBytes() > lobby::LobbyServer::MemoryBound(config)) std::abort();
  };

  std::size_t pos = 0;
  auto next = [&]() -> std::uint8_t { return pos < size ? data[pos++] : 0; };
  while (pos < size && tokens.size() < 64) {
    const std::uint8_t op = next() % 5;
    std::vector<lobby::Datagram> out;
    if (op == 0) {
      const std::uint8_t src = next(), want = next(), which = next();
      const lobby::Endpoint from{0xc6336400u + (src & 7u), static_cast<std::uint16_t>(1000 + (src >> 3))};
      lobby::Hello h;
      h.want = want % 3 == 0 ? lobby::Want::Create : want % 3 == 1 ? lobby::Want::Join : lobby::Want::Spectate;
      if (h.want != lobby::Want::Create) {
        h.code = (!codes.empty() && (which & 1)) ? codes[(which >> 1) % codes.size()]
                                                 : lobby::CodeFromRandom(which * 0x9e3779b97f4a7c15ull);
      }
      h.nonce = (want & 0x80) ? nonce : ++nonce;  // sometimes the same request again
      const std::vector<std::uint8_t> hello = lobby::Encode(h);
      server->OnDatagram(from, hello, now, out);
      check(out, hello.size());
      for (const lobby::Datagram& d : out) {
        const lobby::ParseResult r = lobby::Parse(d.bytes);
        if (const auto* ch = std::get_if<lobby::Challenge>(&*r.message)) {
          const std::vector<std::uint8_t> confirm = lobby::Encode(lobby::Confirm{h, ch->cookie});
          std::vector<lobby::Datagram> answers;
          server->OnDatagram(from, confirm, now, answers);
          check(answers, confirm.size());
          if (server->directoryWaits() != 0) lastWaitMs = now;
        }
      }
    } else if (op == 1 && !directory.claims.empty()) {
      const std::size_t i = next() % directory.claims.size();
      auto done = std::move(directory.claims[i]);
      directory.claims.erase(directory.claims.begin() + static_cast<std::ptrdiff_t>(i));
      done(AnswerOf(next()));
      server->Service(now, out);
      check(out, lobby::kRequestBytes);
    } else if (op == 2 && !directory.finds.empty()) {
      const std::size_t i = next() % directory.finds.size();
      auto done = std::move(directory.finds[i]);
      directory.finds.erase(directory.finds.begin() + static_cast<std::ptrdiff_t>(i));
      const std::uint8_t a = next(), home = next();
      const lobby::Endpoint homes[] = {config.self, {0xcb007111u, 7781}, {0x7f000001u, 7}, {}};
      done(AnswerOf(a), homes[home % 4]);
      server->Service(now, out);
      check(out, lobby::kRequestBytes);
    } else if (op == 3) {
      now += static_cast<std::uint64_t>(next()) * 10;
      server->Service(now, out);
      check(out, lobby::kRequestBytes);
      server->Tick(now);
      if (now >= lastWaitMs + config.directoryWaitMs && server->directoryWaits() != 0) std::abort();
    } else if (op == 4 && !tokens.empty()) {
      const std::uint8_t src = next(), which = next();
      const lobby::Endpoint from{0xc6336400u + (src & 7u), static_cast<std::uint16_t>(1000 + (src >> 3))};
      const std::vector<std::uint8_t> poll = lobby::Encode(lobby::Poll{tokens[which % tokens.size()], 1});
      server->OnDatagram(from, poll, now, out);
      check(out, poll.size());
    }
  }
  // The lobby goes; the directory answers what it still owes.
  server.reset();
  for (auto& done : directory.claims) done(lobby::DirectoryAnswer::Yes);
  for (auto& done : directory.finds) done(lobby::DirectoryAnswer::Yes, {0xcb007111u, 7781});
  return 0;
}
