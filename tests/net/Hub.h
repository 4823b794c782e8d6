// A host's transport with several connections on the virtual network: each
// connection is its own emulated link (its own delay and losses), added at
// any time; events carry the link's number as their peer (1, 2, ...).
#pragma once

#include <memory>
#include <vector>

#include "net/NetEmulator.h"

namespace nettest {

class Hub : public net::ITransport {
 public:
  // A new link; its far end is for the program that connects.
  net::NetEmulator& Add(std::uint64_t seed, net::LinkConditions link) {
    m_links.push_back(std::make_unique<net::NetEmulator>(seed, link));
    m_links.back()->AdvanceTo(m_now);
    m_closed.push_back(false);
    return *m_links.back();
  }
  void AdvanceTo(std::int64_t nowMs) {
    m_now = nowMs;
    for (auto& link : m_links) link->AdvanceTo(nowMs);
  }
  net::NetEmulator& Link(net::PeerId peer) { return *m_links.at(peer - 1); }

  void Send(net::Channel channel, std::span<const std::uint8_t> data) override {
    if (m_chosen) SendTo(m_chosen, channel, data);
  }
  void SendTo(net::PeerId peer, net::Channel channel, std::span<const std::uint8_t> data) override {
    if (peer >= 1 && peer <= m_links.size() && !m_closed[peer - 1]) m_links[peer - 1]->End(0)->Send(channel, data);
  }
  bool Poll(net::TransportEvent* event) override {
    for (std::size_t i = 0; i < m_links.size(); ++i) {
      if (m_closed[i]) continue;
      if (m_links[i]->End(0)->Poll(event)) {
        event->peer = static_cast<net::PeerId>(i + 1);
        if (event->kind == net::TransportEvent::Kind::Disconnected) m_closed[i] = true;
        return true;
      }
    }
    return false;
  }
  void Flush() override {}
  void Close() override {
    for (std::size_t i = 0; i < m_links.size(); ++i) Drop(static_cast<net::PeerId>(i + 1), false);
  }
  void Drop(net::PeerId peer, bool /*afterQueued*/) override {
    if (peer < 1 || peer > m_links.size() || m_closed[peer - 1]) return;
    m_closed[peer - 1] = true;
    m_links[peer - 1]->End(0)->Close();
  }
  void Choose(net::PeerId peer) override { m_chosen = peer; }
  bool Dropped(net::PeerId peer) const { return m_closed.at(peer - 1); }

 private:
  std::vector<std::unique_ptr<net::NetEmulator>> m_links;
  std::vector<bool> m_closed;
  net::PeerId m_chosen = 0;
  std::int64_t m_now = 0;
};

}  // namespace nettest
