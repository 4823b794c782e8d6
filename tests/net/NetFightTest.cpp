// Two whole games, each in its own headless window, in a network match over
// the emulated network: connect, pick on each side, fight the real fight to
// its end with keys, and what each player sees when the other leaves or the
// network goes silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "i18n/Catalogue.h"
#include "i18n/Tr.h"
#include "match/ScreenProbe.h"
#include "platform/Text.h"
#include "net/Hub.h"
#include "net/NetEmulator.h"
#include "replay/Replay.h"
#include "view/NetPlay.h"
#include "view/ReplayDesk.h"

using namespace net;

namespace {

constexpr CPoint kVelmoraPick(239, 200);
constexpr CPoint kZanthoPick(480, 200);
constexpr int kTickMs = 70;

std::string Format(const char* format, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// One end of the emulator, lent to a view that wants to own its transport.
class Lent : public ITransport {
 public:
  explicit Lent(ITransport* to) : m_to(to) {}
  void Send(Channel c, std::span<const std::uint8_t> d) override { m_to->Send(c, d); }
  bool Poll(TransportEvent* e) override { return m_to->Poll(e); }
  void Flush() override { m_to->Flush(); }
  void Close() override { m_to->Close(); }
  void SendTo(PeerId p, Channel c, std::span<const std::uint8_t> d) override { m_to->SendTo(p, c, d); }
  void Drop(PeerId p, bool afterQueued) override { m_to->Drop(p, afterQueued); }
  void Choose(PeerId p) override { m_to->Choose(p); }

 private:
  ITransport* m_to;
};

struct Keys {
  UINT left, right, attacks[6];
};
constexpr Keys kSet1{'A', 'D', {'J', 'K', 'L', 'U', 'I', 'O'}};
constexpr Keys kSet2{VK_LEFT, VK_RIGHT, {VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6}};

// One program: its window and game, the fighter it plays, the keys its
// player uses, and the hash of every tick its match confirmed.
struct Side {
  Side(int player, Keys keys, unsigned seed) : player(player), keys(keys), seed(seed) {}

  CVantrokView& View() { return game.view; }
  NetPlay* Net() { return game.view.GetNetPlay(); }
  const CMyRole& Me() { return player == 1 ? View().m_fight.MutableRole(1) : View().m_fight.MutableRole(2); }
  const CMyRole& Other() { return player == 1 ? View().m_fight.MutableRole(2) : View().m_fight.MutableRole(1); }

  // Walks up to the other fighter, then presses attacks at random.
  void PlayKeys() {
    if (View().m_gameState != CVantrokView::kStateFight) {
      // Off the fight screen the player lets go.
      if (walking) game.window.KeyUp(walking);
      walking = 0;
      return;
    }
    const int span = Me().IsLeft() ? Other().GetX() - Me().GetX() : Me().GetX() - Other().GetX();
    const UINT towards = Me().IsLeft() ? keys.right : keys.left;
    if (span > 160) {
      if (walking != towards) {
        if (walking) game.window.KeyUp(walking);
        game.window.KeyDown(towards);
        walking = towards;
      }
      return;
    }
    if (walking) {
      game.window.KeyUp(walking);
      walking = 0;
    }
    const UINT attack = keys.attacks[rand_r(&seed) % 6];
    game.window.KeyDown(attack);
    game.window.KeyUp(attack);
  }

  void Record() {
    if (!Net() || !Net()->Match().Session()) return;
    const RollbackSession* s = Net()->Match().Session();
    for (auto t = static_cast<std::uint32_t>(hashes.size()); t < s->ConfirmedCount(); ++t) {
      hashes.push_back(s->HashAfter(t));
    }
  }

  std::vector<replay::Replay> replays;  // what the program kept; outlives the game
  probe::Game game;
  int player;
  Keys keys;
  unsigned seed;
  UINT walking = 0;
  std::vector<std::uint64_t> hashes;
  int offsetMs = 0;
  bool play = true;
  bool ticks = true;  // false: a machine too slow to run its ticks (it still polls)
};

// Plays a replay in a game of its own, as `vantrok --replay` does, to its
// end: whether it reached the recorded end with the recorded hash.
bool PlaysBackToItsEnd(const replay::Replay& recorded) {
  // Through the file format, as a player's file would be.
  replay::Replay r;
  std::string error;
  if (!replay::Parse(replay::Format(recorded), &r, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  probe::Game game;
  game.Start();
  game.view.StartPlayback(r);
  for (int i = 0; i < 100000 && game.view.PlaybackStep(false); ++i) {
  }
  return game.view.Replays().outcome == ReplayDesk::Outcome::Matched;
}

class NetFight {
 public:
  // The host on a hub of links (`hub`), so that spectators can come too; or
  // on one link. The host plays under `rules`; the joiner's own choice is the
  // single fight.
  explicit NetFight(LinkConditions link, bool onHub = false, MatchRules rules = MatchRules::Single,
                    GameRules game = GameRules::Classic)
      : net(77, link), host(1, kSet2, 5), join(2, kSet1, 6) {
    host.View().m_matchRules = rules;
    join.View().m_matchRules = MatchRules::Single;
    host.View().m_gameRules = game;
    join.View().m_gameRules = GameRules::Classic;
    host.game.Start();
    join.game.Start();
    for (Side* side : {&host, &join}) Keep(side);
    join.offsetMs = 31;
    host.View().m_random.Seed(1234);
    NetPlayRequest request;
    request.host = true;
    ITransport* hostEnd = net.End(0);
    ITransport* joinEnd = net.End(1);
    if (onHub) {
      hostEnd = &hub;
      joinEnd = hub.Add(77, link).End(1);
    }
    host.View().StartNetMatch(request, std::make_unique<Lent>(hostEnd));
    request.host = false;
    join.View().StartNetMatch(request, std::make_unique<Lent>(joinEnd));
  }
  void Keep(Side* side) {
    side->View().SetReplayRecording(true);
    side->View().SetReplaySink([side](const replay::Replay& r) { side->replays.push_back(r); });
  }
  // A program that watches, on a link of its own to the host's hub.
  Side& AddSpectator(LinkConditions link) {
    spectators.push_back(std::make_unique<Side>(0, kSet1, 9));
    Side& side = *spectators.back();
    side.game.Start();
    side.play = false;
    side.offsetMs = 17;
    Keep(&side);
    NetPlayRequest request;
    request.host = false;
    request.spectate = true;
    side.View().StartNetMatch(request, std::make_unique<Lent>(hub.Add(500 + spectators.size(), link).End(1)));
    return side;
  }

  // One virtual millisecond: the network, each program's poll every 10 ms
  // and tick every 70 ms, and picks and keys as a player would.
  void Step() {
    ++now;
    net.AdvanceTo(now);
    hub.AdvanceTo(now);
    std::vector<Side*> all = {&host, &join};
    for (auto& s : spectators) all.push_back(s.get());
    for (Side* side : all) {
      NetPlay* play = side->Net();
      if (!play) continue;
      if (now % 10 == 0) play->Poll(now);
      if ((now - side->offsetMs) % kTickMs == 0 && side->ticks) {
        const int state = side->View().m_gameState;
        if (side->player && (state == CVantrokView::kStatePick1 || state == CVantrokView::kStatePick2)) {
          side->game.window.Click(side->player == 1 ? kVelmoraPick : kZanthoPick);
        }
        if (side->play) side->PlayKeys();
        play->OnTick(now);
        side->Record();
      }
      if (side->Net() && side->Net()->Finished()) side->View().EndNetMatch();
    }
  }
  template <class F>
  bool RunUntil(F done, std::int64_t limitMs) {
    const std::int64_t end = now + limitMs;
    while (!done()) {
      if (now >= end) return false;
      Step();
    }
    return true;
  }
  bool Fighting() {
    return host.Net() && join.Net() && host.Net()->Match().Phase() == MatchPhase::Running &&
           join.Net()->Match().Phase() == MatchPhase::Running;
  }

  NetEmulator net;
  nettest::Hub hub;
  Side host;
  Side join;
  std::vector<std::unique_ptr<Side>> spectators;
  std::int64_t now = 0;
};

int Winner(const CVantrokView& view) {
  if (view.m_fight.Role(1).GetHp() == 0) return 2;
  if (view.m_fight.Role(2).GetHp() == 0) return 1;
  return 0;
}

}  // namespace

TEST(NetFight, BothProgramsFightTheSameFightToTheSameEnd) {
  LinkConditions link;
  link.delayMs = 50;
  link.jitterMs = 10;
  link.loss = 0.05;
  link.reorder = 0.01;
  NetFight fight(link);
  int winnerAtBox[2] = {0, 0};
  bool padWaitsForTheBox = false;  // a pad's choice leaves no screen under the box
  fight.host.game.window.SetWhileMessageBoxOpen([&] {
    winnerAtBox[0] = Winner(fight.host.View());
    padWaitsForTheBox = fight.host.View().m_gameOverBoxOpen;
  });
  fight.join.game.window.SetWhileMessageBoxOpen([&] { winnerAtBox[1] = Winner(fight.join.View()); });

  // Each side picks on its own pick screen: the host player 1's, the joiner
  // player 2's.
  ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting(); }, 5000));
  EXPECT_EQ(fight.host.View().m_fight.MutableRole(1).GetName(), "Velmora");
  EXPECT_EQ(fight.join.View().m_fight.MutableRole(1).GetName(), "Velmora");
  EXPECT_EQ(fight.host.View().m_fight.MutableRole(2).GetName(), "Zantho");
  EXPECT_EQ(fight.join.View().m_fight.MutableRole(2).GetName(), "Zantho");
  EXPECT_EQ(fight.host.View().m_fight.Stage().scene, fight.join.View().m_fight.Stage().scene);

