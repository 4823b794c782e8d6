// A paint the window system asks for only draws: on every screen it shows
// what the last tick left, and moves no animation, no colour and no fight.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "match/ScreenProbe.h"
#include "net/NetEmulator.h"
#include "view/NetPlay.h"

namespace {

// Everything a paint could move: the picture, the overlays' counters, the
// fight, and the generator the game-over prompt draws its colours from.
struct Snapshot {
  std::vector<std::uint32_t> picture;
  std::vector<int> overlays;
  FightState fight;
  // Memberwise equality, so every field takes part; ExpectPaintsOnlyDraw still compares the fields
  // one by one, so that a failure tells which of them moved.
  bool operator==(const Snapshot&) const = default;
};

// Copies everything by value, so a snapshot taken before some paints is unaffected by them and can
// be compared with a later one.
Snapshot Take(const probe::Game& game) {
  Snapshot s;
  game.window.WithPicture([&](const Surface& p) {
    // Appends one row of pixels at a time, top to bottom, so pixel (x, y) ends up at index y *
    // Width() + x.
    for (int y = 0; y < p.Height(); ++y) s.picture.insert(s.picture.end(), p.Row(y), p.Row(y) + p.Width());
  });
  for (const CMyBackground& b : game.view.m_backgrounds) {
    // Four values for each background, in this order: index 5 of a differing vector is the second
    // background's GetTick().
    s.overlays.insert(s.overlays.end(), {b.GetFrame(), b.GetTick(), b.GetShownFrame(), b.Shown() ? 1 : 0});
  }
  s.fight = game.view.m_fight.Save();
  return s;
}

// `paints` paints after the screen's last tick change nothing a test can see.
void ExpectPaintsOnlyDraw(probe::Game& game, int paints) {
  const Snapshot before = Take(game);
  // Seeding twice with the same value makes `next` the first number after the seed. If a paint
  // takes even one number, the rand() after the loop returns a later one of the sequence instead.
  std::srand(5);
  const int next = std::rand();
  std::srand(5);
  for (int i = 0; i < paints; ++i) game.window.Paint();
  EXPECT_EQ(std::rand(), next) << "a paint drew from the generator";
  const Snapshot after = Take(game);
  EXPECT_EQ(after.overlays, before.overlays);
  EXPECT_TRUE(after.fight == before.fight);
  EXPECT_TRUE(after.picture == before.picture) << "a paint changed the picture";
}

TEST(Paint, OnEveryScreenAPaintOnlyDraws) {
  struct Case {
    const char* screen;
    std::function<void(probe::Game&)> arrange;  // ends with the screen's tick
  };
  const Case cases[] = {
      {"mode menu", [](probe::Game& g) { g.window.Tick(); }},
      {"player 1's pick",
       [](probe::Game& g) {
         g.window.KeyDown(VK_RETURN);  // highlights the first entry
         g.window.KeyDown(VK_RETURN);  // chooses it
         g.window.Ticks(3);
       }},
      {"player 2's pick",
       [](probe::Game& g) {
         g.view.m_gameState = CVantrokView::kStatePick2;
         g.window.Ticks(4);
       }},
      {"fight",
       [](probe::Game& g) {
         g.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
         g.window.Ticks(3);
       }},
      {"paused fight",
       [](probe::Game& g) {
         g.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
         g.window.Ticks(3);
         // No tick follows, because a paused fight is not drawn again by ticks: the key press
         // itself puts up the dimmed picture that the paints must keep.
         g.window.KeyDown('P');
       }},
      {"game over",
       [](probe::Game& g) {
         g.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
         // Esc ends the fight only at the next tick, so the first of the three ticks already draws
         // the game-over screen.
         g.window.KeyDown(VK_ESCAPE);
         g.window.Ticks(3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    probe::Game game;
    game.Start();
    c.arrange(game);
    ExpectPaintsOnlyDraw(game, 5);
  }
}

// The counterpart of the test above, which would also pass if nothing ever moved: ticks must still
// advance what paints leave alone.
TEST(Paint, TicksStillMoveThePickAnimationsOnAndTheGameOverPromptBlinks) {
  probe::Game game;
  game.Start();
  game.view.m_gameState = CVantrokView::kStatePick1;
  game.window.Tick();
  const int frame = game.view.m_backgrounds[1].GetShownFrame();
  game.window.Paint();
  game.window.Tick();
  // Exactly one step for one tick; a paint that advanced the animation as well would make it two.
  EXPECT_EQ(game.view.m_backgrounds[1].GetShownFrame(), frame + 1);

  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  game.window.KeyDown(VK_ESCAPE);
  game.window.Tick();
  const COLORREF colour = game.view.m_promptColour;
  game.window.Paint();
  EXPECT_EQ(game.view.m_promptColour, colour);
  game.window.Tick();
  EXPECT_NE(game.view.m_promptColour, colour);
}

// One end of the emulator, lent to a view that owns its transport.
class Lent : public net::ITransport {
 public:
  explicit Lent(net::ITransport* to) : m_to(to) {}
  void Send(net::Channel c, std::span<const std::uint8_t> d) override { m_to->Send(c, d); }
  bool Poll(net::TransportEvent* e) override { return m_to->Poll(e); }
  void Flush() override { m_to->Flush(); }
  void Close() override { m_to->Close(); }
  void SendTo(net::PeerId p, net::Channel c, std::span<const std::uint8_t> d) override { m_to->SendTo(p, c, d); }
  void Drop(net::PeerId p, bool afterQueued) override { m_to->Drop(p, afterQueued); }
  void Choose(net::PeerId p) override { m_to->Choose(p); }

 private:
  // Borrowed and never deleted here: the view destroys its Lent, while the emulator's end must
  // outlive it.
  net::ITransport* m_to;
};

TEST(Paint, ANetworkMatchsPickScreenOnlyDraws) {
  // Declared before the games so that it is destroyed after them, since their views hold pointers
  // to its ends.
  net::NetEmulator network(3);
  probe::Game host;
  probe::Game join;
  host.Start();
  join.Start();
  NetPlayRequest request;
  request.host = true;
  host.view.StartNetMatch(request, std::make_unique<Lent>(network.End(0)));
  request.host = false;
  join.view.StartNetMatch(request, std::make_unique<Lent>(network.End(1)));
  // Both programs poll every 10 ms and tick every 70 ms until both pick.
  std::int64_t now = 0;
  auto picking = [](probe::Game& g) { return g.view.m_gameState == CVantrokView::kStatePick1 || g.view.m_gameState == CVantrokView::kStatePick2; };
  // Simulated time, so nothing really waits: at most 500 rounds of 10 ms, with a tick every
  // seventh round. The network advances first, so both polls of a round see the same moment.
  while (now < 5000 && !(picking(host) && picking(join))) {
    now += 10;
    network.AdvanceTo(now);
    for (probe::Game* g : {&host, &join}) {
      g->view.GetNetPlay()->Poll(now);
      if (now % 70 == 0) g->view.GetNetPlay()->OnTick(now);
    }
  }
  ASSERT_TRUE(picking(host) && picking(join));
  for (probe::Game* g : {&host, &join}) {
    // The loop can stop between two ticks, say at 100 ms, so this tick makes sure that the pick
    // screen has been drawn before the first snapshot.
    g->view.GetNetPlay()->OnTick(now);
    ExpectPaintsOnlyDraw(*g, 5);
    const int frame = g->view.m_backgrounds[1].GetShownFrame();
    g->view.GetNetPlay()->OnTick(now + 70);
    EXPECT_EQ(g->view.m_backgrounds[1].GetShownFrame(), frame + 1) << "a tick moves the pick screen on";
  }
}

}  // namespace
