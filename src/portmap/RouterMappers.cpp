// The real router: NAT-PMP (libnatpmp) and UPnP-IGD (libminiupnpc).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/select.h>

#define ENABLE_STRNATPMPERR  // the library has it; the header hides it unless asked
#include <natpmp.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnperrors.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <sstream>

#include "portmap/PortMapper.h"
#include "portmap/Workers.h"

namespace portmap {

std::string LanAddress() {
  // The interface of the default route, from the kernel's table.
  std::ifstream routes("/proc/net/route");
  std::string line, interface;
  std::getline(routes, line);  // the heading
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination;
    if (fields >> name >> destination && destination == "00000000") {
      interface = name;
      break;
    }
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found, anyOther;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    if (interface == i->ifa_name) {
      found = text;
      break;
    }
    if (anyOther.empty()) anyOther = text;
  }
  freeifaddrs(list);
  return found.empty() ? anyOther : found;
}

namespace {

long MsLeft(Clock::time_point deadline) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

// What a way says before its router answers.
MapResult Unanswered(Method method, std::uint16_t port) {
  MapResult r;
  r.method = method;
  r.internalPort = port;
  r.internalAddress = LanAddress();
  return r;
}

// --- NAT-PMP --------------------------------------------------------------------

class NatPmpMapper final : public IPortMapper {
 public:
  // Through the default route's gateway, or `gateway` (network order).
  explicit NatPmpMapper(std::optional<in_addr_t> gateway = std::nullopt) : m_gateway(gateway) {}

  MapResult Map(std::uint16_t port, Protocol protocol, std::uint32_t lifetimeSeconds,
                Clock::time_point deadline) override {
    MapResult r = Unanswered(Method::NatPmp, port);
    natpmp_t n;
    int e = Open(&n);
    if (e < 0) return Fail(r, e, "NAT-PMP");
    natpmpresp_t answer{};
    e = sendpublicaddressrequest(&n);
    if (e >= 0) e = Await(&n, &answer, deadline);
    if (e < 0) {
      closenatpmp(&n);
      return Fail(r, e, "NAT-PMP");
    }
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &answer.pnu.publicaddress.addr, address, sizeof address);
    r.externalAddress = address;
    const Clock::time_point asked = Clock::now();
    e = sendnewportmappingrequest(&n, protocol == Protocol::Udp ? NATPMP_PROTOCOL_UDP : NATPMP_PROTOCOL_TCP, port,
                                  port, lifetimeSeconds);
    if (e >= 0) e = Await(&n, &answer, deadline);
    if (e == kTimedOut) {
      // The router has the request (perhaps several times: it was resent)
      // and may still grant it: what it grants is taken back.
      UndoLate(n, protocol, port, asked);
      r = Fail(r, e, "NAT-PMP");
      r.error = "NAT-PMP: the router did not answer the mapping in time (a mapping it makes later is removed)";
      return r;
    }
    closenatpmp(&n);
    if (e < 0) return Fail(r, e, "NAT-PMP");
    r.mapped = true;
    r.externalPort = answer.pnu.newportmapping.mappedpublicport;
    r.lifetimeSeconds = answer.pnu.newportmapping.lifetime;
    r.behindAnotherNat = IsPrivateAddress(r.externalAddress);
    return r;
  }

  void Unmap(const MapResult& mapping, Protocol protocol, Clock::time_point deadline) override {
    natpmp_t n;
    if (Open(&n) < 0) return;
    natpmpresp_t answer{};
    // A lease of 0 on the private port removes its mapping.
    if (sendnewportmappingrequest(&n, protocol == Protocol::Udp ? NATPMP_PROTOCOL_UDP : NATPMP_PROTOCOL_TCP,
                                  mapping.internalPort, 0, 0) >= 0) {
      Await(&n, &answer, deadline);
    }
    closenatpmp(&n);
  }

 private:
  static constexpr int kTimedOut = -1000;
  // A late mapping is watched for this long after the request.
  static constexpr std::chrono::milliseconds kLateWithin{6000};