  // Keys of player 2's set move the host's fighter (player 1), and player
  // 1's set the joiner's (player 2): each side's keys drive its own fighter.
  const int hostStart = fight.host.View().m_fight.MutableRole(1).GetX();
  const int joinStart = fight.join.View().m_fight.MutableRole(2).GetX();
  ASSERT_TRUE(fight.RunUntil([&] { return fight.host.hashes.size() > 20 && fight.join.hashes.size() > 20; }, 5000));
  EXPECT_GT(fight.host.View().m_fight.MutableRole(1).GetX(), hostStart);
  EXPECT_LT(fight.join.View().m_fight.MutableRole(2).GetX(), joinStart);
  EXPECT_GT(fight.join.View().m_fight.MutableRole(1).GetX(), hostStart);  // and the other screen shows it

  auto boxes = [](Side& s) { return s.game.window.MessageBoxes().size(); };
  ASSERT_TRUE(fight.RunUntil([&] { return boxes(fight.host) > 0 && boxes(fight.join) > 0; }, 20000LL * kTickMs))
      << "no end";
  EXPECT_EQ(fight.host.game.window.MessageBoxes()[0], "Game Over!!!");
  EXPECT_EQ(fight.join.game.window.MessageBoxes()[0], "Game Over!!!");
  EXPECT_NE(winnerAtBox[0], 0);
  EXPECT_TRUE(padWaitsForTheBox);
  EXPECT_EQ(winnerAtBox[0], winnerAtBox[1]);
  const std::size_t n = std::min(fight.host.hashes.size(), fight.join.hashes.size());
  ASSERT_GT(n, 50u);
  for (std::size_t t = 0; t < n; ++t) ASSERT_EQ(fight.host.hashes[t], fight.join.hashes[t]) << "tick " << t;
  const RollbackStats& stats = fight.host.Net()->Match().Session()->Stats();
  EXPECT_GT(stats.rollbacks, 0u);
  std::printf("real fight over the emulator: %zu confirmed ticks, rollbacks %llu, deepest %d, waited %llu\n", n,
              static_cast<unsigned long long>(stats.rollbacks), stats.deepestRollback,
              static_cast<unsigned long long>(stats.waited));

