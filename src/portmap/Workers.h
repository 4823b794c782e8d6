// Inside the port mapper: the threads at work on the router, which the
// program's end waits for, and the ports being mapped or removed (one thread
// at a time on a port).
#pragma once

#include <chrono>
#include <cstdint>

#include "portmap/PortMapper.h"

namespace portmap {

void WorkerStarted();
void WorkerEnded();
// Takes `port` for the caller, waiting at most `within` while another has
// it; false when it could not.
bool ClaimPort(Protocol protocol, std::uint16_t port, std::chrono::milliseconds within);
void ReleasePort(Protocol protocol, std::uint16_t port);

}  // namespace portmap
