// A network match in the game window: the waiting screen, each side's pick,
// the fight driven by rollback over the network, and what the player sees
// when something goes wrong. The view hands its timer ticks, keys, pad
// actions and clicks here while a match is on; both key sets and any pad
// drive the one fighter this side plays.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "match/Fight.h"
#include "match/FightState.h"
#include "match/PlayerActions.h"
#include "net/LobbyTransport.h"
#include "net/NetMatch.h"
#include "net/Resolver.h"
#include "platform/Geometry.h"
#include "platform/WinTypes.h"
#include "replay/Replay.h"

class CVantrokView;
namespace portmap {
class PortMapping;
}

struct NetPlayRequest {
  bool host = true;
  std::string address = "127.0.0.1";  // where to join
  std::uint16_t port = 7770;
  // Ticks, or net::kAutoInputDelay: from the round trip.
  int inputDelay = net::kAutoInputDelay;
  // Watch the host's match instead of playing (host false).
  bool spectate = false;
  // Through a lobby instead (rooms): create one (this side hosts), join one
  // by its code, or watch one.
  std::optional<net::LobbyWant> lobbyWant;
  std::string lobby;  // the lobby's host
  std::uint16_t lobbyPort = net::kDefaultLobbyPort;
  std::string roomCode;  // as typed
  // This side's fighter, chosen ahead (--fighter): picked as soon as the
  // pick screen shows.
  std::optional<int> fighter;
  // Looks names up (the joined host, the lobby); null: the system's.
  std::shared_ptr<net::IResolver> resolver;
};

// The real fight as the rollback drives it: a tick turns each player's input
// bits into the presses and releases the fighters take from keys, and steps
// the fight with them. A held
// action asks again every tick after 7 ticks (about the half second after
// which a held key repeats), as a held key does.
class NetFightGame : public net::IRollbackGame {
 public:
  static constexpr int kRepeatAfterTicks = 7;
  static constexpr int kScreenHistory = 128;

  explicit NetFightGame(Fight* fight) : m_fight(fight) {}

  void SaveState(int slot) override;
  void LoadState(int slot) override;
  void Step(net::InputBits player1, net::InputBits player2) override;
  std::uint64_t Hash() override;

  // Forgets held inputs: a new fight.
  void Reset();
  // The presses and releases a tick with inputs `now` after `before` gives
  // (`heldFor` counts each held action's ticks), in the order they reach
  // the fighters: player 1's actions in order, then player 2's.
  static void Actions(const std::array<net::InputBits, 2>& before, const std::array<net::InputBits, 2>& now,
                      std::array<std::array<std::uint8_t, kPlayerActionCount>, 2>* heldFor,
                      const std::function<void(int player, PlayerAction action, bool down)>& apply);
  // What a tick left: the screen, and where and how well the fighters are.
  struct After {
    int screen = 0;
    int x1 = 0, x2 = 0, hp1 = 0, hp2 = 0;
    std::uint64_t fightHash = 0;  // the fight's Hash()
    // Whether the fight ended in this tick, and the view's record of it.
    bool over = false;
    FightEnd overHow = FightEnd::None;
    int overTick = 0;
    std::uint64_t overHash = 0;
  };
  // After tick `tick` (within the last kScreenHistory ticks run).
  const After& AfterTick(std::uint32_t tick) const { return m_after[tick % kScreenHistory]; }

 private:
  struct Held {
    std::uint32_t ticks = 0;  // ticks run
    std::array<net::InputBits, 2> bits{};
    std::array<std::array<std::uint8_t, kPlayerActionCount>, 2> heldFor{};
  };
  struct Slot {
    FightState fight{};
    Held held;
  };

  Fight* m_fight;
  Held m_held;
  FightInput m_input;  // the tick's, reused
  std::array<Slot, kSlots> m_slots{};
  std::array<After, kScreenHistory> m_after{};
};

class NetPlay {
 public:
  // `transport` is the connection to use (ENet, or an emulated one in tests).
  NetPlay(CVantrokView* view, const NetPlayRequest& request, std::string gameVersion,
          std::unique_ptr<net::ITransport> transport);
  ~NetPlay();
  NetPlay(const NetPlay&) = delete;
  NetPlay& operator=(const NetPlay&) = delete;

  // The view's game tick: the network, one fight tick, the picture.
  void OnTick(std::int64_t nowMs);
  // Takes what arrived between ticks.
  void Poll(std::int64_t nowMs);
  // A repaint the window asks for: the picture again, nothing moves.
  void Repaint();

  // Keys of either key set, pads, clicks. True when taken.
  bool KeyDown(UINT vk);
  bool KeyUp(UINT vk);
  void ActionDown(PlayerAction action);
  void ActionUp(PlayerAction action);
  bool Click(CPoint point);
  // This side's fighter (0..1), on the pick screen; true when taken.
  bool Pick(int fighter);

  // The player leaves (Esc, a menu command, closing the window).
  void Quit();
  // The match is over and the view may drop this (never while a box of
  // ours is open).
  bool Finished() const { return m_finished && m_depth == 0; }

