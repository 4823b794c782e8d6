#include <arpa/inet.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "portmap/PortMapper.h"
#include "portmap/Workers.h"

namespace portmap {

const char* MethodName(Method method) {
  switch (method) {
    case Method::NatPmp: return "NAT-PMP";
    case Method::Upnp: return "UPnP";
    case Method::None: break;
  }
  return "none";
}

bool IsPrivateAddress(const std::string& ipv4) {
  in_addr a{};
  if (inet_pton(AF_INET, ipv4.c_str(), &a) != 1) return true;  // no usable public address
  const std::uint32_t v = ntohl(a.s_addr);
  const auto in = [v](std::uint32_t net, int bits) { return (v >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x0A000000, 8) || in(0x64400000, 10) || in(0xAC100000, 12) || in(0xC0A80000, 16) ||
         in(0xA9FE0000, 16) || in(0x7F000000, 8) || v == 0;
}

// --- Trying one way after another -------------------------------------------

MapResult FirstOfMappers::Map(std::uint16_t internalPort, Protocol protocol, std::uint32_t lifetimeSeconds,
                              Clock::time_point deadline) {
  MapResult last;
  last.internalPort = internalPort;
  last.failure = Failure::NoRouter;
  std::string errors;
  bool answered = false;  // some router answered (and said no)
  bool timedOut = false;
  for (std::size_t i = 0; i < m_steps.size(); ++i) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      timedOut = true;
      break;
    }
    const bool lastStep = i + 1 == m_steps.size();
    const Clock::time_point stepDeadline = lastStep ? deadline : std::min(deadline, now + m_steps[i].cap);
    MapResult r = m_steps[i].mapper->Map(internalPort, protocol, lifetimeSeconds, stepDeadline);
    if (r.mapped) {
      m_used = i;
      return r;
    }
    if (!r.error.empty()) errors += (errors.empty() ? "" : "; ") + r.error;
    if (r.failure == Failure::Refused) answered = true;
    // A way that did not answer in its time is told as such, not as a
    // router without it.
    if (r.failure == Failure::TimedOut) timedOut = true;
    if (last.internalAddress.empty()) last.internalAddress = r.internalAddress;
  }
  last.error = errors;
  last.failure = answered ? Failure::Refused : timedOut ? Failure::TimedOut : Failure::NoRouter;
  return last;
}

void FirstOfMappers::Unmap(const MapResult& mapping, Protocol protocol, Clock::time_point deadline) {
  // The second test also covers an empty list of steps, where m_used is still 0.
  if (!mapping.mapped || m_used >= m_steps.size()) return;
  m_steps[m_used].mapper->Unmap(mapping, protocol, deadline);
}

// --- The mapping in the background ------------------------------------------

namespace {

// The mappings' threads still at work: the program waits for them (after its
// window has gone) so that a mapping is removed before the process ends; and
// the ports they hold.
struct Workers {
  std::mutex mutex;
  std::condition_variable changed;
  int live = 0;
  std::set<std::pair<Protocol, std::uint16_t>> ports;
};
Workers& AllWorkers() {
  static Workers* workers = new Workers;  // never destroyed: threads may outlive main's statics
  return *workers;
}

}  // namespace

void WorkerStarted() {
  Workers& w = AllWorkers();
  std::lock_guard<std::mutex> lock(w.mutex);
  ++w.live;
}

void WorkerEnded() {
  Workers& w = AllWorkers();
  std::lock_guard<std::mutex> lock(w.mutex);
  --w.live;
  w.changed.notify_all();
}

bool ClaimPort(Protocol protocol, std::uint16_t port, std::chrono::milliseconds within) {
  Workers& w = AllWorkers();
  std::unique_lock<std::mutex> lock(w.mutex);
  const auto key = std::make_pair(protocol, port);
  if (!w.changed.wait_for(lock, within, [&] { return w.ports.count(key) == 0; })) return false;
  w.ports.insert(key);
  return true;
}

