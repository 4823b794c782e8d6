// One network match from either side: the handshake, both picks, the start,
// then every tick's input exchange, rollback, time sync, state-hash checks
// and the watch for a silent or departed other side. Driven by the caller's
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

#include "net/Protocol.h"
#include "net/Rollback.h"
#include "net/Transport.h"

namespace net {

struct MatchConfig {
  bool host = true;              // the host plays player 1
  std::string gameVersion;       // both sides must have the same
  int inputDelay = RollbackSession::kDefaultInputDelay;
  std::uint64_t seed = 0;        // host only: the fight's random seed
  int scene = 0;                 // host only: 0..2
  int rules = 0;                 // host only: the match rules (0 single, 1 best of three)
  std::array<int, 2> level{};    // host only: each side's computer level (0..4)
  int waitingAfterMs = 3000;     // silence before Waiting()
  int giveUpAfterMs = 10000;     // silence before the match ends
  int pingEveryMs = 200;         // keep-alive outside the fight
  // Host: a connection that has not said a valid hello this long after it
  // came, or that was welcomed and said nothing more this long after, is
  // dropped.
  int helloWithinMs = 2000;
};

// What both sides fight with; the same on both.
struct FightStart {
  std::uint64_t seed = 0;
  int scene = 0;
  std::array<int, 2> fighters{};  // player 1's, player 2's: 0..1
  int rules = 0;                  // the host's match rules: 0 single, 1 best of three
  std::array<int, 2> level{};     // the host's computer levels: 0..4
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

  static constexpr int kHashHistory = 1024;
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
};

const char* EndReasonName(EndReason reason);

}  // namespace net
