// libFuzzer target: the LAN beacon parser, and the listener fed the bytes as
// datagrams from a few addresses. Parsing must not read out of bounds or
// crash, a beacon it accepts must encode back to exactly the same bytes, and
// the listener's list stays within its bound.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/LanDiscovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const std::optional<net::Beacon> beacon = net::ParseBeacon(bytes)) {
    const std::vector<std::uint8_t> again = net::EncodeBeacon(*beacon);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  }
  net::FakeLan lan;
  net::LanListener listener(lan.Join(1), bytes.size() > 6 ? static_cast<std::uint16_t>(data[5] << 8 | data[6]) : 0);
  for (std::size_t i = 0; i < 40; ++i) lan.Inject(static_cast<std::uint32_t>(i % 20), {data, data + size});
  listener.Update(0);
  listener.Update(5000);
  if (listener.Games().size() > net::LanListener::kMaxGames) std::abort();
  return 0;
}