  const net::NetMatch& Match() const { return m_match; }
  // The fight's tick of the knock-out, once it is confirmed (0 before).
  std::uint32_t OverTick() const { return m_overTick; }
  // The input this side reads for its next tick (for tests).
  net::InputBits HeldInput() const;
  // The height of the texts drawn over the screens.
  static constexpr int kTextHeight = 28;
  // The link overlay (F3), players only; off at first.
  bool OverlayShown() const { return m_overlay; }
  // A spectator runs this many ticks at most in one timer tick while it
  // catches up, and catches up once this many behind.
  static constexpr int kCatchUpPerTick = 2000;
  static constexpr int kCatchUpBehind = 8;
  static constexpr UINT kOverlayKey = VK_F1 + 2;  // F3
  // Where the overlay is drawn.
  static constexpr int kOverlayLeft = 440, kOverlayTop = 100, kOverlayRight = 740, kOverlayBottom = 210;

  // The host's port on the router (NetPortMap.cpp): kept open while this
  // match lasts, its address shown while the host waits.
  static bool PortMappingWanted();
  void MapPort(std::unique_ptr<portmap::PortMapping> mapping);
  // Hosting directly: asks the router (in the background) when port mapping
  // is wanted; otherwise the waiting screen gives the LAN address and the
  // port to forward, and stderr says why.
  void StartPortMapping();

 private:
  enum class Stage { Connecting, Picking, Fighting, GameOver, Leaving, Done };

  void OnFightStart(const net::FightStart& fight);
  void AfterNetwork(std::int64_t nowMs);
  void FightTick(std::int64_t nowMs);
  void Draw();
  void DrawLines(const std::string& first, const std::string& second, bool overFight);
  // The network screens' pieces: the whole play area black (text drawn on it
  // leaves its background), and one line centred across it.
  void Blank();
  void CentredText(const std::string& text, int height, int weight, int y, COLORREF colour);
  void Finish(const std::string& message, bool toModeMenu);
  // The match's last line on stderr: how it ended, and the link's figures.
  void PrintEnd();
  // A spectator's tick: the inputs the host sent, run without drawing.
  void WatchTick(std::int64_t nowMs);
  // Spectator: inputs it has that its fight has not run yet.
  bool SpectatorBehind() const;
  void NoticeKnockOut();
  // Over the fight: the link overlay; the spectating note; the rematch line.
  void DrawOverlay();
  void DrawNote(const std::string& text, int y, COLORREF colour);
  void Present();
  void GameOverBox();
  std::string EndMessage() const;
  // Through a lobby (NetPlayLobby.cpp): the room's screen while the way to
  // the other side is sought, what a failure tells the player, C copies the code.
  void DrawLobby();
  std::string LobbyMessage() const;
  bool LobbyKey(UINT vk);

  CVantrokView* m_view;
  NetPlayRequest m_request;
  std::string m_gameVersion;
  net::LobbyTransport* m_lobby = nullptr;  // the match's transport, when through a lobby
  net::ResolvingTransport* m_resolving = nullptr;  // a joiner's, looking its host up first
  std::string m_lobbyNote;                 // a line under the code (copied...)
  NetFightGame m_game;
  net::NetMatch m_match;
  Stage m_stage = Stage::Connecting;
  std::set<UINT> m_keysHeld;
  net::InputBits m_padHeld = 0;
  net::InputBits m_pressedSinceTick = 0;
  std::uint32_t m_overTick = 0;  // the fight's tick of the knock-out
  std::size_t m_overScan = 0;    // confirmed ticks looked at for the knock-out
  std::int64_t m_leavingSince = 0;
  std::int64_t m_now = 0;
  int m_depth = 0;  // ticks under way (a box opens inside one)
  bool m_finished = false;
  bool m_overlay = false;
  bool m_endPrinted = false;
  // One line per second of confirmed fight on stderr (VANTROK_NET_TRACE set).
  bool m_trace = false;
  std::uint32_t m_traced = 0;

 public:
  // The match as a recording: how it began, and both players' inputs of
  // every confirmed tick with the fight's hash after it.
  struct Record {
    FightState start{};
    net::FightStart fight;
    std::vector<std::array<net::InputBits, 2>> inputs;
    std::vector<std::uint64_t> hashes;
  };
  const Record& Recorded() const { return m_record; }

  // The recording as a replay of the game's own format, ending at the
  // knock-out if there was one among the confirmed ticks, else unfinished
  // after them.
  std::optional<replay::Replay> AsReplay() const;

 private:
  void RecordConfirmed();
  void PollPortMapping();
  void EndPortMapping();
  void DrawHostWaiting();
  std::unique_ptr<portmap::PortMapping> m_portMapping;
  bool m_portMapTold = false;
  bool m_portMapOff = false;  // turned off: nothing asked
  std::string m_lanAddress;   // this machine's, when turned off
  // Hands the replay to the view's replay sink or its folder, once.
  void KeepReplay();
  Record m_record;
  std::vector<NetFightGame::After> m_recordAfter;  // per recorded tick
  bool m_replayKept = false;
};
