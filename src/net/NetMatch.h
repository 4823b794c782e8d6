// One network match from either side: the handshake, both picks, the start,
// then every tick's input exchange, rollback, time sync, state-hash checks
// and the watch for a silent or departed other side; rematches; the round
// trip, losses and rollbacks the link overlay shows; and spectators (the
// host feeds them, NetWatch.cpp; a spectator is a match of its own kind). Driven by the caller's
// clock (milliseconds), so it runs the same in the window and in tests on a
// virtual network; it never blocks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/LinkStats.h"
#include "net/Protocol.h"
#include "net/Rollback.h"
#include "net/Transport.h"

namespace net {

// What both sides fight with; the same on both.
struct FightStart {
  std::uint64_t seed = 0;
  int scene = 0;
  std::array<int, 2> fighters{};  // player 1's, player 2's: 0..1
  int round = 0;                  // the match's fights, from 0
  int rules = 0;                  // the host's match rules: 0 single, 1 best of three
  std::array<int, 2> level{};     // the host's computer levels: 0..4
  int game = 0;                   // the host's rule set: 0 classic, 1 competitive
};

struct MatchConfig {
  bool host = true;              // the host plays player 1
  // A program that only watches the host's match (host false).
  bool spectator = false;
  std::string gameVersion;       // both sides must have the same
  // Ticks; kAutoInputDelay: from the round trip (the host's measure, told at
  // the start). A number is this side's own, whatever the other side uses.
  int inputDelay = RollbackSession::kDefaultInputDelay;
  int tickMs = 70;               // the fight's tick, for the automatic delay
  std::uint64_t seed = 0;        // host only: the fight's random seed
  int scene = 0;                 // host only: 0..2
  int rules = 0;                 // host only: the match rules (0 single, 1 best of three)
  std::array<int, 2> level{};    // host only: each side's computer level (0..4)
  int game = 0;                  // host only: the rule set (0 classic, 1 competitive)
  // Host only: a rematch's seed and scene (by default the seed's next
  // number and the same scene).
  std::function<std::pair<std::uint64_t, int>()> nextFight;
  int waitingAfterMs = 3000;     // silence before Waiting()
  int giveUpAfterMs = 10000;     // silence before the match ends
  int pingEveryMs = 200;         // keep-alive outside the fight
  // Host: a connection that has not said a valid hello this long after it
  // came, or that was welcomed and said nothing more this long after, is
  // dropped.
  int helloWithinMs = 2000;
  // Host: the longest the start waits for round trips to be measured
  // (kDelaySamples of them) when the input delay is automatic.
  int measureForMs = 2000;
  // Host: a spectator silent, or taking nothing new while there is more to
  // send, this long is dropped.
  int spectatorSilentMs = 3000;
};

enum class MatchPhase { Connecting, Picking, Running, Ended };

enum class EndReason {
  None,
  Quit,             // we left
  OtherLeft,        // the other side closed or said goodbye
  Timeout,          // silence past giveUpAfterMs
  VersionMismatch,  // refused at the handshake (either side)
  Desync,           // a confirmed tick's hashes differ
  ConnectFailed,    // the transport could not start
  HostBusy,         // joiner: the host already has its opponent
  ProtocolError,    // the other side said something impossible at that point
  SpectatorsFull,   // spectator: the host has as many watching as it takes
  DroppedSlow,      // spectator: the host dropped it for not keeping up
};

enum class TickResult { NotRunning, Ran, Waited, Slowed };

class NetMatch {
 public:
  // `transport` stays the caller's; or null, and `owned` is the transport. `game` is what
  // the rollback drives once the fight starts; `onStart` sets it up for the
  // fight (on both sides, before tick 0 runs).
  NetMatch(MatchConfig config, ITransport* transport, IRollbackGame* game,
           std::function<void(const FightStart&)> onStart,
           std::unique_ptr<ITransport> owned = nullptr);
  ~NetMatch();

  // A host waits for its opponent until its player gives up: strangers who
  // connect and say nothing, say hello with another version, or say hello
  // and then nothing, are turned away, and the host goes on waiting. Once
  // the opponent is known, other joiners are told the host is busy.
  //
  // Takes what arrived and checks the clock. Call often (at least every tick).
  void Update(std::int64_t nowMs);
  // This side's pick (0..1), once in Picking; the second call is ignored.
  void SetLocalPick(int fighter);
  // One tick of the fight with this side's input now. Call once per tick.
  TickResult Tick(std::int64_t nowMs, InputBits local);
  // We leave: the other side is told at once.
  void Quit();