  // Each side's recording of the match, its confirmed inputs run again from
  // its start, gives the same fight, tick by tick, to the same end.
  for (Side* side : {&fight.host, &fight.join}) {
    const NetPlay::Record& record = side->Net()->Recorded();
    ASSERT_GE(record.inputs.size(), n);
    probe::Game again;
    again.Start();
    again.view.m_fight.Restore(record.start);
    NetFightGame game(&again.view.m_fight);
    game.Reset();
    for (std::size_t t = 0; t < record.inputs.size(); ++t) {
      game.Step(record.inputs[t][0], record.inputs[t][1]);
      ASSERT_EQ(again.view.m_fight.Hash(), record.hashes[t]) << "tick " << t;
    }
    EXPECT_EQ(Winner(again.view), winnerAtBox[0]);
  }

  // Both programs kept the match as a replay that ends at the knock-out and
  // plays back to it.
  for (Side* side : {&fight.host, &fight.join}) {
    ASSERT_EQ(side->replays.size(), 1u);
    EXPECT_EQ(side->replays[0].endReason, replay::EndReason::Knockout);
    EXPECT_TRUE(PlaysBackToItsEnd(side->replays[0]));
  }
  EXPECT_EQ(fight.host.replays[0], fight.join.replays[0]);
  // Both sides name the knock-out's own tick, however many ticks the link
  // confirmed together with it.
  EXPECT_EQ(static_cast<int>(fight.host.Net()->OverTick()), fight.host.replays[0].endTick);
  EXPECT_EQ(static_cast<int>(fight.join.Net()->OverTick()), fight.join.replays[0].endTick);

