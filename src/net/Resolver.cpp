/*
 * Resolves a host name to an IPv4 address without blocking the caller, and wraps a transport that
 * can only be made once the address is known. Each system lookup runs on its own detached thread
 * and leaves its answer in a Shared block, which the asker reads through ILookup.
 * ResolvingTransport has no thread of its own: Poll must be called regularly, as it checks the
 * lookup, creates the inner transport when an address arrives and then forwards to it. A failed
 * lookup shows up as one Disconnected event, with the text in Error().
 */
#include "net/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "i18n/Tr.h"
#include "net/EnetTransport.h"

namespace net {

namespace {

std::int64_t NowMs() {
  using namespace std::chrono;
  // The steady clock keeps the lookup's deadline unaffected by changes to the system time.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// What one lookup's thread and its asker share; the thread keeps it alive
// after the asker has dropped the lookup.
struct Shared {
  std::mutex mutex;
  LookupResult result;
};

class SystemLookup final : public ILookup {
 public:
  explicit SystemLookup(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
  LookupResult Result() const override {
    // The result is copied under the lock, so the asker can't see one half written.
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->result;
  }

 private:
  std::shared_ptr<Shared> m_shared;
};

LookupResult Resolve(const std::string& name) {
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the sockaddr_in cast below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  const int e = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  LookupResult r;
  if (e != 0 || !list) {
    // EAI_AGAIN is a temporary failure of name resolution, so it counts as no answer; other errors
    // and an empty list count as not found.
    r.state = e == EAI_AGAIN ? LookupResult::State::Silent : LookupResult::State::NotFound;
    r.error = e != 0 ? gai_strerror(e) : "no address";
    if (list) freeaddrinfo(list);
    return r;
  }
  char text[INET_ADDRSTRLEN] = {};
  // Takes the first address of the list, and must run before the list is freed.
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(list);
  r.state = LookupResult::State::Found;
  r.address = text;
  return r;
}

class SystemResolverImpl final : public IResolver {
 public:
  std::unique_ptr<ILookup> Start(const std::string& name) override {
    auto shared = std::make_shared<Shared>();
    if (IsIpv4Literal(name)) {
      // No lock is needed, as no other thread has seen this block yet.
      shared->result = {LookupResult::State::Found, name, {}};
    } else {
      // Captures copies of the pointer and the name, because the thread may outlive the caller,
      // the lookup and the resolver.
      std::thread([shared, name] {
        LookupResult r = Resolve(name);
        // Locked only after Resolve returns, so Result() doesn't wait for the name server.
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = std::move(r);
      }).detach();
    }
    return std::make_unique<SystemLookup>(std::move(shared));
  }
};

}  // namespace

std::shared_ptr<IResolver> SystemResolver() {
  static const std::shared_ptr<IResolver> resolver = std::make_shared<SystemResolverImpl>();
  return resolver;
}

bool IsIpv4Literal(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// --- A transport whose address is looked up first ------------------------------

ResolvingTransport::ResolvingTransport(const std::string& name, const std::shared_ptr<IResolver>& resolver,
                                       Connect connect, int lookupWithinMs)
    : m_name(name), m_connect(std::move(connect)) {
  // A literal address connects here in the constructor, with no lookup or deadline.
  if (IsIpv4Literal(name)) {
    m_state = LookupResult::State::Found;
    m_inner = m_connect(name);
    return;
  }
  m_lookup = (resolver ? resolver : SystemResolver())->Start(name);
  m_giveUpAt = NowMs() + lookupWithinMs;
  CheckLookup();
}

// Runs its outcome once: m_lookup is set only while an answer is awaited, and is dropped as soon
// as there is one or the deadline passes.
void ResolvingTransport::CheckLookup() {
  if (!m_lookup) return;
  LookupResult r = m_lookup->Result();
  if (r.state == LookupResult::State::Asking) {
    // With lookupWithinMs at 5000 and a start at 12000, it waits until the clock reads 17000.
    if (NowMs() < m_giveUpAt) return;
    r.state = LookupResult::State::Silent;
    r.error = "no answer";
  }
  m_lookup.reset();
  m_state = r.state;
  if (r.state == LookupResult::State::Found) {
    if (!m_closed) m_inner = m_connect(r.address);
    return;
  }
  m_error = r.state == LookupResult::State::Silent ? i18n::Tr("查找这个地址时名字服务器没有回应。")
                                                   : i18n::Tr("找不到这个地址。");
  std::fprintf(stderr, "vantrok: cannot look up '%s': %s\n", m_name.c_str(), r.error.c_str());
  std::fflush(stderr);
}

bool ResolvingTransport::Poll(TransportEvent* event) {
  CheckLookup();
  if (m_inner) {
    // A transport that could not start (its Error() says why) ends the
    // connection as a name that does not resolve does.
    if (!m_failedTold && !m_inner->Error().empty()) {
      // Set so that the disconnection is told once; later polls go straight to the inner
      // transport.
      m_failedTold = true;
      *event = {TransportEvent::Kind::Disconnected, Channel::Reliable, {}, 0};
      return true;
    }
    return m_inner->Poll(event);
  }
  // No inner transport here means the lookup is still open or has failed; only a failure is
  // reported, and only once.
  if (m_state == LookupResult::State::Asking || m_failedTold) return false;
  m_failedTold = true;
  *event = {TransportEvent::Kind::Disconnected, Channel::Reliable, {}, 0};
  return true;
}

std::string ResolvingTransport::Error() const {
  if (!m_error.empty()) return m_error;
  return m_inner ? m_inner->Error() : std::string();
}

void ResolvingTransport::Send(Channel channel, std::span<const std::uint8_t> data) {
  // Nothing is queued during the lookup: data sent before the inner transport exists is dropped.
  if (m_inner) m_inner->Send(channel, data);
}
void ResolvingTransport::Flush() {
  if (m_inner) m_inner->Flush();
}
void ResolvingTransport::Close() {
  m_closed = true;
  // Only lets go of this side's handle; the system lookup's thread runs on and writes to the block
  // it still holds.
  m_lookup.reset();  // never waited for
  if (m_inner) m_inner->Close();
}
void ResolvingTransport::SendTo(PeerId peer, Channel channel, std::span<const std::uint8_t> data) {
  if (m_inner) m_inner->SendTo(peer, channel, data);
}
void ResolvingTransport::Drop(PeerId peer, bool afterQueued) {
  if (m_inner) m_inner->Drop(peer, afterQueued);
}
void ResolvingTransport::Choose(PeerId peer) {
  if (m_inner) m_inner->Choose(peer);
}

std::unique_ptr<ITransport> ResolvingJoinTransport(const std::string& address, std::uint16_t port,
                                                   std::shared_ptr<IResolver> resolver) {
  // The port is captured by value, as the callback may run long after this function has returned.
  return std::make_unique<ResolvingTransport>(
      address, resolver, [port](const std::string& found) { return JoinTransport(found, port); });
}

}  // namespace net