  int Open(natpmp_t* n) const { return m_gateway ? initnatpmp(n, 1, *m_gateway) : initnatpmp(n, 0, 0); }

  // On the request's own socket, in a thread of its own (the program's end
  // waits for it): asks for the port's removal (a lease of 0, which the
  // router takes after the requests before it), reads the late answers, and
  // asks again after each until the router confirms the removal.
  static void UndoLate(natpmp_t n, Protocol protocol, std::uint16_t port, Clock::time_point asked) {
    WorkerStarted();
    std::thread([n, protocol, port, asked]() mutable {
      const int type = protocol == Protocol::Udp ? NATPMP_PROTOCOL_UDP : NATPMP_PROTOCOL_TCP;
      const Clock::time_point until = asked + kLateWithin;
      bool granted = false;
      bool removed = false;
      for (int tries = 0; tries < 8 && !removed && Clock::now() < until; ++tries) {
        natpmpresp_t answer{};
        if (sendnewportmappingrequest(&n, type, port, 0, 0) < 0) break;
        if (Await(&n, &answer, until) != 0) continue;
        if (answer.type != NATPMP_RESPTYPE_UDPPORTMAPPING && answer.type != NATPMP_RESPTYPE_TCPPORTMAPPING) continue;
        if (answer.pnu.newportmapping.privateport != port) continue;
        if (answer.pnu.newportmapping.lifetime == 0) {
          removed = true;
        } else if (!granted) {
          granted = true;
          const long ms = static_cast<long>(
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count());
          std::fprintf(stderr,
                       "vantrok: NAT-PMP: the router mapped port %u after %ld ms, too late; the mapping is removed\n",
                       unsigned{port}, ms);
          std::fflush(stderr);
        }
      }
      if (granted) {
        std::fprintf(stderr, removed ? "vantrok: NAT-PMP: the late mapping of port %u is removed\n"
                                     : "vantrok: NAT-PMP: the router did not confirm removing the late mapping of "
                                       "port %u; it ends with its lease\n",
                     unsigned{port});
        std::fflush(stderr);
      }
      closenatpmp(&n);
      WorkerEnded();
    }).detach();
  }

  // The answer to the request sent, resent as NAT-PMP does (after 250 ms,
  // then twice as long each time) until the deadline.
  static int Await(natpmp_t* n, natpmpresp_t* answer, Clock::time_point deadline) {
    for (;;) {
      timeval wait{};
      if (getnatpmprequesttimeout(n, &wait) < 0) return NATPMP_ERR_GETTIMEOFDAYERR;
      const long left = MsLeft(deadline);
      if (left <= 0) return kTimedOut;
      const long retry = wait.tv_sec * 1000 + wait.tv_usec / 1000;
      const long ms = std::clamp(retry, 0L, left);
      timeval until{ms / 1000, (ms % 1000) * 1000};
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(n->s, &readable);
      select(n->s + 1, &readable, nullptr, nullptr, &until);
      const int e = readnatpmpresponseorretry(n, answer);
      if (e != NATPMP_TRYAGAIN) return e;
    }
  }

  static MapResult Fail(MapResult r, int e, const char* what) {
    r.mapped = false;
    if (e == kTimedOut) {
      r.failure = Failure::TimedOut;
      r.error = std::string(what) + ": no answer";
      return r;
    }
    // Answers that say no; anything else means no NAT-PMP there (no
    // gateway, or the gateway's port closed).
    const bool refused = e == NATPMP_ERR_NOTAUTHORIZED || e == NATPMP_ERR_NETWORKFAILURE ||
                         e == NATPMP_ERR_OUTOFRESOURCES || e == NATPMP_ERR_UNSUPPORTEDOPCODE || e == NATPMP_ERR_UNDEFINEDERROR;
    r.failure = refused ? Failure::Refused : Failure::NoRouter;
    r.error = std::string(what) + ": " + strnatpmperr(e);
    return r;
  }

  std::optional<in_addr_t> m_gateway;
};

// --- UPnP-IGD -----------------------------------------------------------------

