#include "net/NetMatch.h"

#include <algorithm>
#include <vector>

namespace net {

namespace {

// Events taken from the transport per Update: enough for any honest burst,
// and a flood cannot keep the UI thread in here.
constexpr int kMaxEventsPerUpdate = 512;
// How far the other side's tick numbers may run past our own inputs: its
// prediction window, its input delay, and a little slack.
constexpr std::uint32_t kRemoteLeadLimit =
    RollbackSession::kMaxPrediction + RollbackSession::kMaxInputDelay + 2;

}  // namespace

const char* EndReasonName(EndReason reason) {
  switch (reason) {
    case EndReason::None: return "none";
    case EndReason::Quit: return "quit";
    case EndReason::OtherLeft: return "other side left";
    case EndReason::Timeout: return "timeout";
    case EndReason::VersionMismatch: return "version mismatch";
    case EndReason::Desync: return "desync";
    case EndReason::ConnectFailed: return "connect failed";
    case EndReason::HostBusy: return "host busy";
    case EndReason::ProtocolError: return "protocol error";
    case EndReason::SpectatorsFull: return "spectators full";
    case EndReason::DroppedSlow: return "dropped for not keeping up";
  }
  return "?";
}

NetMatch::NetMatch(MatchConfig config, ITransport* transport, IRollbackGame* game,
                   std::function<void(const FightStart&)> onStart,
                   std::unique_ptr<ITransport> owned)
    : m_config(std::move(config)),
      m_transport(transport ? transport : owned.get()),
      m_ownedTransport(std::move(owned)),
      m_game(game),
      m_onStart(std::move(onStart)) {
  if (m_config.inputDelay != kAutoInputDelay) {
    m_config.inputDelay = std::clamp(m_config.inputDelay, 0, RollbackSession::kMaxInputDelay);
  }
  if (m_config.spectator) m_config.host = false;
  m_delay = m_config.inputDelay == kAutoInputDelay ? RollbackSession::kDefaultInputDelay : m_config.inputDelay;
  m_seed = m_config.seed;
  m_scene = std::clamp(m_config.scene, 0, kSceneCount - 1);
  if (!m_transport) {
    m_transportError = "no transport";
    End(EndReason::ConnectFailed, false);
  } else if (!m_transport->Error().empty()) {
    m_transportError = m_transport->Error();
    End(EndReason::ConnectFailed, false);
  }
}

NetMatch::~NetMatch() {
  if (m_transport) m_transport->Close();
}

void NetMatch::Send(Message message) {
  const bool reliable = IsReliable(message);
  // Pings count on their own: the other side's inputs keep numbers without
  // gaps, so the gaps it sees are losses.
  const bool ping = std::holds_alternative<Ping>(message);
  Packet packet{ping ? m_pingSeq++ : m_seq[reliable ? 1 : 0]++, std::move(message)};
  const std::vector<std::uint8_t> bytes = Encode(packet);
  m_transport->Send(reliable ? Channel::Reliable : Channel::Unreliable, bytes);
}

void NetMatch::TurnAway(PeerId peer, std::optional<RefuseReason> why) {
  if (why) {
    // The refusal goes out before the connection ends, so the joiner reads it.
    const Packet packet{m_seq[1]++, Refuse{*why, kProtocolVersion, m_config.gameVersion}};
    m_transport->SendTo(peer, Channel::Reliable, Encode(packet));
    m_transport->Flush();
  }
  m_transport->Drop(peer, why.has_value());
  m_candidates.erase(peer);
  ++m_turnedAway;
}

void NetMatch::ForgetOpponent() {
  m_transport->Drop(*m_opponent, false);
  m_opponent.reset();
  m_connected = false;
  m_remotePick.reset();
  m_filter = SequenceFilter{};
  m_phase = MatchPhase::Connecting;
  m_waiting = false;
  m_lastHeard = m_now;
  ++m_turnedAway;
}

// A host's packet from a connection that is not its opponent: it may say
// hello; once welcomed, its next packet (a ping or its pick) makes it the
// opponent. Anything else is refused.
void NetMatch::CandidateEvent(const TransportEvent& event, std::int64_t nowMs) {
  const auto it = m_candidates.find(event.peer);
  if (it == m_candidates.end()) {
    m_drops.Add(DropReason::Unexpected);
    return;
  }
  Candidate& candidate = it->second;
  const ParseResult parsed = Parse(event.data);
  if (!parsed.packet) {
    m_drops.Add(parsed.reason);
    return;
  }
  const Packet& packet = *parsed.packet;
  const bool reliable = IsReliable(packet.message);
  if (reliable != (event.channel == Channel::Reliable)) {
    m_drops.Add(DropReason::Unexpected);
    return;
  }
  const bool ping = std::holds_alternative<Ping>(packet.message);
  if (!ping && !candidate.filter.IsNew(reliable, packet.seq)) {
    m_drops.Add(DropReason::Replayed);
    return;
  }
  const auto* hello = std::get_if<Hello>(&packet.message);
  if (hello && !candidate.welcomed) {
    candidate.filter.Record(reliable, packet.seq);
    m_otherProtocol = hello->protocol;
    m_otherVersion = hello->gameVersion;
    if (hello->protocol != kProtocolVersion || hello->gameVersion != m_config.gameVersion) {
      TurnAway(event.peer, RefuseReason::VersionMismatch);
      return;
    }
    if (hello->role == Role::Spectator) {
      if (m_spectators.size() >= static_cast<std::size_t>(kMaxSpectators)) {
        TurnAway(event.peer, RefuseReason::Full);
        return;
      }
      WelcomeSpectator(event.peer, candidate, nowMs);
      return;
    }
    // A player comes only while the host has no opponent.
    if (m_opponent || m_phase != MatchPhase::Connecting) {
      TurnAway(event.peer, RefuseReason::Busy);
      return;
    }
    const Packet welcome{m_seq[1]++, Welcome{kProtocolVersion, m_config.gameVersion, m_seed,
                                             static_cast<std::uint8_t>(m_scene)}};
    m_transport->SendTo(event.peer, Channel::Reliable, Encode(welcome));
    m_transport->Flush();
    candidate.welcomed = true;
    candidate.since = nowMs;
    return;
  }
  const auto* pick = std::get_if<Pick>(&packet.message);
  if (!candidate.welcomed || (!pick && !std::holds_alternative<Ping>(packet.message))) {
    m_drops.Add(DropReason::Unexpected);
    return;
  }
  if (m_opponent || m_phase != MatchPhase::Connecting) {
    TurnAway(event.peer, RefuseReason::Busy);
    return;
  }
  // The opponent: the others are told the host is busy.
  if (!ping) candidate.filter.Record(reliable, packet.seq);
  m_filter = candidate.filter;
  m_opponent = event.peer;
  m_candidates.erase(it);
  // (Those that have not said hello yet may still be spectators.)
  std::vector<PeerId> others;
  for (const auto& [peer, c] : m_candidates) {
    if (c.welcomed) others.push_back(peer);
  }
  for (PeerId peer : others) TurnAway(peer, RefuseReason::Busy);
  m_transport->Choose(event.peer);
  m_connected = true;
  m_lastHeard = nowMs;
  m_lastPing = -1;
  m_phase = MatchPhase::Picking;
  m_pickingSince = nowMs;
  if (m_localPick) Send(Pick{static_cast<std::uint8_t>(*m_localPick)});
  if (pick) {
    m_remotePick = pick->fighter;
    MaybeStart();
  }
  m_transport->Flush();
}

void NetMatch::Update(std::int64_t nowMs) {
  m_now = nowMs;
  if (m_phase == MatchPhase::Ended) return;
  if (m_lastHeard < 0) m_lastHeard = nowMs;

  TransportEvent event;
  for (int i = 0; i < kMaxEventsPerUpdate && m_phase != MatchPhase::Ended; ++i) {
    if (!m_transport->Poll(&event)) break;
    switch (event.kind) {
      case TransportEvent::Kind::Connected:
        if (m_config.host) {
          // Anyone may say hello: a spectator at any time, a player while
          // the host waits (later ones are told it is busy).
          Candidate fresh;
          fresh.since = nowMs;
          m_candidates[event.peer] = fresh;
          break;
        }
        if (m_connected) break;
        m_connected = true;
        m_lastHeard = nowMs;
        if (!m_config.host && !m_helloSent) {
          m_helloSent = true;
          Send(Hello{kProtocolVersion, m_config.gameVersion,
                     m_config.spectator ? Role::Spectator : Role::Player});
        }
        break;
      case TransportEvent::Kind::Disconnected:
        if (m_config.host && (!m_opponent || event.peer != *m_opponent)) {
          // Someone came and went before being the opponent, or a spectator
          // left: keep waiting, or playing.
          m_candidates.erase(event.peer);
          m_spectators.erase(event.peer);
          break;
        }
        End(m_phase == MatchPhase::Connecting ? EndReason::ConnectFailed : EndReason::OtherLeft,
            false);
        break;
      case TransportEvent::Kind::Received: {
        if (m_config.host && m_spectators.count(event.peer)) {
          SpectatorEvent(event, nowMs);
          break;
        }
        if (m_config.host && (!m_opponent || event.peer != *m_opponent)) {
          CandidateEvent(event, nowMs);
          break;
        }
        ParseResult parsed = Parse(event.data);
        if (!parsed.packet) {
          m_drops.Add(parsed.reason);
          break;
        }
        const bool reliable = IsReliable(parsed.packet->message);
        if (reliable != (event.channel == Channel::Reliable)) {
          m_drops.Add(DropReason::Unexpected);
          break;
        }
        // Pings keep numbers of their own and pass outside the sequence
        // (a stale one is told by its clock).
        const bool ping = std::holds_alternative<Ping>(parsed.packet->message);
        if (!ping && !m_filter.IsNew(reliable, parsed.packet->seq)) {
          m_drops.Add(DropReason::Replayed);
          break;
        }
        const std::uint64_t dropsBefore = m_drops.Total();
        Handle(*parsed.packet, nowMs);
        if (ping) break;
        // Only a packet taken moves the sequence on: a refused one, however
        // new its number, cannot shut the real ones out.
        if (m_drops.Total() == dropsBefore) {
          m_filter.Record(reliable, parsed.packet->seq);
          // The other side's unreliable stream: its gaps are the losses.
          if (!reliable) m_link.Received(nowMs, parsed.packet->seq);
        }
        break;
      }
    }
  }
  if (m_phase == MatchPhase::Ended) return;

  const std::int64_t silence = nowMs - m_lastHeard;
  if (m_config.host) {
    // Connections that do not become the opponent or a spectator in time
    // are dropped, whatever the phase.
    std::vector<PeerId> late;
    for (const auto& [peer, c] : m_candidates) {
      if (nowMs - c.since >= m_config.helloWithinMs) late.push_back(peer);
    }
    for (PeerId peer : late) TurnAway(peer, std::nullopt);
    FeedSpectators(nowMs, false);
  }
  if (m_config.spectator && m_phase != MatchPhase::Connecting) SendWatchAck(nowMs);
  if (m_phase == MatchPhase::Connecting) {
    // The host waits for a joiner as long as its player likes; a joiner
    // gives up on a host that does not answer.
    if (!m_config.host && silence >= m_config.giveUpAfterMs) End(EndReason::ConnectFailed, false);
    return;
  }
  m_waiting = silence >= m_config.waitingAfterMs;
  if (silence >= m_config.giveUpAfterMs) {
    if (m_config.host && m_phase == MatchPhase::Picking) {
      // An opponent that fell silent before the fight: wait for another.
      ForgetOpponent();
      return;
    }
    End(EndReason::Timeout, true, ByeReason::Timeout);
    return;
  }
  if (m_config.spectator) return;
  if (m_phase == MatchPhase::Picking && (m_lastPing < 0 || nowMs - m_lastPing >= m_config.pingEveryMs)) {
    m_lastPing = nowMs;
    SendPing();
    m_transport->Flush();
  }
  // The host's start may wait for the round trip to be measured.
  if (m_phase == MatchPhase::Picking) MaybeStart();
}

void NetMatch::SendPing() {
  Ping ping;
  ping.time = static_cast<std::uint32_t>(m_now);
  if (ping.time == 0) ping.time = 1;  // 0 means no clock
  if (m_heardPingAt >= 0) {
    ping.echo = m_heardPingTime;
    ping.held = static_cast<std::uint16_t>(std::min<std::int64_t>(m_now - m_heardPingAt, 0xffff));
  }
  Send(ping);
}

void NetMatch::HandlePing(const Ping& ping) {
  if (ping.time == 0) return;
  // Only a ping newer than the last one heard: copies and stale ones would
  // give round trips too long.
  if (m_heardPingAt >= 0 && static_cast<std::int32_t>(ping.time - m_heardPingTime) <= 0) return;
  m_heardPingTime = ping.time;
  m_heardPingAt = m_now;
  if (ping.echo == 0) return;
  // Our clock when we sent it, back now, less the time it waited there.
  const auto elapsed = static_cast<std::int64_t>(static_cast<std::uint32_t>(m_now) - ping.echo);
  const std::int64_t roundTrip = elapsed - ping.held;
  if (roundTrip >= 0 && roundTrip < 10000) m_link.AddRoundTrip(static_cast<int>(roundTrip));
}

LinkFigures NetMatch::Figures(std::int64_t nowMs) const {
  LinkFigures f;
  f.roundTripMs = m_link.RoundTripMs();
  f.inputDelay = m_delay;
  f.rolledBackLastSecond = m_link.RolledBackLastSecond(nowMs);
  f.lossPercent = m_link.LossPercent(nowMs);
  f.waiting = m_waiting;
  return f;
}

void NetMatch::Handle(const Packet& packet, std::int64_t nowMs) {
  const Message& message = packet.message;
  if (const auto* inputs = std::get_if<Inputs>(&message)) {
    if (m_phase != MatchPhase::Running || m_config.spectator) {
      m_drops.Add(DropReason::Unexpected);
      return;
    }
    if (inputs->round != static_cast<std::uint8_t>(m_round)) {
      // The fight before a rematch, or the next one before its start came:
      // the other side is there, and sends them again as needed.
      m_lastHeard = nowMs;
      return;
    }
    const std::uint32_t limit = m_session->LocalCount() + kRemoteLeadLimit;
    if (inputs->received > m_session->LocalCount() || inputs->tick > limit ||
        inputs->first + inputs->bits.size() > limit) {
      m_drops.Add(DropReason::OutOfRange);
      return;
    }
    m_lastHeard = nowMs;
    HandleInputs(*inputs);
    return;
  }
  if (const auto* hashes = std::get_if<Hashes>(&message)) {
    if (m_phase != MatchPhase::Running || m_config.spectator) {
      m_drops.Add(DropReason::Unexpected);
      return;
    }
    if (hashes->round != static_cast<std::uint8_t>(m_round)) return;  // another fight's
    if (hashes->first + hashes->hashes.size() > m_session->LocalCount() + kRemoteLeadLimit) {
      m_drops.Add(DropReason::OutOfRange);
      return;
    }
    // In the fight only inputs show the other side is still playing.
    HandleHashes(*hashes);
    return;
  }
  if (const auto* watch = std::get_if<Watch>(&message)) {
    if (!m_config.spectator || m_phase == MatchPhase::Connecting) {
      m_drops.Add(DropReason::Unexpected);
      return;
    }
    m_lastHeard = nowMs;
    HandleWatch(*watch, nowMs);
    return;
  }
  if (const auto* ping = std::get_if<Ping>(&message)) {
    if (m_phase == MatchPhase::Connecting) {
      m_drops.Add(DropReason::Unexpected);
      return;
    }
    HandlePing(*ping);
    // A keep-alive: before the fight it is all there is to hear; in the
    // fight a side that sends only these is not playing.
    if (m_phase != MatchPhase::Running) m_lastHeard = nowMs;
    return;
  }
  HandleControl(message, nowMs);
}

void NetMatch::HandleControl(const Message& message, std::int64_t nowMs) {
  const auto unexpected = [this] { m_drops.Add(DropReason::Unexpected); };
  // A host's hello comes before its opponent is known (CandidateEvent).
  if (std::holds_alternative<Hello>(message)) return unexpected();
  if (const auto* welcome = std::get_if<Welcome>(&message)) {
    if (m_config.host || m_phase != MatchPhase::Connecting) return unexpected();
    m_lastHeard = nowMs;
    m_otherProtocol = welcome->protocol;
    m_otherVersion = welcome->gameVersion;
    if (welcome->protocol != kProtocolVersion || welcome->gameVersion != m_config.gameVersion) {
      End(EndReason::VersionMismatch, true);
      return;
    }
    m_seed = welcome->seed;
    m_scene = welcome->scene;
    m_phase = MatchPhase::Picking;
    m_pickingSince = nowMs;
    if (m_config.spectator) return;  // the fight comes with the first inputs
    if (m_localPick) Send(Pick{static_cast<std::uint8_t>(*m_localPick)});
    return;
  }
  if (const auto* refuse = std::get_if<Refuse>(&message)) {
    if (m_config.host || m_phase != MatchPhase::Connecting) return unexpected();
    m_otherProtocol = refuse->protocol;
    m_otherVersion = refuse->gameVersion;
    End(refuse->reason == RefuseReason::VersionMismatch ? EndReason::VersionMismatch
        : refuse->reason == RefuseReason::Busy         ? EndReason::HostBusy
        : refuse->reason == RefuseReason::Full         ? EndReason::SpectatorsFull
                                                        : EndReason::ConnectFailed,
        false);
    return;
  }
  if (m_config.spectator && !std::holds_alternative<Bye>(message)) return unexpected();
  if (const auto* pick = std::get_if<Pick>(&message)) {
    if (m_phase != MatchPhase::Picking || m_remotePick) return unexpected();
    m_lastHeard = nowMs;
    m_remotePick = pick->fighter;
    MaybeStart();
    return;
  }
  if (const auto* start = std::get_if<Start>(&message)) {
    if (m_config.host) return unexpected();
    if (m_phase == MatchPhase::Picking) {
      if (!m_localPick || !m_remotePick || start->fighter1 != *m_remotePick || start->fighter2 != *m_localPick ||
          start->round != 0) {
        return unexpected();
      }
    } else if (m_phase == MatchPhase::Running) {
      // A rematch: only the one both sides asked for, with the same fighters.
      if (!m_localRematch || !m_remoteRematch || start->round != static_cast<std::uint8_t>(m_round + 1) ||
          start->fighter1 != m_fight->fighters[0] || start->fighter2 != m_fight->fighters[1]) {
        return unexpected();
      }
    } else {
      return unexpected();
    }
    m_lastHeard = nowMs;
    if (m_config.inputDelay == kAutoInputDelay) m_delay = start->inputDelay;
    m_seed = start->seed;
    m_scene = start->scene;
    BeginFight(FightStart{start->seed, start->scene, {start->fighter1, start->fighter2},
                          m_phase == MatchPhase::Running ? m_round + 1 : 0, start->rules,
                          {start->level1, start->level2}, start->game});
    return;
  }
  if (const auto* rematch = std::get_if<Rematch>(&message)) {
    if (m_phase != MatchPhase::Running || m_remoteRematch || rematch->round != static_cast<std::uint8_t>(m_round)) {
      return unexpected();
    }
    m_lastHeard = nowMs;
    m_remoteRematch = true;
    if (m_config.host && m_localRematch) StartRound();
    return;
  }
  if (const auto* bye = std::get_if<Bye>(&message)) {
    if (bye->reason == ByeReason::Desync && m_phase != MatchPhase::Running) {
      // No fight, so no state to differ: a side saying so is broken.
      End(EndReason::ProtocolError, false);
    } else if (bye->reason == ByeReason::Desync) {
      m_desyncTick = bye->tick;
      End(EndReason::Desync, false);
    } else if (bye->reason == ByeReason::TooSlow && m_config.spectator) {
      End(EndReason::DroppedSlow, false);
    } else {
      End(EndReason::OtherLeft, false);
    }
    return;
  }
  unexpected();
}

void NetMatch::SetLocalPick(int fighter) {
  if (m_localPick || fighter < 0 || fighter >= kFighterCount) return;
  if (m_phase != MatchPhase::Picking && m_phase != MatchPhase::Connecting) return;
  m_localPick = fighter;
  if (m_phase == MatchPhase::Picking) {
    Send(Pick{static_cast<std::uint8_t>(fighter)});
    m_transport->Flush();
  }
  MaybeStart();
}

// The start message of a fight, with this side's input delay.
Start NetMatch::StartMessage(const FightStart& f) const {
  return Start{static_cast<std::uint8_t>(f.fighters[0]), static_cast<std::uint8_t>(f.fighters[1]),
               f.seed,
               static_cast<std::uint8_t>(f.scene),
               static_cast<std::uint8_t>(m_delay),
               static_cast<std::uint8_t>(f.round),
               static_cast<std::uint8_t>(f.rules),
               static_cast<std::uint8_t>(f.level[0]),
               static_cast<std::uint8_t>(f.level[1]),
               static_cast<std::uint8_t>(f.game)};
}

void NetMatch::MaybeStart() {
  if (!m_config.host || m_phase != MatchPhase::Picking || !m_localPick || !m_remotePick) return;
  if (m_config.inputDelay == kAutoInputDelay) {
    // The delay comes from the round trip: wait a moment for it.
    const bool measured = m_link.RoundTripSamples() >= kDelaySamples;
    if (!measured && m_now - m_pickingSince < m_config.measureForMs) return;
    m_delay = AutoInputDelay(m_link.RoundTripMs(), m_config.tickMs);
  }
  const FightStart first{m_seed, m_scene, {*m_localPick, *m_remotePick}, 0,
                         std::clamp(m_config.rules, 0, kRulesCount - 1),
                         {std::clamp(m_config.level[0], 0, kMaxLevel), std::clamp(m_config.level[1], 0, kMaxLevel)},
                         std::clamp(m_config.game, 0, kGameRulesCount - 1)};
  Send(StartMessage(first));
  m_transport->Flush();
  BeginFight(first);
}

void NetMatch::WantRematch() {
  if (m_phase != MatchPhase::Running || m_localRematch || m_config.spectator) return;
  m_localRematch = true;
  Send(Rematch{static_cast<std::uint8_t>(m_round)});
  m_transport->Flush();
  if (m_config.host && m_remoteRematch) StartRound();
}

// Host: both want another fight; the same fighters, a new seed.
void NetMatch::StartRound() {
  if (m_config.nextFight) {
    const auto [seed, scene] = m_config.nextFight();
    m_seed = seed;
    m_scene = std::clamp(scene, 0, kSceneCount - 1);
  } else {
    std::uint64_t z = m_seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    m_seed = z ^ (z >> 27);
  }
  if (m_config.inputDelay == kAutoInputDelay) m_delay = AutoInputDelay(m_link.RoundTripMs(), m_config.tickMs);
  const FightStart next{m_seed, m_scene, m_fight->fighters, m_round + 1, m_fight->rules, m_fight->level,
                        m_fight->game};
  Send(StartMessage(next));
  m_transport->Flush();
  BeginFight(next);
}

void NetMatch::BeginFight(const FightStart& fight) {
  if (m_fight && m_config.host) {
    // Spectators still taking the fight before get the rest of it first.
    m_previousConfirmed = std::move(m_confirmed);
    m_previousFight = m_fight;
  }
  m_confirmed.clear();
  m_fight = fight;
  m_round = fight.round;
  m_localRematch = m_remoteRematch = false;
  m_remoteHas = 0;
  m_remoteTick = 0;
  m_hashesSent = 0;
  m_hashesCompared = 0;
  m_ownHashCount = 0;
  m_theirHashes.clear();
  m_timeSync = TimeSync{};
  m_link.NewFight();
  if (m_onStart) m_onStart(fight);
  m_session = std::make_unique<RollbackSession>(m_game, LocalPlayer(), m_delay);
  m_phase = MatchPhase::Running;
  m_lastHeard = m_now;
  m_waiting = false;
}

void NetMatch::HandleInputs(const Inputs& inputs) {
  m_remoteHas = std::max(m_remoteHas, inputs.received);
  m_remoteTick = inputs.tick;
  m_timeSync.Sample(static_cast<int>(m_session->CurrentTick()) - static_cast<int>(inputs.tick),
                    inputs.advantage);
  for (std::size_t i = 0; i < inputs.bits.size(); ++i) {
    const std::uint32_t tick = inputs.first + static_cast<std::uint32_t>(i);
    if (!m_session->AddRemoteInput(tick, inputs.bits[i])) break;  // a gap: wait for a resend
  }
}

void NetMatch::HandleHashes(const Hashes& hashes) {
  for (std::size_t i = 0; i < hashes.hashes.size() && m_phase == MatchPhase::Running; ++i) {
    CheckHash(hashes.first + static_cast<std::uint32_t>(i), hashes.hashes[i]);
  }
}

void NetMatch::CheckHash(std::uint32_t tick, std::uint64_t theirs) {
  if (tick < m_ownHashCount) {
    // Too old to check any more: it was checked or cannot be.
    if (tick + kHashHistory <= m_ownHashCount) return;
    if (m_ownHashes[tick % kHashHistory] != theirs) {
      m_desyncTick = tick;
      End(EndReason::Desync, true, ByeReason::Desync, tick);
      return;
    }
    m_hashesCompared = std::max(m_hashesCompared, tick + 1);
    return;
  }
  if (m_theirHashes.size() >= kMaxPendingHashes) {
    m_drops.Add(DropReason::OutOfRange);
    return;
  }
  m_theirHashes[tick] = theirs;
}

TickResult NetMatch::Tick(std::int64_t nowMs, InputBits local) {
  m_now = nowMs;
  if (m_phase != MatchPhase::Running || m_config.spectator) return TickResult::NotRunning;
  TickResult result = TickResult::Ran;
  if (!m_session->CanAdvance()) {
    m_session->Hold(false);
    result = TickResult::Waited;
  } else if (m_timeSync.ShouldSlow(m_session->CurrentTick())) {
    m_session->Hold(true);
    result = TickResult::Slowed;
  } else {
    m_session->Advance(local);
  }
  SendInputs();
  SendHashes();
  if (m_phase == MatchPhase::Running) {
    m_link.NoteRolledBack(nowMs, m_session->Stats().resimulated);
    if (m_lastFightPing < 0 || nowMs - m_lastFightPing >= kFightPingEveryMs) {
      m_lastFightPing = nowMs;
      SendPing();
    }
    if (m_config.host) {
      NoteConfirmed();
      FeedSpectators(nowMs, true);
    }
  }
  m_transport->Flush();
  return result;
}

void NetMatch::NoteConfirmed() {
  const std::uint32_t confirmed = m_session->ConfirmedCount();
  for (auto t = static_cast<std::uint32_t>(m_confirmed.size()); t < confirmed; ++t) {
    m_confirmed.push_back({m_session->PlayerInput(1, t), m_session->PlayerInput(2, t)});
  }
}

void NetMatch::SendInputs() {
  const std::uint32_t count = m_session->LocalCount();
  std::uint32_t first = std::min(m_remoteHas, count);
  // Never older than what the session still holds.
  if (count - first > static_cast<std::uint32_t>(RollbackSession::kHistory)) {
    first = count - RollbackSession::kHistory;
  }
  const std::uint32_t n = std::min<std::uint32_t>(count - first, kMaxInputsPerPacket);
  Inputs inputs;
  inputs.round = static_cast<std::uint8_t>(m_round);
  inputs.tick = m_session->CurrentTick();
  const int advantage = static_cast<int>(m_session->CurrentTick()) - static_cast<int>(m_remoteTick);
  inputs.advantage = static_cast<std::int8_t>(std::clamp(advantage, -127, 127));
  inputs.received = m_session->RemoteCount();
  inputs.first = first;
  inputs.bits.reserve(n);
  for (std::uint32_t t = first; t < first + n; ++t) inputs.bits.push_back(m_session->LocalInput(t));
  Send(std::move(inputs));
}

void NetMatch::SendHashes() {
  const std::uint32_t confirmed = m_session->ConfirmedCount();
  while (m_ownHashCount < confirmed && m_phase == MatchPhase::Running) {
    const std::uint32_t tick = m_ownHashCount++;
    const std::uint64_t hash = m_session->HashAfter(tick);
    m_ownHashes[tick % kHashHistory] = hash;
    auto it = m_theirHashes.find(tick);
    if (it != m_theirHashes.end()) {
      const std::uint64_t theirs = it->second;
      m_theirHashes.erase(it);
      CheckHash(tick, theirs);
    }
  }
  while (m_hashesSent < m_ownHashCount && m_phase == MatchPhase::Running) {
    Hashes hashes;
    hashes.round = static_cast<std::uint8_t>(m_round);
    hashes.first = m_hashesSent;
    const std::uint32_t n = std::min<std::uint32_t>(m_ownHashCount - m_hashesSent, kMaxHashesPerPacket);
    for (std::uint32_t t = 0; t < n; ++t) hashes.hashes.push_back(m_ownHashes[(m_hashesSent + t) % kHashHistory]);
    m_hashesSent += n;
    Send(std::move(hashes));
  }
}

void NetMatch::Quit() {
  if (m_phase == MatchPhase::Ended) return;
  End(EndReason::Quit, true);
  m_transport->Close();
}

void NetMatch::End(EndReason reason, bool tellOther, ByeReason bye, std::uint32_t tick) {
  if (m_phase == MatchPhase::Ended) return;
  m_phase = MatchPhase::Ended;
  m_reason = reason;
  m_waiting = false;
  if (m_config.host && m_transport) FarewellSpectators();
  if (tellOther && m_transport && m_connected) {
    Send(Bye{bye, tick});
    m_transport->Flush();
  }
}

}  // namespace net
