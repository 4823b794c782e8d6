// Looking a name up without holding anyone up: the system's resolver runs
// getaddrinfo in a thread of its own and is asked, tick after tick, whether
// it has the answer; a lookup dropped is forgotten (its thread ends on its
// own and its answer is thrown away). FakeResolver.h stands in for the name
// servers in tests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "net/Transport.h"

namespace net {

struct LookupResult {
  enum class State {
    Asking,
    Found,     // `address` holds the first IPv4 address of the name
    NotFound,  // no such name (or no IPv4 address for it)
    Silent,    // the name servers did not answer
  };
  State state = State::Asking;
  std::string address;  // dotted
  std::string error;    // the system's words, for the log
};

class ILookup {
 public:
  virtual ~ILookup() = default;  // never waits
  virtual LookupResult Result() const = 0;
};

class IResolver {
 public:
  virtual ~IResolver() = default;
  // Starts looking `name` up; never blocks.
  virtual std::unique_ptr<ILookup> Start(const std::string& name) = 0;
};

// getaddrinfo (IPv4) in a thread per lookup.
std::shared_ptr<IResolver> SystemResolver();

// Whether `text` is a dotted IPv4 address, which needs no lookup.
bool IsIpv4Literal(const std::string& text);

// A lookup is given up as the name servers' silence after this long, before
// a joiner's match gives up on the other side (10 s of silence).
constexpr int kLookupWithinMs = 8000;

// A transport whose address is a name: the name is looked up in the
// background, then `connect` makes the real transport with the address
// found. A dotted address connects at once. A name that does not resolve
// ends the connection (a Disconnected event) and Error() says why.
class ResolvingTransport final : public ITransport {
 public:
  using Connect = std::function<std::unique_ptr<ITransport>(const std::string& address)>;
  ResolvingTransport(const std::string& name, const std::shared_ptr<IResolver>& resolver, Connect connect,
                     int lookupWithinMs = kLookupWithinMs);

  // The name is still being looked up.
  bool LookingUp() const { return m_lookup != nullptr; }
  // How the lookup ended (Asking while it goes on, Found after it).
  LookupResult::State LookupState() const { return m_state; }

  void Send(Channel channel, std::span<const std::uint8_t> data) override;
  bool Poll(TransportEvent* event) override;
  void Flush() override;
  void Close() override;
  std::string Error() const override;
  void SendTo(PeerId peer, Channel channel, std::span<const std::uint8_t> data) override;
  void Drop(PeerId peer, bool afterQueued) override;
  void Choose(PeerId peer) override;

 private:
  void CheckLookup();

  std::string m_name;
  Connect m_connect;
  std::unique_ptr<ILookup> m_lookup;
  std::int64_t m_giveUpAt = 0;
  LookupResult::State m_state = LookupResult::State::Asking;
  std::unique_ptr<ITransport> m_inner;
  std::string m_error;
  bool m_failedTold = false;
  bool m_closed = false;
};

// Joins `address` (a name or a dotted address) at `port` over ENet, the
// name looked up through `resolver` (null: the system's).
std::unique_ptr<ITransport> ResolvingJoinTransport(const std::string& address, std::uint16_t port,
                                                   std::shared_ptr<IResolver> resolver);

}  // namespace net
