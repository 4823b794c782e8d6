// Spectators of a network match. The host sends each one the fight's set-up
// and its confirmed inputs (never guessed ones) on the unreliable channel,
// from what the spectator acknowledged, a few packets a tick; it never waits
// for one, and drops one that goes silent or stops taking anything. A
// spectator runs the fight from those inputs at its own pace.
#include <algorithm>

#include "net/NetMatch.h"

namespace net {

void NetMatch::WelcomeSpectator(PeerId peer, Candidate& candidate, std::int64_t nowMs) {
  Spectator spectator;
  spectator.filter = candidate.filter;
  spectator.lastHeard = nowMs;
  spectator.lastProgress = nowMs;
  spectator.round = m_round;
  m_candidates.erase(peer);
  auto& added = m_spectators[peer] = spectator;
  SendToSpectator(peer, added, Welcome{kProtocolVersion, m_config.gameVersion, m_seed,
                                       static_cast<std::uint8_t>(m_scene)});
  m_transport->Flush();
}

void NetMatch::SendToSpectator(PeerId peer, Spectator& spectator, Message message) {
  const bool reliable = IsReliable(message);
  const bool ping = std::holds_alternative<Ping>(message);
  const Packet packet{ping ? spectator.pingSeq++ : spectator.seq[reliable ? 1 : 0]++, std::move(message)};
  m_transport->SendTo(peer, reliable ? Channel::Reliable : Channel::Unreliable, Encode(packet));
}

// A spectator says only how far it has come.
void NetMatch::SpectatorEvent(const TransportEvent& event, std::int64_t nowMs) {
  Spectator& spectator = m_spectators.at(event.peer);
  const ParseResult parsed = Parse(event.data);
  if (!parsed.packet) {
    m_drops.Add(parsed.reason);
    return;
  }
  if (std::holds_alternative<Bye>(parsed.packet->message)) {
    // It leaves (its connection closing says so too).
    m_transport->Drop(event.peer, false);
    m_spectators.erase(event.peer);
    return;
  }
  const auto* ack = std::get_if<WatchAck>(&parsed.packet->message);
  if (!ack || event.channel != Channel::Unreliable) {
    m_drops.Add(DropReason::Unexpected);
    return;
  }
  if (!spectator.filter.Accept(false, parsed.packet->seq)) {
    m_drops.Add(DropReason::Replayed);
    return;
  }
  spectator.lastHeard = nowMs;
  if (ack->round != static_cast<std::uint8_t>(spectator.round)) return;  // still the fight before
  const std::vector<std::array<InputBits, 2>>& inputs =
      spectator.round == m_round ? m_confirmed : m_previousConfirmed;
  // Never more than was sent.
  const std::uint32_t received = std::min<std::uint32_t>(ack->received, static_cast<std::uint32_t>(inputs.size()));
  if (received > spectator.acked) {
    spectator.acked = received;
    spectator.lastProgress = nowMs;
    spectator.resendAt = nowMs + kWatchResendMs;
  }
}

void NetMatch::FeedSpectators(std::int64_t nowMs, bool tick) {
  std::vector<PeerId> gone;
  for (auto& [peer, spectator] : m_spectators) {
    // Which fight it is taking: the one before, until it has all of it.
    if (spectator.round != m_round) {
      const bool before = m_previousFight && spectator.round == m_previousFight->round &&
                          spectator.acked < m_previousConfirmed.size();
      if (!before) {
        spectator.round = m_round;
        spectator.acked = spectator.next = 0;
        spectator.lastProgress = nowMs;
      }
    }
    const bool current = spectator.round == m_round;
    const std::vector<std::array<InputBits, 2>>& inputs = current ? m_confirmed : m_previousConfirmed;
    const std::optional<FightStart>& fight = current ? m_fight : m_previousFight;
    const auto available = static_cast<std::uint32_t>(inputs.size());
    if (spectator.acked >= available) spectator.lastProgress = nowMs;  // nothing to take
    if (nowMs - spectator.lastHeard >= m_config.spectatorSilentMs ||
        nowMs - spectator.lastProgress >= 2 * m_config.spectatorSilentMs) {
      gone.push_back(peer);
      continue;
    }
    if (!fight || m_phase != MatchPhase::Running) {
      // No fight yet: a keep-alive now and then.
      if (spectator.lastPing < 0 || nowMs - spectator.lastPing >= m_config.pingEveryMs) {
        spectator.lastPing = nowMs;
        SendToSpectator(peer, spectator, Ping{});
      }
      continue;
    }
    if (!tick) continue;
    // Go back to what it acknowledged when that has not moved for a while
    // (something was lost); else go on from what was sent.
    if (nowMs >= spectator.resendAt) {
      spectator.next = spectator.acked;
      spectator.resendAt = nowMs + kWatchResendMs;
    }
    spectator.next = std::max(spectator.next, spectator.acked);
    for (int packets = 0; packets < kWatchPacketsPerTick; ++packets) {
      Watch watch;
      watch.round = static_cast<std::uint8_t>(fight->round);
      watch.seed = fight->seed;
      watch.scene = static_cast<std::uint8_t>(fight->scene);
      watch.fighter1 = static_cast<std::uint8_t>(fight->fighters[0]);
      watch.fighter2 = static_cast<std::uint8_t>(fight->fighters[1]);
      watch.rules = static_cast<std::uint8_t>(fight->rules);
      watch.level1 = static_cast<std::uint8_t>(fight->level[0]);
      watch.level2 = static_cast<std::uint8_t>(fight->level[1]);
      watch.game = static_cast<std::uint8_t>(fight->game);
      watch.first = spectator.next;
      const std::uint32_t end = std::min({available, spectator.next + kMaxWatchInputsPerPacket,
                                          spectator.acked + kWatchWindow});
      for (std::uint32_t t = spectator.next; t < end; ++t) watch.inputs.push_back(inputs[t]);
      // An empty one too, once a tick: the spectator hears the set-up and
      // that the host is there.
      if (watch.inputs.empty() && packets > 0) break;
      spectator.next = std::max(spectator.next, end);
      SendToSpectator(peer, spectator, std::move(watch));
    }
  }
  for (PeerId peer : gone) {
    // It is told why, when it can still hear.
    SendToSpectator(peer, m_spectators.at(peer), Bye{ByeReason::TooSlow, 0});
    m_transport->Flush();
    m_transport->Drop(peer, true);
    m_spectators.erase(peer);
    ++m_spectatorsDropped;
  }
}

void NetMatch::FarewellSpectators() {
  for (auto& [peer, spectator] : m_spectators) {
    SendToSpectator(peer, spectator, Bye{ByeReason::Quit, 0});
  }
  m_transport->Flush();
  for (const auto& [peer, spectator] : m_spectators) m_transport->Drop(peer, true);
  m_spectators.clear();
}

// --- The spectator's side --------------------------------------------------------

void NetMatch::HandleWatch(const Watch& watch, std::int64_t /*nowMs*/) {
  const FightStart fight{watch.seed,  watch.scene, {watch.fighter1, watch.fighter2},
                         watch.round, watch.rules, {watch.level1, watch.level2}, watch.game};
  if (!m_fight) {
    m_round = watch.round;
    m_fight = fight;
    m_watchInputs.clear();
    m_phase = MatchPhase::Running;
    m_waiting = false;
    if (m_onStart) m_onStart(fight);
  } else if (watch.round != static_cast<std::uint8_t>(m_round)) {
    // The next fight (or a later one, when the host went on without us):
    // it starts once the caller has taken all of this one.
    if (!m_watchNext) m_watchNext = fight;
    return;
  }
  // Past a gap: kept (a window's worth at most) until the gap is filled.
  if (watch.first > m_watchInputs.size()) {
    if (watch.first < m_watchInputs.size() + kWatchWindow && m_watchAhead.size() < kWatchAheadPackets) {
      m_watchAhead[watch.first] = watch.inputs;
    }
    return;
  }
  const auto take = [this](std::uint32_t first, const std::vector<std::array<InputBits, 2>>& inputs) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (first + i == m_watchInputs.size()) m_watchInputs.push_back(inputs[i]);
    }
  };
  take(watch.first, watch.inputs);
  while (!m_watchAhead.empty() && m_watchAhead.begin()->first <= m_watchInputs.size()) {
    take(m_watchAhead.begin()->first, m_watchAhead.begin()->second);
    m_watchAhead.erase(m_watchAhead.begin());
  }
}

void NetMatch::WatchNextFight() {
  if (!m_watchNext || m_phase != MatchPhase::Running) return;
  m_fight = *m_watchNext;
  m_round = m_fight->round;
  m_watchNext.reset();
  m_watchInputs.clear();
  m_watchAhead.clear();
  m_watchAckSent = ~0u;  // tell the host at once
  if (m_onStart) m_onStart(*m_fight);
}

void NetMatch::SendWatchAck(std::int64_t nowMs) {
  const std::uint32_t have = WatchAvailable();
  if (have == m_watchAckSent && m_lastWatchAck >= 0 && nowMs - m_lastWatchAck < m_config.pingEveryMs) return;
  m_watchAckSent = have;
  m_lastWatchAck = nowMs;
  Send(WatchAck{static_cast<std::uint8_t>(m_round), have});
  m_transport->Flush();
}

}  // namespace net
