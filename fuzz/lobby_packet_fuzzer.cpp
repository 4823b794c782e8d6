// libFuzzer target: the lobby's datagram parser and the lobby itself.
// The input is a sequence of datagrams, each: a source byte (one of 8
// addresses), a time step byte, a length byte, then that many bytes. Parsing
// never reads out of bounds, an accepted datagram encodes back to the same
// bytes, and the lobby, fed the whole sequence (with handshakes completed
// for it now and then, so rooms, relays and expiry are reached), never
// crashes and never answers with more bytes than the datagram that caused it.
// Datagrams arrive on one of two lobby addresses (the source byte's bit 6),
// and 0xfd names a token to resume from wherever the datagram comes from.
// A client fed the same datagrams, as from the lobby or from a stranger,
// never crashes either and never sends more than a few datagrams for one.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "lobby/LobbyClient.h"
#include "lobby/LobbyServer.h"

namespace {

void CheckParse(std::span<const std::uint8_t> bytes) {
  const lobby::ParseResult r = lobby::Parse(bytes);
  if (!r.message) return;
  const std::vector<std::uint8_t> again = lobby::Encode(*r.message);
  if (again.size() != bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckParse(std::span<const std::uint8_t>(data, size));

  lobby::LobbyConfig config;
  config.key = {1, 2};
  config.self = {0xcb007101u, 7780};
  config.maxRooms = 8;
  config.maxAddresses = 4;
  config.subnetGuessCells = 16;  // small, so that runs stay fast and cells are shared
  lobby::LobbyServer server(config, nullptr);
  std::uint64_t now = 1000;
  std::vector<lobby::Datagram> out;
  std::vector<std::uint64_t> tokens;
  std::size_t pos = 0;
  lobby::ClientConfig cc;
  cc.lobby = config.self;
  lobby::LobbyClient client(cc);
  client.Create(now);
  std::uint32_t local = 0;
  auto feed = [&](const lobby::Endpoint& from, std::span<const std::uint8_t> bytes) {
    out.clear();
    server.OnDatagram(from, bytes, now, out, local);
    std::size_t answered = 0;
    for (const lobby::Datagram& d : out) {
      answered += d.bytes.size();
      const lobby::ParseResult r = lobby::Parse(d.bytes);
      if (!r.message) std::abort();  // the lobby only sends what it can read
      if (const auto* info = std::get_if<lobby::RoomInfo>(&*r.message)) tokens.push_back(info->token);
      if (const auto* ch = std::get_if<lobby::Challenge>(&*r.message)) {
        // Complete the handshake the datagram began.
        if (const auto h = lobby::Parse(bytes); h.message && std::holds_alternative<lobby::Hello>(*h.message)) {
          const auto confirm = lobby::Encode(lobby::Confirm{std::get<lobby::Hello>(*h.message), ch->cookie});
          std::vector<lobby::Datagram> more;
          server.OnDatagram(from, confirm, now, more, local);
          std::size_t a2 = 0;
          for (const auto& d2 : more) {
            a2 += d2.bytes.size();
            if (const auto r2 = lobby::Parse(d2.bytes); r2.message) {
              if (const auto* i2 = std::get_if<lobby::RoomInfo>(&*r2.message)) tokens.push_back(i2->token);
            }
          }
          if (a2 > confirm.size()) std::abort();
        }
      }
    }
    if (answered > bytes.size()) std::abort();
    if (server.roomCount() > config.maxRooms) std::abort();
    if (server.ApproxMemoryBytes() > lobby::LobbyServer::MemoryBound(config)) std::abort();
  };
  while (pos + 3 <= size && tokens.size() < 64) {
    const lobby::Endpoint from{0xc6336400u + (data[pos] & 7u), static_cast<std::uint16_t>(1000 + (data[pos] >> 3))};
    local = (data[pos] & 0x40) ? 0xcb007105u : 0xcb007101u;
    now += static_cast<std::uint64_t>(data[pos + 1]) * 50;  // up to 12.75 s a step
    std::size_t len = data[pos + 2];
    pos += 3;
    len = std::min(len, size - pos);
    std::vector<std::uint8_t> bytes(data + pos, data + pos + len);
    pos += len;
    // A datagram that names token slot n (first byte 0xfe) is a Poll or
    // Relay with a token the lobby really gave, so member paths are reached.
    if (bytes.size() >= 2 && bytes[0] == 0xfe && !tokens.empty()) {
      const std::uint64_t token = tokens[bytes[1] % tokens.size()];
      std::vector<std::uint8_t> payload(bytes.begin() + 2, bytes.end());
      bytes = (payload.size() % 2) ? lobby::Encode(lobby::Poll{token, 1})
                                   : lobby::Encode(lobby::Relay{token, static_cast<std::uint8_t>(payload.size() % 10),
                                                                payload});
    }
    if (bytes.size() >= 2 && bytes[0] == 0xfd && !tokens.empty()) {
      lobby::Hello h{lobby::Want::Create, {}, bytes.size(), {}, tokens[bytes[1] % tokens.size()]};
      bytes = lobby::Encode(h);
    }
    CheckParse(bytes);
    feed(from, bytes);
    server.Tick(now);
    client.OnDatagram((data[pos - len - 3] & 1) ? config.self : from, bytes, now);
    client.Update(now);
    if (client.TakeOutgoing().size() > 16) std::abort();
    client.TakeReceived();
  }
  return 0;
}