void ReleasePort(Protocol protocol, std::uint16_t port) {
  Workers& w = AllWorkers();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.ports.erase(std::make_pair(protocol, port));
  w.changed.notify_all();
}

struct PortMapping::Shared {
  // Guards the answer, stop and done. The mapper and the request's settings are fixed before the
  // thread starts, and only the thread calls the mapper, without this lock.
  std::mutex mutex;
  std::condition_variable wake;
  std::unique_ptr<IPortMapper> mapper;
  std::uint16_t port = 0;
  Protocol protocol = Protocol::Udp;
  Options options;
  Clock::time_point started;
  bool answered = false;
  MapResult result;
  Clock::time_point answeredAt;
  bool stop = false;
  bool done = false;
};

namespace {

// Leaves the mapper this much of the time to answer in, so that its answer
// is in before the player is told there is none.
constexpr std::chrono::milliseconds kAnswerMargin{150};

void Remember(const std::shared_ptr<PortMapping::Shared>& s, const MapResult& mapped) {
  std::string error;
  if (!RememberMapping(s->options.recordFolder, mapped, s->protocol, &error)) {
    std::fprintf(stderr, "vantrok: %s\n", error.c_str());
  }
}

void Work(const std::shared_ptr<PortMapping::Shared>& s) {
  const Clock::time_point answerBy = s->started + s->options.answerWithin;
  // A removal of what an earlier run left on this port goes first (it takes
  // a round trip or two); the mapping is asked for after it all the same.
  const bool claimed = ClaimPort(s->protocol, s->port, std::min(s->options.unmapWithin, s->options.answerWithin / 2));
  MapResult r = s->mapper->Map(s->port, s->protocol, s->options.lifetimeSeconds,
                               std::max(s->started, answerBy - kAnswerMargin));
  std::unique_lock<std::mutex> lock(s->mutex);
  const Clock::time_point at = Clock::now();
  MapResult mapped;  // what stands on the router
  bool late = false;
  if (at > answerBy) {
    // The player was told there is no mapping: what he was told stays true,
    // and a mapping made after all is removed at once.
    late = true;
    if (r.mapped) mapped = r;
    MapResult none;
    none.internalPort = s->port;
    none.internalAddress = r.internalAddress;
    none.failure = Failure::TimedOut;
    none.error = "no answer within " + std::to_string(s->options.answerWithin.count()) + " ms";
    r = none;
  } else if (r.mapped) {
    mapped = r;
  }
  if (mapped.mapped) {
    lock.unlock();
    Remember(s, mapped);
    lock.lock();
  }
  s->result = r;
  s->answered = true;
  s->answeredAt = at;
  s->wake.notify_all();

  // Renew a leased mapping at half its lease, until told to stop.
  while (mapped.mapped && !late && !s->stop) {
    if (mapped.lifetimeSeconds == 0) {
      s->wake.wait(lock, [&] { return s->stop; });
      break;
    }
    const auto halfLease = std::max(std::chrono::milliseconds(200),
                                    std::chrono::milliseconds(std::int64_t{mapped.lifetimeSeconds} * 500));
    const Clock::time_point renewAt = Clock::now() + halfLease;
    if (s->wake.wait_until(lock, renewAt, [&] { return s->stop; })) break;
    lock.unlock();
    MapResult again =
        s->mapper->Map(s->port, s->protocol, s->options.lifetimeSeconds, Clock::now() + s->options.answerWithin);
    lock.lock();
    if (again.mapped) {
      if (again.externalPort != mapped.externalPort) {
        ForgetMapping(s->options.recordFolder, mapped, s->protocol);
        Remember(s, again);
      }
      mapped = again;
      s->result = again;
    }
  }
  if (mapped.mapped) {
    lock.unlock();
    s->mapper->Unmap(mapped, s->protocol, Clock::now() + s->options.unmapWithin);
    ForgetMapping(s->options.recordFolder, mapped, s->protocol);
    lock.lock();
  }
  if (claimed) ReleasePort(s->protocol, s->port);
  s->done = true;
  s->wake.notify_all();
  lock.unlock();
  WorkerEnded();
}

}  // namespace

