// libFuzzer target: the network packet parser. Whatever the bytes, parsing
// must not read out of bounds or crash, and a packet it accepts must encode
// back to exactly the same bytes (nothing is accepted that the game would not
// have sent).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/Protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const net::ParseResult result = net::Parse(std::span<const std::uint8_t>(data, size));
  if (!result.packet) return 0;
  const std::vector<std::uint8_t> again = net::Encode(*result.packet);
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  return 0;
}
