// Starting and ending a network match in the view, and its timers.
#include <chrono>
#include <cstdio>

#include "net/EnetTransport.h"
#include "net/LanDiscovery.h"
#include "portmap/PortMapper.h"
#include "net/LobbyTransport.h"
#include "settings/Settings.h"
#include "view/NetPlay.h"
#include "view/VantrokView.h"

namespace {

// Both sides must run the same game: its version is the first thing they
// compare.
constexpr const char* kGameVersion = "Vantrok V1.0";

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Players may keep their game off the LAN; the tests outside their own
// network namespaces set VANTROK_NO_LAN_BEACON, so that nothing goes out on
// the machine's real LAN.
bool LanBeaconWanted() {
  return settings::AppSettings().GetBool("net.lanBeacon", true) && std::getenv("VANTROK_NO_LAN_BEACON") == nullptr;
}

}  // namespace

void CVantrokView::StartNetMatch(const NetPlayRequest& request) {
  if (request.lobbyWant) {
    // Through a lobby: one socket for the lobby, the punch and the match.
    // A spectator's transport reaches the room's host through the relay;
    // the room's host lets spectators through (NetPlay).
    net::LobbyOptions options;
    options.lobbyHost = request.lobby;
    options.lobbyPort = request.lobbyPort;
    options.want = *request.lobbyWant;
    options.code = request.roomCode;
    options.resolver = request.resolver;
    NetPlayRequest r = request;
    r.host = *request.lobbyWant == net::LobbyWant::Create;
    r.spectate = *request.lobbyWant == net::LobbyWant::Spectate;
    StartNetMatch(r, net::StartLobbyTransport(options));
    return;
  }
  // A name is looked up in the background: the window goes on.
  StartNetMatch(request, request.host ? net::HostTransport(request.port)
                                      : net::ResolvingJoinTransport(request.address, request.port, request.resolver));
  // Hosting directly: the LAN hears of the game while it waits, and the
  // router is asked to forward the port (in the background) for as long as
  // the match lasts.
  if (request.host && m_netPlay && m_netPlay->Match().Phase() != net::MatchPhase::Ended && LanBeaconWanted()) {
    m_lanBeacon = std::make_shared<net::LanAnnouncer>(
        net::UdpLanLink(false), net::Beacon{net::kProtocolVersion, request.port, net::LocalBeaconName()});
  }
  if (request.host && m_netPlay && m_netPlay->Match().Phase() != net::MatchPhase::Ended) {
    m_netPlay->StartPortMapping();
  }
}

void CVantrokView::StartNetMatch(const NetPlayRequest& request, std::unique_ptr<net::ITransport> transport) {
  EndNetMatch();
  if (IsPlayingBack()) StopPlayback();
  m_paused = false;
  {
    // Also during the splash: it sees the new screen and stops.
    std::lock_guard<std::mutex> lock(m_drawLock);
    m_gameState = kStateModeMenu;
  }
  m_netPlay = std::make_unique<NetPlay>(this, request, kGameVersion, std::move(transport));
  m_window->SetTimer(kNetTimerId, kNetPollMs);
}

bool CVantrokView::NetGameOverHasItsOwnKeys() const {
  return m_netPlay && !m_netPlay->Finished() && !m_netPlay->Match().IsSpectator();
}

void CVantrokView::EndNetMatch() {
  m_lanBeacon.reset();
  if (!m_netPlay) return;
  m_window->KillTimer(kNetTimerId);
  m_netPlay.reset();
}

void CVantrokView::NetTimer(UINT id) {
  if (id == kTimerId) m_netPlay->OnTick(NowMs());
  else if (id == kNetTimerId) m_netPlay->Poll(NowMs());
  // The beacon goes out while the host waits for its opponent.
  if (m_lanBeacon && m_netPlay && !m_netPlay->Finished() &&
      m_netPlay->Match().Phase() == net::MatchPhase::Connecting) {
    m_lanBeacon->Update(NowMs());
  }
  // Not while one of its boxes is open: this tick runs inside it.
  if (m_netPlay && m_netPlay->Finished()) EndNetMatch();
}
