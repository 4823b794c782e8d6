// Asking the player's router to forward a port to this machine, so that a
// player elsewhere on the internet can reach a match hosted here. The game
// calls `PortMapping` (in the background, never holding the window up);
// `RouterPortMapper()` asks the real router with NAT-PMP and UPnP-IGD, and
// `FakePortMapper` (FakePortMapper.h) stands in for a router in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace portmap {

enum class Protocol { Udp, Tcp };

// How a port got mapped.
enum class Method { None, NatPmp, Upnp };
const char* MethodName(Method method);  // "NAT-PMP", "UPnP", "none"

// Why no port got mapped, in the words the player is shown.
enum class Failure {
  None,
  NoRouter,   // nothing answered NAT-PMP or UPnP-IGD: no such service on the router
  Refused,    // a router answered and said no (or has no public address)
  TimedOut,   // no answer in the time given
  Disabled,   // the player turned port mapping off
};

struct MapResult {
  bool mapped = false;
  Method method = Method::None;
  std::string externalAddress;  // the router's public address, when it told
  std::uint16_t externalPort = 0;
  std::uint16_t internalPort = 0;
  std::string internalAddress;  // this machine's address the router forwards to
  std::uint32_t lifetimeSeconds = 0;  // 0: until removed
  Failure failure = Failure::None;
  std::string error;  // what each method said, for the log
  // The router's own public address is a private or shared one: another
  // NAT stands in front of it, and the mapping opens nothing to the internet.
  bool behindAnotherNat = false;
};

using Clock = std::chrono::steady_clock;

// One way to ask a router. Map and Unmap block, each until its deadline at
// most (a call may overrun it by one network round trip).
class IPortMapper {
 public:
  virtual ~IPortMapper() = default;
  virtual MapResult Map(std::uint16_t internalPort, Protocol protocol, std::uint32_t lifetimeSeconds,
                        Clock::time_point deadline) = 0;
  virtual void Unmap(const MapResult& mapping, Protocol protocol, Clock::time_point deadline) = 0;
};

// Tries its mappers in order until one maps the port, each within the
// deadline left, and keeps a share of the time for the later ones.
class FirstOfMappers final : public IPortMapper {
 public:
  struct Step {
    std::unique_ptr<IPortMapper> mapper;
    // At most this long for this step, when later steps remain.
    std::chrono::milliseconds cap;
  };
  explicit FirstOfMappers(std::vector<Step> steps) : m_steps(std::move(steps)) {}
  MapResult Map(std::uint16_t internalPort, Protocol protocol, std::uint32_t lifetimeSeconds,
                Clock::time_point deadline) override;
  // Through the mapper that made the mapping.
  void Unmap(const MapResult& mapping, Protocol protocol, Clock::time_point deadline) override;

 private:
  std::vector<Step> m_steps;
  std::size_t m_used = 0;  // the step whose mapping stands
};

// The player's router: NAT-PMP first (one datagram to the gateway and its
// answer, a quick no from a router without it), then UPnP-IGD (a multicast
// search, the device's description over HTTP, then the SOAP calls).
std::unique_ptr<IPortMapper> RouterPortMapper();

// NAT-PMP alone, asking `gateway` (a dotted address) instead of the default
// route's (tests); null for a bad address.
std::unique_ptr<IPortMapper> NatPmpMapperVia(const std::string& gateway);

// UPnP alone, with the router described at `descriptionUrl` instead of one
// found by a search (tests).
std::unique_ptr<IPortMapper> UpnpMapperAt(const std::string& descriptionUrl);

// A UPnP device's description, read over HTTP: any machine on the LAN may
// answer the search, so the reading stops at `maxBytes` (a description is a
// few KB) and at the deadline. Only "http://IPv4[:port]/path" addresses.
constexpr std::size_t kMaxDescriptionBytes = 64 * 1024;
struct Description {
  bool ok = false;
  bool timedOut = false;
  std::string body;
  std::string localAddress;  // this machine's address towards the device
  std::string error;
};
Description DownloadDescription(const std::string& url, std::size_t maxBytes, Clock::time_point deadline);
// One SOAP call to the router's control address, bounded as the
// description is; `code` is the UPnP error code of a fault (-1 for no
// answer, 0 for success).
struct SoapAnswer {
  bool ok = false;
  bool timedOut = false;
  int code = -1;
  std::string body;
  std::string error;
  // The text of the answer's element `name` ("" when absent).
  std::string Value(const std::string& name) const;
};
SoapAnswer SoapCall(const std::string& controlUrl, const std::string& service, const std::string& action,
                    const std::vector<std::pair<std::string, std::string>>& arguments, Clock::time_point deadline);