  // Esc leaves the host's game-over screen and the match (other keys do
  // not: Enter asks for a rematch); the joiner stays on its game-over
  // screen with no further box.
  fight.host.game.window.KeyDown(' ');
  EXPECT_EQ(fight.host.View().m_gameState, CVantrokView::kStateGameOver);
  fight.host.game.window.KeyDown(VK_ESCAPE);
  EXPECT_EQ(fight.host.View().m_gameState, CVantrokView::kStateModeMenu);
  ASSERT_TRUE(fight.RunUntil([&] { return !fight.host.Net() && !fight.join.Net(); }, 2000));
  EXPECT_EQ(fight.join.View().m_gameState, CVantrokView::kStateGameOver);
  EXPECT_EQ(boxes(fight.host), 1u);
  EXPECT_EQ(boxes(fight.join), 1u);
}

TEST(NetFight, ABestOfThreeUnderTheHostsRulesStaysInStepThroughItsRounds) {
  LinkConditions link;
  link.delayMs = 40;
  link.jitterMs = 10;
  link.loss = 0.03;
  NetFight fight(link, false, MatchRules::BestOfThree);
  ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting(); }, 5000));
  EXPECT_EQ(fight.join.View().m_fight.Rules(), MatchRules::BestOfThree) << "the host's rules hold";
  int lastRound = 0;
  auto boxes = [](Side& s) { return s.game.window.MessageBoxes().size(); };
  ASSERT_TRUE(fight.RunUntil(
      [&] {
        lastRound = std::max(lastRound, fight.join.View().m_fight.Match().round);
        return boxes(fight.host) > 0 && boxes(fight.join) > 0;
      },
      3LL * (kRoundTicks + kRoundBreakTicks + kRoundIntroTicks + 100) * kTickMs))
      << "no end";
  EXPECT_GE(lastRound, 2);
  const int winner = fight.host.View().m_fight.Winner();
  EXPECT_NE(winner, -1);
  EXPECT_EQ(fight.join.View().m_fight.Winner(), winner);
  EXPECT_EQ(fight.join.View().m_fight.Match(), fight.host.View().m_fight.Match());
  const std::size_t n = std::min(fight.host.hashes.size(), fight.join.hashes.size());
  ASSERT_GT(n, static_cast<std::size_t>(kRoundBreakTicks + kRoundIntroTicks));
  for (std::size_t t = 0; t < n; ++t) ASSERT_EQ(fight.host.hashes[t], fight.join.hashes[t]) << "tick " << t;
  // Both kept the match as a best of three that plays back to its end.
  for (Side* side : {&fight.host, &fight.join}) {
    ASSERT_EQ(side->replays.size(), 1u);
    EXPECT_EQ(side->replays[0].start.match.rules, 1);
    EXPECT_TRUE(PlaysBackToItsEnd(side->replays[0]));
  }
  EXPECT_EQ(fight.host.replays[0], fight.join.replays[0]);
}

TEST(NetFight, TheHostsCompetitiveRulesHoldOnBothSidesAndForASpectatorInStep) {
  LinkConditions link;
  link.delayMs = 40;
  link.jitterMs = 10;
  link.loss = 0.03;
  NetFight fight(link, true, MatchRules::Single, GameRules::Competitive);
  ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting() && fight.host.hashes.size() > 50; }, 20000));
  EXPECT_TRUE(fight.join.View().m_fight.Competitive()) << "the host's rule set holds";
  Side& watcher = fight.AddSpectator(LinkConditions{60, 10});
  auto boxes = [](Side& s) { return s.game.window.MessageBoxes().size(); };
  ASSERT_TRUE(fight.RunUntil([&] { return boxes(fight.host) > 0 && boxes(fight.join) > 0; },
                             (kRoundTicks + 200LL) * kTickMs))
      << "the fight's timer ends it at the latest";
  const std::size_t n = std::min(fight.host.hashes.size(), fight.join.hashes.size());
  for (std::size_t t = 0; t < n; ++t) ASSERT_EQ(fight.host.hashes[t], fight.join.hashes[t]) << "tick " << t;
  ASSERT_TRUE(fight.RunUntil([&] { return watcher.replays.size() == 1; }, 20000));
  for (Side* side : {&fight.host, &fight.join, &watcher}) {
    ASSERT_EQ(side->replays.size(), 1u);
    EXPECT_EQ(side->replays[0].start.rules.set, 1);
    EXPECT_TRUE(PlaysBackToItsEnd(side->replays[0]));
  }
  EXPECT_EQ(fight.host.replays[0], fight.join.replays[0]);
  EXPECT_EQ(watcher.replays[0], fight.host.replays[0]);
}

