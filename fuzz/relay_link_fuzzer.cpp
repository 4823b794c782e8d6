// libFuzzer target: the relay's reliable channel (net::RelayLink) fed what the
// other side of a relay may send. The input is a sequence of datagrams, each a
// length byte then that many bytes; between them the link sends some of its
// own and its clock moves. It never crashes, never holds more than its bounds,
// never delivers more reliable datagrams than arrived, and answers each
// datagram with at most one acknowledgement.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/RelayLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  net::RelayLink link(20);
  std::uint64_t now = 0;
  std::size_t arrived = 0, delivered = 0, i = 0;
  while (i < size) {
    const std::size_t n = data[i++];
    const std::span<const std::uint8_t> bytes(data + i, std::min(n, size - i));
    i += bytes.size();
    if (!bytes.empty() && bytes[0] == 1) ++arrived;
    link.TakeOutgoing();
    link.OnDatagram(bytes, now);
    if (link.TakeOutgoing().size() > 1) std::abort();
    for (const auto& d : link.TakeDelivered()) {
      if (d.channel == net::Channel::Reliable) ++delivered;
    }
    if (delivered > arrived) std::abort();
    if (n % 3 == 0) link.Send(net::Channel::Reliable, bytes, now);
    now += n % 50;
    link.Update(now);
    if (link.Unacked() > net::RelayLink::kMaxUnacked) std::abort();
    if (link.TakeOutgoing().size() > net::RelayLink::kMaxUnacked + 1) std::abort();
  }
  return 0;
}