  // After a fight's end: this side wants another with the same fighters.
  // The host starts it (a new seed) once both sides want it; both sides'
  // onStart runs again.
  void WantRematch();
  bool LocalWantsRematch() const { return m_localRematch; }
  bool RemoteWantsRematch() const { return m_remoteRematch; }
  // The fight under way: 0 for the first, one more for each rematch.
  int Round() const { return m_round; }

  // The link, as the overlay shows it (the round trip, losses and rollbacks
  // as measured by now).
  LinkFigures Figures(std::int64_t nowMs) const;
  const LinkStats& Link() const { return m_link; }
  // This side's input delay in the fight (ticks).
  int InputDelay() const { return m_delay; }

  // Host: the programs watching now, and those dropped or refused so far.
  int Spectators() const { return static_cast<int>(m_spectators.size()); }
  int SpectatorsDropped() const { return m_spectatorsDropped; }

  // Spectator: the confirmed inputs of the fight being watched (ticks
  // 0..WatchAvailable()-1), as they come.
  bool IsSpectator() const { return m_config.spectator; }
  std::uint32_t WatchAvailable() const { return static_cast<std::uint32_t>(m_watchInputs.size()); }
  const std::array<InputBits, 2>& WatchInput(std::uint32_t tick) const { return m_watchInputs[tick]; }
  // The host has gone on to the next fight; it starts (onStart) when the
  // caller has taken every input of this one and calls WatchNextFight.
  bool WatchNextReady() const { return m_watchNext.has_value(); }
  void WatchNextFight();

  MatchPhase Phase() const { return m_phase; }
  int LocalPlayer() const { return m_config.host ? 1 : 2; }
  bool IsHost() const { return m_config.host; }
  std::optional<int> LocalPick() const { return m_localPick; }
  std::optional<int> RemotePick() const { return m_remotePick; }
  const std::optional<FightStart>& Fight() const { return m_fight; }
  // The other side has been silent for waitingAfterMs, during the fight (on
  // inputs: nothing else counts there) or the picks.
  bool Waiting() const { return m_waiting; }
  // Host: connections turned away so far (silent, another version, busy).
  int TurnedAway() const { return m_turnedAway; }
  EndReason Reason() const { return m_reason; }
  // For Desync: the first tick that differed.
  std::uint32_t DesyncTick() const { return m_desyncTick; }
  // For VersionMismatch: the other side's versions, as it said.
  const std::string& OtherVersion() const { return m_otherVersion; }
  std::uint16_t OtherProtocol() const { return m_otherProtocol; }
  const std::string& TransportError() const { return m_transportError; }

  const RollbackSession* Session() const { return m_session.get(); }
  const DropCounts& Drops() const { return m_drops; }
  // Ticks whose hashes both sides have compared.
  std::uint32_t HashesCompared() const { return m_hashesCompared; }
  double Lead() const { return m_timeSync.Lead(); }

 private:
  // A host's connection that is not (yet) its opponent.
  struct Candidate {
    std::int64_t since = 0;                  // when it came, or was welcomed
    bool welcomed = false;                   // said a valid hello
    SequenceFilter filter;
  };
  void CandidateEvent(const TransportEvent& event, std::int64_t nowMs);
  void TurnAway(PeerId peer, std::optional<RefuseReason> why);
  void ForgetOpponent();
  void Handle(const Packet& packet, std::int64_t nowMs);
  void HandleControl(const Message& message, std::int64_t nowMs);
  void HandleInputs(const Inputs& inputs);
  void HandleHashes(const Hashes& hashes);
  void Send(Message message);
  void SendInputs();
  void SendHashes();
  void CheckHash(std::uint32_t tick, std::uint64_t theirs);
  void BeginFight(const FightStart& fight);
  void End(EndReason reason, bool tellOther, ByeReason bye = ByeReason::Quit, std::uint32_t tick = 0);
  void MaybeStart();
  Start StartMessage(const FightStart& fight) const;
  void SendPing();
  void HandlePing(const Ping& ping);
  void NoteConfirmed();
  void StartRound();
  // Spectators, on the host (NetWatch.cpp).
  struct Spectator {
    SequenceFilter filter;
    std::uint32_t seq[2] = {0, 0};
    std::uint32_t pingSeq = 0;
    std::int64_t lastHeard = 0;
    std::int64_t lastProgress = 0;
    std::int64_t lastPing = -1;
    std::int64_t resendAt = 0;
    int round = 0;
    std::uint32_t acked = 0;
    std::uint32_t next = 0;
  };
  void WelcomeSpectator(PeerId peer, Candidate& candidate, std::int64_t nowMs);
  void SpectatorEvent(const TransportEvent& event, std::int64_t nowMs);
  void FeedSpectators(std::int64_t nowMs, bool tick);
  void SendToSpectator(PeerId peer, Spectator& spectator, Message message);
  void FarewellSpectators();
  // Spectators, on the spectator.
  void HandleWatch(const Watch& watch, std::int64_t nowMs);
  void SendWatchAck(std::int64_t nowMs);