TEST(NetFight, APaintMovesNothingAndEscLeavesTheMatchOnBothSides) {
  NetFight fight(LinkConditions{30, 5});
  ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting() && fight.host.hashes.size() > 30; }, 10000));
  const std::uint64_t before = fight.host.View().m_fight.Hash();
  fight.host.game.window.Paint();
  EXPECT_EQ(fight.host.View().m_fight.Hash(), before);

  fight.join.game.window.KeyDown(VK_ESCAPE);
  EXPECT_EQ(fight.join.View().m_gameState, CVantrokView::kStateModeMenu);
  ASSERT_TRUE(fight.RunUntil([&] { return !fight.host.Net(); }, 500));
  EXPECT_EQ(fight.host.View().m_gameState, CVantrokView::kStateModeMenu);
  ASSERT_EQ(fight.host.game.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(fight.host.game.window.MessageBoxes()[0], "对方已离开，比赛结束。");
  EXPECT_TRUE(fight.join.game.window.MessageBoxes().empty());
}

TEST(NetFight, ThePlayersGameOverShowsWhoWonAndOnlyTheKeysThatActThere) {
  NetFight fight(LinkConditions{30, 5});
  auto boxes = [](Side& s) { return s.game.window.MessageBoxes().size(); };
  ASSERT_TRUE(fight.RunUntil([&] { return boxes(fight.host) == 1 && boxes(fight.join) == 1; }, 20000LL * kTickMs));
  fight.RunUntil([] { return false; }, 300);
  constexpr std::uint32_t kGold = 0xFFDC00;  // who won ("Velmora 胜")
  const CRect belowHeadline(0, 150, CVantrokView::kPlayWidth, CVantrokView::kPlayHeight);
  const CRect keysBand(0, 380, CVantrokView::kPlayWidth, 430);
  for (Side* side : {&fight.host, &fight.join}) {
    ASSERT_EQ(side->View().m_gameState, CVantrokView::kStateGameOver);
    // "Press any key…" blinks in a colour of std::rand's: drawn with a
    // known seed, none of its pixels are there.
    std::srand(99);
    const int r = std::rand() % 256, g = std::rand() % 256, b = std::rand() % 256;
    const auto anyKey = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
    std::srand(99);
    side->Net()->Repaint();
    EXPECT_EQ(probe::CountColour(side->game.window, CRect(100, 300, 650, 350), anyKey), 0) << side->player;
    // Who won shows, and the line of the keys (Enter, Esc) under it.
    const CRect winner = probe::ColourBounds(side->game.window, belowHeadline, kGold);
    EXPECT_GT(probe::CountColour(side->game.window, belowHeadline, kGold), 50) << side->player;
    EXPECT_LE(winner.bottom, keysBand.top) << side->player;
    EXPECT_GT(probe::CountColour(side->game.window, keysBand, probe::kYellow), 20) << side->player;
  }
}

TEST(NetFight, SilenceShowsWaitingThenEndsTheMatchWithAMessage) {
  NetFight fight(LinkConditions{30, 5});
  ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting() && fight.host.hashes.size() > 30; }, 10000));
  fight.host.play = fight.join.play = false;
  const CRect band(0, 380, CVantrokView::kPlayWidth, 430);
  EXPECT_EQ(probe::CountColour(fight.host.game.window, band, probe::kYellow), 0);
  fight.net.Cut();
  ASSERT_TRUE(fight.RunUntil([&] { return false; }, 3200) == false);
  // "等待对方…" in yellow on a dark band over the fight.
  EXPECT_GT(probe::CountColour(fight.host.game.window, band, probe::kYellow), 20);
  EXPECT_TRUE(fight.host.game.window.MessageBoxes().empty());
  ASSERT_TRUE(fight.RunUntil([&] { return !fight.host.Net() && !fight.join.Net(); }, 7000));
  for (Side* side : {&fight.host, &fight.join}) {
    ASSERT_EQ(side->game.window.MessageBoxes().size(), 1u);
    EXPECT_EQ(side->game.window.MessageBoxes()[0], "10 秒没有收到对方的消息，比赛结束。");
    EXPECT_EQ(side->View().m_gameState, CVantrokView::kStateModeMenu);
  }
}

