#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"
#include "match/ScreenProbe.h"

namespace {

constexpr CPoint kVelmoraPick(239, 200);
constexpr CPoint kZanthoPick(480, 200);
constexpr CRect kPrompt(100, 305, 560, 350);
constexpr int kMaxFightTicks = 20000;

// A human player's keys.
struct Keys {
  UINT left, right, attacks[6];
};
constexpr Keys kPlayer1{'A', 'D', {'J', 'K', 'L', 'U', 'I', 'O'}};
constexpr Keys kPlayer2{VK_LEFT, VK_RIGHT,
                        {VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6}};

// A simple-minded player: walks up to the opponent, then hammers the attack
// keys at random, one press a tick. (Two players hammering in step can stay
// out of each other's reach for ever.)
class Hammerer {
 public:
  Hammerer(HeadlessWindow& window, const CMyRole& me, const CMyRole& opp, const Keys& keys)
      : m_window(window), m_me(me), m_opp(opp), m_keys(keys) {}

  void Play() {
    const int span = m_me.IsLeft() ? m_opp.GetX() - m_me.GetX() : m_me.GetX() - m_opp.GetX();
    const UINT towards = m_me.IsLeft() ? m_keys.right : m_keys.left;
    if (span > 160) {
      m_window.KeyDown(towards);
      m_walking = towards;
      return;
    }
    if (m_walking) {
      m_window.KeyUp(m_walking);
      m_walking = 0;
    }
    const UINT attack = m_keys.attacks[std::rand() % 6];
    m_window.KeyDown(attack);
    m_window.KeyUp(attack);
  }

 private:
  HeadlessWindow& m_window;
  const CMyRole& m_me;
  const CMyRole& m_opp;
  Keys m_keys;
  UINT m_walking = 0;
};

// Green pixels inside the given mode entry, red ones in the other two.
bool MenuShowsEntry(const HeadlessWindow& window, int highlighted) {
  const CRect entries[] = {CRect(300, 100, 500, 150), CRect(300, 180, 500, 230),
                           CRect(300, 260, 500, 310)};
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t colour = i == highlighted ? probe::kGreen : probe::kRed;
    if (probe::CountColour(window, entries[i], colour) == 0) return false;
  }
  return true;
}

TEST(WholeGame, OneGamePerModeThroughTheViewsOwnHandlers) {
  struct Mode {
    int mode;
    CPoint entry;
    int entryIndex;
    bool human1;
    bool human2;
  };
  const Mode modes[] = {
      {CVantrokView::kModeVsComputer, CPoint(400, 125), 0, true, false},
      {CVantrokView::kModeTwoPlayers, CPoint(400, 205), 1, true, true},
      {CVantrokView::kModeDemo, CPoint(400, 285), 2, false, false},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(testing::Message() << "mode " << m.mode);
    probe::Game game;
    HeadlessWindow& window = game.window;
    CVantrokView& view = game.view;
    game.Start();
    std::srand(1000 + static_cast<unsigned>(m.mode));
    view.m_random.Seed(1000 + static_cast<unsigned>(m.mode));

    // The menus, by mouse.
    window.MouseMove(m.entry);
    window.Tick();
    EXPECT_TRUE(MenuShowsEntry(window, m.entryIndex));
    window.Click(m.entry);
    ASSERT_EQ(view.m_gameState, CVantrokView::kStatePick1);
    EXPECT_EQ(view.m_gameMode, m.mode);
    window.MouseMove(kVelmoraPick);
    window.Tick();
    window.Click(kVelmoraPick);
    ASSERT_EQ(view.m_gameState, CVantrokView::kStatePick2);
    window.MouseMove(kZanthoPick);
    window.Tick();
    window.Click(kZanthoPick);
    ASSERT_EQ(view.m_gameState, CVantrokView::kStateFight);
    const Fight& fight = view.m_fight;
    EXPECT_EQ(fight.Role(1).GetName(), "Velmora");
    EXPECT_EQ(fight.Role(2).GetName(), "Zantho");
    EXPECT_EQ(fight.Mode(), m.mode);

    // The fight: keys for the humans, the computer for the rest.
    Hammerer player1(window, fight.Role(1), fight.Role(2), kPlayer1);
    Hammerer player2(window, fight.Role(2), fight.Role(1), kPlayer2);
    int ticks = 0;
    bool bothActed = false;
    while (view.m_gameState == CVantrokView::kStateFight && ticks < kMaxFightTicks) {
      if (m.human1) player1.Play();
      if (m.human2) player2.Play();
      window.Tick();
      ++ticks;
      bothActed = bothActed || (fight.Role(1).GetHp() < 100 && fight.Role(2).GetHp() < 100);
    }
    ASSERT_EQ(view.m_gameState, CVantrokView::kStateGameOver) << "no end after " << ticks;
    EXPECT_TRUE(fight.Role(1).GetHp() == 0 || fight.Role(2).GetHp() == 0);
    EXPECT_EQ(fight.Phase(), kPhaseOver);
    EXPECT_TRUE(bothActed);  // both sides landed blows, whoever played them
    ASSERT_EQ(window.MessageBoxes().size(), 1u);
    EXPECT_EQ(window.MessageBoxes()[0], "Game Over!!!");

    // The game-over screen until a key.
    window.Ticks(3);
    EXPECT_GT(probe::CountColour(window, kPrompt, probe::kBlack),
              0);  // the stage shows through the prompt
    EXPECT_LT(probe::CountColour(window, kPrompt, probe::kBlack), kPrompt.Width() * kPrompt.Height());
    EXPECT_EQ(view.m_gameState, CVantrokView::kStateGameOver);
    window.KeyDown(VK_SPACE);
    EXPECT_EQ(view.m_gameState, CVantrokView::kStateModeMenu);
    window.KeyUp(VK_SPACE);
    window.MouseMove(CPoint(0, 0));
    window.Tick();
    EXPECT_TRUE(MenuShowsEntry(window, -1));
    EXPECT_EQ(window.MessageBoxes().size(), 1u);
  }
}

// The computer picks each blow for a range of distances; the blows must
// reach across those ranges, or two computer fighters can trade misses for
// ever (a kick that stops short of a guard at the distance it is chosen for,
// answered by the same kick).
TEST(WholeGame, ComputerAgainstComputerFightsEnd) {
  constexpr int kTenMinutes = 10 * 60 * 1000 / 70;
  for (int first : {0, 1}) {
    for (int second : {0, 1}) {
      for (unsigned seed : {7u, 8u}) {
        SCOPED_TRACE(testing::Message() << assets::kFighterNames[first] << " against "
                                        << assets::kFighterNames[second] << ", seed " << seed);
        Fight fight;
        fight.Begin(FightSetup{seed, kModeDemo, first, second});
        int ticks = 0;
        FightOutcome end;
        while (!end && ticks < kTenMinutes) {
          end = fight.Step(FightInput{});
          ++ticks;
        }
        EXPECT_EQ(end.end, FightEnd::Knockout) << "no end after " << ticks;
        EXPECT_TRUE(fight.Role(1).GetHp() == 0 || fight.Role(2).GetHp() == 0);
      }
    }
  }
}

}  // namespace
