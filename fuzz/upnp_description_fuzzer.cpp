// The router's UPnP description or its answer to a call, as an HTTP answer
// (any machine on the LAN may send it): parsed without a crash, never a
// body above the cap; and the values read out of an answer's XML.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "portmap/PortMapper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  std::string body, error;
  const std::size_t cap = 4096;  // small, so that the fuzzer reaches it
  if (portmap::ParseDescriptionAnswer(raw, cap, &body, &error)) {
    if (body.size() > cap) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  portmap::SoapAnswer answer;
  answer.body = raw;
  for (const char* name : {"errorCode", "NewExternalIPAddress", "NewConnectionStatus"}) {
    if (answer.Value(name).size() > raw.size()) std::abort();
  }
  return 0;
}