TEST(NetFight, StatesThatDifferStopBothSidesWithTheTickNamed) {
  NetFight fight(LinkConditions{30, 5});
  ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting() && fight.join.hashes.size() > 30; }, 10000));
  // Something only the joiner's fight has: its fighter loses health the
  // other side never sees.
  ASSERT_TRUE(fight.RunUntil(
      [&] {
        if (fight.join.Net()) fight.join.View().m_fight.MutableRole(2).SetHp(fight.join.View().m_fight.MutableRole(2).GetHp() - 1);
        return !fight.host.Net() && !fight.join.Net();
      },
      5000));
  std::string messages[2];
  int i = 0;
  for (Side* side : {&fight.host, &fight.join}) {
    ASSERT_EQ(side->game.window.MessageBoxes().size(), 1u);
    messages[i++] = side->game.window.MessageBoxes()[0];
    EXPECT_EQ(side->View().m_gameState, CVantrokView::kStateModeMenu);
  }
  EXPECT_EQ(messages[0], messages[1]);
  EXPECT_EQ(messages[0].rfind("双方的比赛状态在第 ", 0), 0u) << messages[0];
  // Each side kept its own fight, unfinished, for a look. The host's plays
  // back to its end; the joiner's, whose fight changed by no input, stops
  // where it parts from its recording.
  for (Side* side : {&fight.host, &fight.join}) {
    ASSERT_EQ(side->replays.size(), 1u);
    EXPECT_EQ(side->replays[0].endReason, replay::EndReason::Unfinished);
  }
  EXPECT_TRUE(PlaysBackToItsEnd(fight.host.replays[0]));
  EXPECT_FALSE(PlaysBackToItsEnd(fight.join.replays[0]));
}

TEST(NetFight, TheTextsOverTheScreensAreTranslatedAndFitThePicture) {
  std::string message;
  ASSERT_TRUE(i18n::UseLanguage(i18n::Language::English,
                                {"/nonexistent", std::string(VANTROK_BUILD_DIR) + "/locale"}, &message))
      << message;
  FontSpec font;
  font.height = NetPlay::kTextHeight;
  font.weight = FW_MEDIUM;
  font.face = "Arial";
  const std::string drawn[] = {
      Format(i18n::Tr("等待对方加入（端口 %u）…"), 65535u),
      Format(i18n::Tr("正在连接 %s:%u…"), "192.168.100.200", 65535u),
      i18n::Tr("按 Esc 取消"),
      i18n::Tr("等待对方选择角色…"),
      i18n::Tr("等待对方…"),
      i18n::Tr("按 Enter 再来一局，按 Esc 离开"),
      i18n::Tr("对方想再来一局：按 Enter 接受，按 Esc 离开"),
      i18n::Tr("已请求再来一局，等待对方…"),
      i18n::Tr("等待比赛开始…"),
  };
  for (const std::string& text : drawn) {
    EXPECT_EQ(text.find("\xE7\xAD\x89"), std::string::npos) << "untranslated: " << text;  // 等
    EXPECT_LE(MeasureText(text, font).cx, CVantrokView::kPlayWidth - 20) << text;
  }
  EXPECT_STREQ(i18n::Tr("等待对方…"), "Waiting for the other player…");
  i18n::SetCatalogue(nullptr);
}