  static constexpr int kHashHistory = 1024;
 public:
  // Round trips the host waits for before choosing the input delay.
  static constexpr int kDelaySamples = 3;
  // In the fight, a round trip is measured this often (for the overlay).
  static constexpr int kFightPingEveryMs = 500;
  // Packets to one spectator per tick, and ticks sent ahead of its
  // acknowledgement at most.
  static constexpr int kWatchPacketsPerTick = 2;
  static constexpr std::uint32_t kWatchWindow = 512;
  static constexpr int kWatchResendMs = 300;
  static constexpr std::size_t kWatchAheadPackets = 32;

 private:
  static constexpr std::size_t kMaxPendingHashes = 2048;

  MatchConfig m_config;
  ITransport* m_transport;
  std::unique_ptr<ITransport> m_ownedTransport;
  IRollbackGame* m_game;
  std::function<void(const FightStart&)> m_onStart;
  MatchPhase m_phase = MatchPhase::Connecting;
  EndReason m_reason = EndReason::None;
  bool m_connected = false;
  bool m_helloSent = false;
  bool m_waiting = false;
  std::int64_t m_now = 0;
  std::int64_t m_lastHeard = -1;
  std::int64_t m_lastPing = -1;
  std::uint32_t m_seq[2] = {0, 0};
  std::uint32_t m_pingSeq = 0;
  SequenceFilter m_filter;
  DropCounts m_drops;
  std::uint64_t m_seed = 0;
  int m_scene = 0;
  std::optional<int> m_localPick;
  std::optional<int> m_remotePick;
  std::optional<FightStart> m_fight;
  std::unique_ptr<RollbackSession> m_session;
  TimeSync m_timeSync;
  std::uint32_t m_remoteHas = 0;      // of our inputs, as the other side last said
  std::uint32_t m_remoteTick = 0;     // the other side's tick, as it last said
  std::uint32_t m_hashesSent = 0;     // our confirmed hashes sent: ticks 0..m_hashesSent-1
  std::uint32_t m_hashesCompared = 0;
  std::array<std::uint64_t, kHashHistory> m_ownHashes{};
  std::uint32_t m_ownHashCount = 0;   // ticks 0..m_ownHashCount-1 in m_ownHashes
  std::map<std::uint32_t, std::uint64_t> m_theirHashes;  // not yet confirmed here
  std::uint32_t m_desyncTick = 0;
  std::string m_otherVersion;
  std::uint16_t m_otherProtocol = 0;
  std::string m_transportError;
  std::map<PeerId, Candidate> m_candidates;
  std::optional<PeerId> m_opponent;  // host: the connection chosen
  int m_turnedAway = 0;

  // The round trip, losses, rollbacks; the delay in force.
  LinkStats m_link;
  int m_delay = RollbackSession::kDefaultInputDelay;
  std::int64_t m_pickingSince = -1;
  std::uint32_t m_heardPingTime = 0;      // the other side's last ping clock
  std::int64_t m_heardPingAt = -1;        // when we heard it
  std::int64_t m_lastFightPing = -1;
  // Rematch.
  int m_round = 0;
  bool m_localRematch = false;
  bool m_remoteRematch = false;
  // Host: every confirmed tick's inputs of this fight, and of the one before
  // (for spectators still taking it), for the spectators.
  std::vector<std::array<InputBits, 2>> m_confirmed;
  std::vector<std::array<InputBits, 2>> m_previousConfirmed;
  std::optional<FightStart> m_previousFight;
  std::map<PeerId, Spectator> m_spectators;
  int m_spectatorsDropped = 0;
  // Spectator: the fight watched, its inputs, and the next fight's set-up.
  std::vector<std::array<InputBits, 2>> m_watchInputs;
  std::optional<FightStart> m_watchNext;
  std::map<std::uint32_t, std::vector<std::array<InputBits, 2>>> m_watchAhead;  // past a gap
  std::uint32_t m_watchAckSent = 0;
  std::int64_t m_lastWatchAck = -1;
};

const char* EndReasonName(EndReason reason);

}  // namespace net