class UpnpMapper final : public IPortMapper {
 public:
  // Searching the LAN for the router, or the device described at
  // `descriptionUrl` (tests).
  explicit UpnpMapper(std::string descriptionUrl = {}) : m_descriptionUrl(std::move(descriptionUrl)) {}
  ~UpnpMapper() override { Forget(); }

  MapResult Map(std::uint16_t port, Protocol protocol, std::uint32_t lifetimeSeconds,
                Clock::time_point deadline) override {
    MapResult r = Unanswered(Method::Upnp, port);
    if (!m_found && !Find(deadline, &r)) return r;
    r.internalAddress = m_lanAddress;
    // The router's answers are read as its description is: bounded in size
    // and by the deadline.
    const SoapAnswer address = Call("GetExternalIPAddress", {}, deadline);
    const std::string external = address.Value("NewExternalIPAddress");
    if (!address.ok || external.empty() || external.size() > 45) {
      r.failure = address.timedOut ? Failure::TimedOut : Failure::Refused;
      r.error = address.timedOut ? address.error
                                 : std::string("UPnP: the router tells no public address") +
                                       (m_notConnected ? " (it says it is not connected)" : "");
      return r;
    }
    r.externalAddress = external;
    const char* proto = protocol == Protocol::Udp ? "UDP" : "TCP";
    const std::string in = std::to_string(port);
    std::string lease = std::to_string(lifetimeSeconds);
    // The same port outside if free, else one of the next few.
    for (int offset = 0; offset < 4 && port + offset <= 65535; ++offset) {
      if (MsLeft(deadline) <= 0) {
        r.failure = Failure::TimedOut;
        r.error = "UPnP: no answer in time";
        return r;
      }
      const std::string ext = std::to_string(port + offset);
      const auto add = [&] {
        return Call("AddPortMapping",
                    {{"NewRemoteHost", ""},
                     {"NewExternalPort", ext},
                     {"NewProtocol", proto},
                     {"NewInternalPort", in},
                     {"NewInternalClient", m_lanAddress},
                     {"NewEnabled", "1"},
                     {"NewPortMappingDescription", "Vantrok network match"},
                     {"NewLeaseDuration", lease}},
                    deadline);
      };
      SoapAnswer added = add();
      if (added.code == 725) {  // OnlyPermanentLeasesSupported
        lease = "0";
        added = add();
      }
      if (added.ok) {
        r.mapped = true;
        r.externalPort = static_cast<std::uint16_t>(port + offset);
        r.lifetimeSeconds = static_cast<std::uint32_t>(std::stoul(lease));
        r.behindAnotherNat = IsPrivateAddress(r.externalAddress);
        return r;
      }
      if (added.timedOut) {
        r.failure = Failure::TimedOut;
        r.error = added.error;
        return r;
      }
      r.failure = Failure::Refused;
      const char* said = added.code > 0 ? strupnperror(added.code) : nullptr;  // null for codes it does not know
      r.error = (said ? "UPnP: " + std::string(said) : added.error) +
                (m_notConnected ? " (it says it is not connected)" : "");
      if (added.code != 718) break;  // ConflictInMappingEntry: try the next port
    }
    return r;
  }

  void Unmap(const MapResult& mapping, Protocol protocol, Clock::time_point deadline) override {
    MapResult ignored;
    // A mapping an earlier run left: the router is found first.
    if (!m_found && !Find(deadline, &ignored)) return;
    Call("DeletePortMapping",
         {{"NewRemoteHost", ""},
          {"NewExternalPort", std::to_string(mapping.externalPort)},
          {"NewProtocol", protocol == Protocol::Udp ? "UDP" : "TCP"}},
         deadline);
  }