TEST(NetFight, RematchOnBothSidesAndASpectatorWhoJoinedMidFightKeepsTheSameReplays) {
  LinkConditions link;
  link.delayMs = 40;
  link.jitterMs = 8;
  link.loss = 0.03;
  NetFight fight(link, true);
  auto boxes = [](Side& s) { return s.game.window.MessageBoxes().size(); };
  ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting() && fight.host.hashes.size() > 100; }, 20000));
  Side& watcher = fight.AddSpectator(LinkConditions{60, 10});
  ASSERT_TRUE(fight.RunUntil([&] { return boxes(fight.host) == 1 && boxes(fight.join) == 1; }, 20000LL * kTickMs));
  const FightStart first = *fight.host.Net()->Match().Fight();
  // The host asks for another fight; the joiner's screen says so.
  const CRect band(0, 380, CVantrokView::kPlayWidth, 430);
  fight.host.game.window.KeyDown(VK_RETURN);
  ASSERT_TRUE(fight.RunUntil([&] { return fight.join.Net()->Match().RemoteWantsRematch(); }, 2000));
  fight.RunUntil([] { return false; }, 100);
  EXPECT_GT(probe::CountColour(fight.join.game.window, band, probe::kYellow), 20);
  EXPECT_EQ(fight.host.View().m_gameState, CVantrokView::kStateGameOver);
  // The joiner's pad choice (A or Start) accepts: both fight again.
  fight.join.View().HandleMenuInput(input::MenuInput::Choose);
  ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting() && fight.host.Net()->Match().Round() == 1 &&
                                          fight.join.Net()->Match().Round() == 1 &&
                                          fight.join.View().m_gameState == CVantrokView::kStateFight; },
                             3000));
  const FightStart second = *fight.host.Net()->Match().Fight();
  EXPECT_EQ(second.fighters, first.fighters);
  EXPECT_NE(second.seed, first.seed);
  EXPECT_EQ(fight.join.Net()->Match().Fight()->seed, second.seed);
  EXPECT_EQ(fight.host.View().m_fight.MutableRole(1).GetName(), "Velmora");
  EXPECT_EQ(fight.join.View().m_fight.MutableRole(2).GetName(), "Zantho");
  const bool ended = fight.RunUntil([&] { return boxes(fight.host) == 2 && boxes(fight.join) == 2; }, 20000LL * kTickMs);
  if (!ended) {
    for (Side* side : {&fight.host, &fight.join}) {
      std::printf("boxes %zu state %d phase %d round %d hp %d %d confirmed %u tick %u waited %llu\n", boxes(*side),
                  int(side->View().m_gameState), int(side->Net()->Match().Phase()), side->Net()->Match().Round(),
                  side->View().m_fight.Role(1).GetHp(), side->View().m_fight.Role(2).GetHp(),
                  side->Net()->Match().Session()->ConfirmedCount(), side->Net()->Match().Session()->CurrentTick(),
                  (unsigned long long)side->Net()->Match().Session()->Stats().waited);
    }
  }
  ASSERT_TRUE(ended);
  // Each fight is its own replay, the same on both sides, and the
  // spectator's, run from the inputs the host sent, is the same again.
  ASSERT_TRUE(fight.RunUntil([&] { return watcher.replays.size() == 2; }, 20000));
  for (Side* side : {&fight.host, &fight.join, &watcher}) {
    ASSERT_EQ(side->replays.size(), 2u);
    for (const replay::Replay& r : side->replays) EXPECT_EQ(r.endReason, replay::EndReason::Knockout);
  }
  EXPECT_NE(fight.host.replays[0].seed, fight.host.replays[1].seed);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(fight.host.replays[i], fight.join.replays[i]) << "fight " << i;
    EXPECT_EQ(watcher.replays[i], fight.host.replays[i]) << "fight " << i;
  }
  EXPECT_TRUE(PlaysBackToItsEnd(watcher.replays[1]));
  EXPECT_TRUE(watcher.game.window.MessageBoxes().empty());  // a spectator's screen has no box
  // Esc leaves; the spectator is told the match is over.
  fight.host.game.window.KeyDown(VK_ESCAPE);
  ASSERT_TRUE(fight.RunUntil([&] { return !fight.host.Net() && !fight.join.Net() && !watcher.Net(); }, 3000));
  ASSERT_EQ(watcher.game.window.MessageBoxes().size(), 0u);  // it had seen the end: the game-over screen stays
}

TEST(NetFight, F3ShowsTheLinkAndAWarningSignWhenItIsBad) {
  struct Case {
    const char* what;
    LinkConditions link;
    bool bad;
  };
  LinkConditions lossy{20, 2};
  lossy.loss = 0.2;
  for (const Case& c : {Case{"clean", LinkConditions{20, 2}, false}, Case{"lossy", lossy, true}}) {
    SCOPED_TRACE(c.what);
    NetFight fight(c.link);
    ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting() && fight.host.hashes.size() > 120; }, 30000));
    const CRect overlay(NetPlay::kOverlayLeft, NetPlay::kOverlayTop, NetPlay::kOverlayRight, NetPlay::kOverlayBottom);
    const CRect sign(NetPlay::kOverlayRight - 60, NetPlay::kOverlayTop, NetPlay::kOverlayRight, NetPlay::kOverlayTop + 50);
    constexpr std::uint32_t kOverlayBack = 0x101020;
    EXPECT_FALSE(fight.host.Net()->OverlayShown());  // off at first
    EXPECT_LT(probe::CountColour(fight.host.game.window, overlay, kOverlayBack), 100);
    fight.host.game.window.KeyDown(VK_F1 + 2);
    fight.RunUntil([] { return false; }, 200);
    EXPECT_TRUE(fight.host.Net()->OverlayShown());
    EXPECT_GT(probe::CountColour(fight.host.game.window, overlay, kOverlayBack), 5000);
    EXPECT_EQ(probe::CountColour(fight.host.game.window, sign, 0xFFC800) > 50, c.bad);
    const LinkFigures f = fight.host.Net()->Match().Figures(fight.now);
    EXPECT_EQ(IsBadLink(f), c.bad);
    EXPECT_NEAR(f.roundTripMs, 45, 12);  // and up to a poll's 10 ms
    // The joiner's overlay stays off; F3 again hides the host's.
    EXPECT_FALSE(fight.join.Net()->OverlayShown());
    fight.host.game.window.KeyDown(VK_F1 + 2);
    fight.RunUntil([] { return false; }, 200);
    EXPECT_LT(probe::CountColour(fight.host.game.window, overlay, kOverlayBack), 100);
  }
}

