// A record of a port mapping in the data folder (the player or anything
// else may have changed it): read without a crash, and what reads back
// writes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "portmap/PortMapper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  portmap::LeftMapping left;
  if (!portmap::ParseRecord(text, &left)) return 0;
  portmap::LeftMapping again;
  if (!portmap::ParseRecord(portmap::RecordText(left.pid, left.mapping, left.protocol), &again)) std::abort();
  if (again.pid != left.pid || again.mapping.externalPort != left.mapping.externalPort ||
      again.mapping.internalPort != left.mapping.internalPort || again.mapping.method != left.mapping.method ||
      again.mapping.externalAddress != left.mapping.externalAddress) {
    std::abort();
  }
  return 0;
}