 private:
  bool Find(Clock::time_point deadline, MapResult* r) {
    if (!m_descriptionUrl.empty()) return TakeDevice(m_descriptionUrl, 0, deadline, r);
    // The search waits this long for routers to answer; the description
    // and the calls need the rest.
    const long left = MsLeft(deadline);
    const int delay = static_cast<int>(std::clamp(left / 2, 100L, 1000L));
    int error = 0;
    UPNPDev* devices = upnpDiscoverDevice("urn:schemas-upnp-org:device:InternetGatewayDevice:1", delay, nullptr,
                                          nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    if (!devices) {
      r->failure = Failure::NoRouter;
      r->error = "UPnP: no router answered the search";
      return false;
    }
    // Any machine on the LAN may answer the search: each description is
    // read with a cap on its size and within the deadline.
    bool found = false;
    for (UPNPDev* d = devices; d && !found; d = d->pNext) {
      if (d->descURL) found = TakeDevice(d->descURL, d->scope_id, deadline, r);
    }
    freeUPNPDevlist(devices);
    return found;
  }

  // The device whose description is at `url`, when it is an internet gateway.
  bool TakeDevice(const std::string& url, unsigned scope, Clock::time_point deadline, MapResult* r) {
    const Description got = DownloadDescription(url, kMaxDescriptionBytes, deadline);
    if (!got.ok) {
      r->failure = got.timedOut ? Failure::TimedOut : Failure::NoRouter;
      r->error = "UPnP: " + got.error;
      return false;
    }
    IGDdatas data{};
    parserootdesc(got.body.data(), static_cast<int>(got.body.size()), &data);
    if (data.first.servicetype[0] == '\0') {
      r->failure = Failure::NoRouter;
      r->error = "UPnP: no internet gateway answered";
      return false;
    }
    UPNPUrls urls{};
    GetUPNPUrls(&urls, &data, url.c_str(), scope);
    if (!urls.controlURL || urls.controlURL[0] == '\0') {
      FreeUPNPUrls(&urls);
      r->failure = Failure::NoRouter;
      r->error = "UPnP: no internet gateway answered";
      return false;
    }
    // Routers say they are not connected wrongly often enough that the
    // mapping is asked for all the same.
    m_urls = urls;
    m_data = data;
    m_notConnected = Call("GetStatusInfo", {}, deadline).Value("NewConnectionStatus") != "Connected";
    m_found = true;
    m_lanAddress = got.localAddress;
    return true;
  }

  SoapAnswer Call(const std::string& action, const std::vector<std::pair<std::string, std::string>>& arguments,
                  Clock::time_point deadline) const {
    return SoapCall(m_urls.controlURL ? m_urls.controlURL : "", m_data.first.servicetype, action, arguments, deadline);
  }

  void Forget() {
    if (m_found) FreeUPNPUrls(&m_urls);
    m_found = false;
  }

  std::string m_descriptionUrl;
  bool m_found = false;
  bool m_notConnected = false;
  UPNPUrls m_urls{};
  IGDdatas m_data{};
  std::string m_lanAddress;
};

}  // namespace

std::unique_ptr<IPortMapper> UpnpMapperAt(const std::string& descriptionUrl) {
  return std::make_unique<UpnpMapper>(descriptionUrl);
}

std::unique_ptr<IPortMapper> NatPmpMapperVia(const std::string& gateway) {
  in_addr a{};
  if (inet_pton(AF_INET, gateway.c_str(), &a) != 1) return nullptr;
  return std::make_unique<NatPmpMapper>(a.s_addr);
}

std::unique_ptr<IPortMapper> RouterMapperFor(Method method) {
  switch (method) {
    case Method::NatPmp: return std::make_unique<NatPmpMapper>();
    case Method::Upnp: return std::make_unique<UpnpMapper>();
    case Method::None: break;
  }
  return nullptr;
}

std::unique_ptr<IPortMapper> RouterPortMapper() {
  std::vector<FirstOfMappers::Step> steps;
  // NAT-PMP answers in one round trip, and a router without it mostly says
  // so at once (its port is closed); a silent one costs at most a second.
  steps.push_back({std::make_unique<NatPmpMapper>(), std::chrono::milliseconds(1000)});
  steps.push_back({std::make_unique<UpnpMapper>(), std::chrono::milliseconds(0)});
  return std::make_unique<FirstOfMappers>(std::move(steps));
}

}  // namespace portmap