bool FinishRemovals(std::chrono::milliseconds within) {
  Workers& w = AllWorkers();
  std::unique_lock<std::mutex> lock(w.mutex);
  return w.changed.wait_for(lock, within, [&] { return w.live == 0; });
}

PortMapping::PortMapping(std::unique_ptr<IPortMapper> mapper, std::uint16_t port, Protocol protocol,
                         Options options)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->mapper = std::move(mapper);
  m_shared->port = port;
  m_shared->protocol = protocol;
  m_shared->options = options;
  m_shared->started = Clock::now();
  WorkerStarted();
  std::thread([shared = m_shared] { Work(shared); }).detach();
}

PortMapping::~PortMapping() {
  // Waits a moment only (a router on the LAN removes a mapping in a few
  // milliseconds): the thread removes what stands (or what a router still
  // being asked grants later) on its own, and the program waits for it at
  // its end (FinishRemovals). A router that does not answer the removal
  // keeps the mapping until its lease ends.
  std::unique_lock<std::mutex> lock(m_shared->mutex);
  m_shared->stop = true;
  m_shared->wake.notify_all();
  m_shared->wake.wait_for(lock, m_shared->options.leaveWithin, [this] { return m_shared->done; });
}

PortMapping::State PortMapping::GetState() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  if (!m_shared->answered) {
    // The mapper may still be busy past the limit, so the clock decides until Work stores its
    // answer.
    return Clock::now() > m_shared->started + m_shared->options.answerWithin ? State::Failed : State::Asking;
  }
  return m_shared->result.mapped ? State::Mapped : State::Failed;
}

MapResult PortMapping::Result() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  if (!m_shared->answered) {
    MapResult r;
    r.internalPort = m_shared->port;
    if (Clock::now() > m_shared->started + m_shared->options.answerWithin) {
      r.failure = Failure::TimedOut;
      r.error = "no answer within " + std::to_string(m_shared->options.answerWithin.count()) + " ms";
    }
    return r;
  }
  return m_shared->result;
}

std::chrono::milliseconds PortMapping::AnswerTime() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  if (!m_shared->answered) return std::chrono::milliseconds{0};
  return std::chrono::duration_cast<std::chrono::milliseconds>(m_shared->answeredAt - m_shared->started);
}

std::string LogLine(const MapResult& r, std::uint16_t port) {
  const std::string p = std::to_string(port);
  if (r.mapped) {
    std::string line = "port " + p + " mapped on the router through " + MethodName(r.method) + ": give " +
                       r.externalAddress + ":" + std::to_string(r.externalPort);
    if (r.behindAnotherNat) line += " (the router is itself behind another NAT: players outside it cannot join)";
    return line;
  }
  const char* why = "";
  switch (r.failure) {
    case Failure::NoRouter: why = "the router has no UPnP or NAT-PMP"; break;
    case Failure::Refused: why = "the router refused"; break;
    case Failure::TimedOut: why = "the router did not answer in time"; break;
    case Failure::Disabled: why = "turned off in the settings (net.portmap)"; break;
    case Failure::None: why = "unknown"; break;
  }
  std::string line = "no port mapping for " + p + ", " + why;
  if (!r.error.empty()) line += " (" + r.error + ")";
  // A result taken before the mapper answered carries no local address, so it is looked up here.
  const std::string lan = r.internalAddress.empty() ? LanAddress() : r.internalAddress;
  line += ": give " + (lan.empty() ? std::string("this machine's address") : lan) + ":" + p +
          " on the LAN, or forward UDP port " + p + " on the router";
  return line;
}

}  // namespace portmap