// The body of an HTTP answer read whole (`raw`): a 200 with a body no larger
// than `maxBytes` (plain, of its Content-Length, or in chunks); false with
// the reason otherwise.
bool ParseDescriptionAnswer(const std::string& raw, std::size_t maxBytes, std::string* body, std::string* error);

// Whether a public address the router reports is private or shared
// (10/8, 100.64/10, 172.16/12, 192.168/16, 169.254/16), so that the internet
// cannot reach it.
bool IsPrivateAddress(const std::string& ipv4);

// This machine's address on the interface of its default route ("" if none).
std::string LanAddress();

// A mapping for the life of this object: asked for in a thread of its own,
// renewed before its lease runs out, removed when this goes. Nothing here
// waits long for the router: the thread removes the mapping after this is gone
// (waiting for the router at most `unmapWithin`; a mapping the router did not
// confirm removing ends with its lease), also one granted after the player
// left.
class PortMapping {
 public:
  struct Options {
    // The player is told there is no mapping when the router has not
    // answered in this time (a later answer is undone at once).
    std::chrono::milliseconds answerWithin{3000};
    std::chrono::milliseconds unmapWithin{1500};
    // The owner going waits this long at most for the removal (less than a
    // game tick); the rest is left to the mapping's thread.
    std::chrono::milliseconds leaveWithin{60};
    std::uint32_t lifetimeSeconds = 7200;
    // Where the mapping is remembered while it stands (RememberMapping);
    // empty: nowhere.
    std::string recordFolder;
  };
  enum class State { Asking, Mapped, Failed };

  PortMapping(std::unique_ptr<IPortMapper> mapper, std::uint16_t port, Protocol protocol, Options options);
  PortMapping(std::unique_ptr<IPortMapper> mapper, std::uint16_t port, Protocol protocol)
      : PortMapping(std::move(mapper), port, protocol, Options{}) {}
  ~PortMapping();
  PortMapping(const PortMapping&) = delete;
  PortMapping& operator=(const PortMapping&) = delete;

  // Asking until the answer or the time is up; never blocks.
  State GetState() const;
  // The answer (meaningful once not Asking); on a time-out, failure TimedOut.
  MapResult Result() const;
  // How long the router took to answer (0 while asking).
  std::chrono::milliseconds AnswerTime() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
};

// Waits (at most `within`) until every mapping's thread has finished, so
// that the mappings of a program that ends are removed from the router; the
// program calls it once its window has gone. True when all finished.
bool FinishRemovals(std::chrono::milliseconds within);

// --- Mappings an earlier run left -----------------------------------------------
//
// A mapping that stands is remembered in a small file of the data folder
// ("port-mapping-PID-UDP-PORT", replaced in one step) until it is removed, so
// that a run killed before it removed its mapping has the next run remove it.
struct LeftMapping {
  MapResult mapping;  // mapped, with its method, ports and addresses
  Protocol protocol = Protocol::Udp;
  long pid = 0;       // the run that made it
  std::string file;   // its record
};
bool RememberMapping(const std::string& folder, const MapResult& mapping, Protocol protocol, std::string* error);
void ForgetMapping(const std::string& folder, const MapResult& mapping, Protocol protocol);
// A record's text, and reading one back (false for anything else).
std::string RecordText(long pid, const MapResult& mapping, Protocol protocol);
bool ParseRecord(const std::string& text, LeftMapping* left);
// The records of runs no longer running; files named as records that are
// none are listed in `damaged` (and left alone).
std::vector<LeftMapping> LeftMappings(const std::string& folder, std::vector<std::string>* damaged = nullptr);
// Removes them from the router in a thread of its own (`mapperFor` gives
// the way each was made; each removal waits `eachWithin` at most), then
// their records; the program's end waits for it as for any removal
// (FinishRemovals). A port this run is mapping is left to it.
void RemoveLeftMappings(const std::string& folder, std::function<std::unique_ptr<IPortMapper>(Method)> mapperFor,
                        std::chrono::milliseconds eachWithin = std::chrono::milliseconds(1500));
// The real router's way `method` (null for None).
std::unique_ptr<IPortMapper> RouterMapperFor(Method method);

// The stderr line for a result: "port 7770 mapped on the router through UPnP:
// give 203.0.113.2:7770" or "no port mapping for 7770 (...): give ...".
std::string LogLine(const MapResult& result, std::uint16_t port);

}  // namespace portmap