TEST(NetFight, ASpectatorBeforeTheFightWaitsOnItsOwnScreenAndANinthIsToldTheMatchIsFull) {
  NetFight fight(LinkConditions{20, 2}, true);
  Side& early = fight.AddSpectator(LinkConditions{10, 0});
  ASSERT_TRUE(fight.RunUntil([&] { return early.Net()->Match().Phase() == MatchPhase::Picking; }, 2000));
  fight.RunUntil([] { return false; }, 100);
  // "等待比赛开始…" on black, no pick screen.
  EXPECT_EQ(early.View().m_gameState, CVantrokView::kStateModeMenu);
  EXPECT_GT(probe::CountColour(early.game.window, CRect(0, 170, CVantrokView::kPlayWidth, 215), probe::kYellow), 20);
  for (int i = 1; i < kMaxSpectators; ++i) fight.AddSpectator(LinkConditions{10, 0});
  Side& tooMany = fight.AddSpectator(LinkConditions{10, 0});
  ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting() && !tooMany.Net(); }, 5000));
  ASSERT_EQ(tooMany.game.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(tooMany.game.window.MessageBoxes()[0], Format("这场比赛已有 %d 人观战，无法再加入。", kMaxSpectators));
  ASSERT_TRUE(fight.RunUntil([&] { return early.View().m_gameState == CVantrokView::kStateFight; }, 3000));
  EXPECT_EQ(fight.host.Net()->Match().Spectators(), kMaxSpectators);
}

TEST(NetFight, ASpectatorStillCatchingUpWhenTheMatchEndsRunsWhatItHasToTheKnockOut) {
  NetFight fight(LinkConditions{30, 5}, true);
  auto boxes = [](Side& s) { return s.game.window.MessageBoxes().size(); };
  ASSERT_TRUE(fight.RunUntil([&] { return boxes(fight.host) == 1 && boxes(fight.join) == 1; }, 20000LL * kTickMs));
  // A spectator comes after the knock-out on a machine whose ticks lag: it
  // takes in the whole fight but has run none of it when the players leave.
  Side& watcher = fight.AddSpectator(LinkConditions{20, 2});
  watcher.ticks = false;
  const std::uint32_t over = fight.host.Net()->OverTick();
  ASSERT_TRUE(fight.RunUntil([&] { return watcher.Net()->Match().WatchAvailable() > over; }, 10000));
  fight.host.game.window.KeyDown(VK_ESCAPE);
  ASSERT_TRUE(fight.RunUntil([&] { return !watcher.Net() || watcher.Net()->Match().Phase() == MatchPhase::Ended; },
                             2000));
  fight.RunUntil([] { return false; }, 200);
  watcher.ticks = true;
  ASSERT_TRUE(fight.RunUntil([&] { return !watcher.Net(); }, 3000));
  // It ran the fight to its knock-out: the game-over screen, no box, and
  // the same replay as the players'.
  EXPECT_TRUE(watcher.game.window.MessageBoxes().empty());
  EXPECT_EQ(watcher.View().m_gameState, CVantrokView::kStateGameOver);
  ASSERT_EQ(watcher.replays.size(), 1u);
  ASSERT_EQ(fight.host.replays.size(), 1u);
  EXPECT_EQ(watcher.replays[0].endReason, replay::EndReason::Knockout);
  EXPECT_EQ(watcher.replays[0], fight.host.replays[0]);
}

TEST(NetFight, ASpectatorDroppedForNotKeepingUpIsToldWhy) {
  NetFight fight(LinkConditions{30, 5}, true);
  ASSERT_TRUE(fight.RunUntil([&] { return fight.Fighting() && fight.host.hashes.size() > 30; }, 10000));
  Side& watcher = fight.AddSpectator(LinkConditions{20, 2});
  ASSERT_TRUE(fight.RunUntil([&] { return watcher.Net()->Match().WatchAvailable() > 30; }, 5000));
  // From now on the host hears nothing of how far it has come.
  LinkConditions deaf{20, 2};
  deaf.loss = 1.0;
  fight.hub.Link(2).SetConditions(1, deaf);
  ASSERT_TRUE(fight.RunUntil([&] { return !watcher.Net(); }, 10000));
  EXPECT_EQ(fight.host.Net()->Match().SpectatorsDropped(), 1);
  ASSERT_EQ(watcher.game.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(watcher.game.window.MessageBoxes()[0], "你的连接跟不上比赛，主机已停止向你发送，观战结束。");
  EXPECT_EQ(watcher.View().m_gameState, CVantrokView::kStateModeMenu);
  EXPECT_TRUE(fight.Fighting());  // the players go on
}
