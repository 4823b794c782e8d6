// A monkey at the game: seeded random keys, clicks, mouse moves, menu
// commands, repaints and focus changes across every screen and mode, with the
// game's rules checked after every step. The suite runs a short session;
// `make soak` a long one (VANTROK_MONKEY_TICKS, VANTROK_MONKEY_SEED).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "match/ScreenProbe.h"

namespace {

namespace fs = std::filesystem;

long long EnvNumber(const char* name, long long fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoll(value) : fallback;
}

// Records what an update handler makes of a menu item.
class ItemUI : public CCmdUI {
 public:
  void SetText(const CString& text) override { this->text = text.str(); }
  void SetCheck(int check) override { checked = check; }
  void Enable(BOOL) override {}
  std::string text;
  int checked = -1;
};

class Monkey {
 public:
  explicit Monkey(unsigned seed) : m_random(seed) {
    // The build's generated art, as the game finds it.
    fs::create_directory_symlink(fs::path(VANTROK_BUILD_DIR) / "images", game.dir.Path() / "images");
    game.window.SetWhileMessageBoxOpen([this] {
      // The game-over box is modal: only ticks run, nested in it.
      ++m_boxes;
      const int nested = Pick(0, 4);
      for (int i = 0; i < nested; ++i) TickAndCheck();
    });
    game.Start();
    std::srand(seed);  // the game's own dice too (the first paint seeds them by the clock)
  }

  void Run(long long ticks) {
    while (m_ticks < ticks && !::testing::Test::HasFatalFailure()) Step();
  }

  probe::Game game;
  std::set<int> statesSeen;
  std::set<int> modesFought;

  long long Ticks() const { return m_ticks; }
  int Boxes() const { return m_boxes; }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }

  // Mostly the players' keys; now and then one that ends a fight (Esc) or
  // that the game does not use.
  UINT AnyKey() {
    static constexpr UINT kPlayerKeys[] = {
        'W', 'S', 'A', 'D', 'J', 'K', 'L', 'U', 'I', 'O', VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT,
        VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6};
    static constexpr UINT kOtherKeys[] = {VK_ESCAPE, VK_MENU, VK_SPACE, VK_RETURN, 'Q', 0xFF};
    if (Pick(0, 99) < 3) return kOtherKeys[Pick(0, static_cast<int>(std::size(kOtherKeys)) - 1)];
    return kPlayerKeys[Pick(0, static_cast<int>(std::size(kPlayerKeys)) - 1)];
  }

  // Mostly where the screens have something to click; sometimes anywhere,
  // also off the play area.
  CPoint AnyPoint() {
    static constexpr CPoint kTargets[] = {{400, 125}, {400, 205}, {400, 285}, {239, 200}, {480, 200}};
    if (Pick(0, 3) != 0) return kTargets[Pick(0, 4)];
    return CPoint(Pick(-50, 800), Pick(-50, 500));
  }

  void Step() {
    HeadlessWindow& w = game.window;
    CVantrokView& v = game.view;
    const int roll = Pick(0, 99);
    if (roll < 50) {
      TickAndCheck();
    } else if (roll < 70) {
      // A key goes down; one already held is the shell's repeat of it.
      const UINT vk = AnyKey();
      const bool held = !m_held.insert(vk).second;
      w.KeyDown(vk, held ? KF_REPEAT : 0);
    } else if (roll < 85) {
      const UINT vk = m_held.empty() || Pick(0, 3) == 0 ? AnyKey() : *m_held.begin();
      m_held.erase(vk);
      w.KeyUp(vk);
    } else if (roll < 92) {
      const CPoint p = AnyPoint();
      w.MouseMove(p);
      if (Pick(0, 1) == 0) w.Click(p);
    } else if (roll < 94) {
      // The keyboard goes elsewhere (a menu, a dialog, another window).
      w.LoseFocus(std::vector<UINT>(m_held.begin(), m_held.end()));
      m_held.clear();
    } else if (roll < 95) {
      w.Paint();
    } else {
      ItemUI start;
      v.OnUpdateStartGame(&start);
      const int state = v.m_gameState;
      const bool early = state == CVantrokView::kStateSplash || state == CVantrokView::kStateModeMenu;
      ASSERT_EQ(start.text, early ? "开始游戏" : "重新开始") << "state " << state;
      // The start command now and then: it cuts a fight short.
      switch (Pick(0, 39) == 0 ? 0 : Pick(1, 5)) {
        case 0: v.OnStartGame(); break;
        case 1: v.OnScene1(); break;
        case 2: v.OnScene2(); break;
        case 3: v.OnScene3(); break;
        case 4: v.OnGameHelp(); break;
        default: {
          ItemUI scenes[3];
          v.OnUpdateScene1(&scenes[0]);
          v.OnUpdateScene2(&scenes[1]);
          v.OnUpdateScene3(&scenes[2]);
          ASSERT_EQ(scenes[0].checked + scenes[1].checked + scenes[2].checked, 1);
        }
      }
    }
    CheckRules();
  }

  void TickAndCheck() {
    CVantrokView& v = game.view;
    // The frame each fighter is about to show, to check against its strip.
    struct Before {
      int frameIndex;
    } before[2] = {{v.m_role1.GetFrameIndex()}, {v.m_role2.GetFrameIndex()}};
    const int state = v.m_gameState;
    ASSERT_TRUE(game.window.Tick());
    ++m_ticks;
    statesSeen.insert(state);

    if (state == CVantrokView::kStateFight) modesFought.insert(v.m_gameMode);
    if (state == CVantrokView::kStateFight || state == CVantrokView::kStateGameOver) {
      const CMyRole* roles[2] = {&v.m_role1, &v.m_role2};
      for (int i = 0; i < 2; ++i) {
        // The strip drawn this tick, and the frame of it that was shown: it
        // lies inside the strip's picture.
        const CMyBitmap strip = roles[i]->GetCurStrip();
        const int frames = strip.GetFrameCount();
        ASSERT_GT(frames, 0) << "fighter " << i + 1 << " drew no strip";
        const int shown = std::min(before[i].frameIndex, frames - 1);
        ASSERT_GE(shown, 0);
        const CSize picture = strip.GetBitmap()->GetSize();
        ASSERT_GE(picture.cx, strip.GetWidth());
        ASSERT_LE((shown + 1) * strip.GetHeight(), picture.cy)
            << "fighter " << i + 1 << " " << strip.GetName().str() << " frame " << shown;
        ASSERT_LT(roles[i]->GetFrameIndex(), std::max(frames, 34));  // the longest strip
      }
    }
    CheckRules();
  }

  void CheckRules() {
    const CVantrokView& v = game.view;
    const int state = v.m_gameState;
    ASSERT_GE(state, CVantrokView::kStateSplash);
    ASSERT_LE(state, CVantrokView::kStateGameOver);
    const int mode = v.m_gameMode;
    ASSERT_TRUE(mode == CVantrokView::kModeVsComputer || mode == CVantrokView::kModeTwoPlayers ||
                mode == CVantrokView::kModeDemo);
    const CMyBackground& stage = v.m_backgrounds[0];
    ASSERT_GE(stage.GetScene(), 0);
    ASSERT_LE(stage.GetScene(), 2);
    ASSERT_GE(stage.GetFrame(), 0);
    ASSERT_LT(stage.GetFrame(), 8);
    if (state != CVantrokView::kStateFight && state != CVantrokView::kStateGameOver) return;
    for (const CMyRole* role : {&v.m_role1, &v.m_role2}) {
      ASSERT_GE(role->GetHp(), 0);
      ASSERT_LE(role->GetHp(), 100);
      // Walks, jumps and knock-backs stop at 100 and 650; only the end of an
      // attack (110 at most) carries a fighter past them, and the next
      // move brings it back.
      ASSERT_GE(role->GetX(), CMyRole::kLeftLimit - 110);
      ASSERT_LE(role->GetX(), CMyRole::kRightLimit + 110);
      ASSERT_EQ(role->GetY(), 335);  // a jump rises only in its art
    }
    ASSERT_NE(v.m_role1.IsLeft(), v.m_role2.IsLeft());  // one on each side
  }

  std::mt19937 m_random;
  std::set<UINT> m_held;
  long long m_ticks = 0;
  int m_boxes = 0;
};

TEST(Monkey, RandomInputOnEveryScreenKeepsTheGamesRules) {
  ASSERT_TRUE(fs::exists(fs::path(VANTROK_BUILD_DIR) / "images")) << "the build's art is missing";
  const long long ticks = EnvNumber("VANTROK_MONKEY_TICKS", 30000);
  const unsigned seed = static_cast<unsigned>(EnvNumber("VANTROK_MONKEY_SEED", 20261216));
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  Monkey monkey(seed);
  monkey.Run(ticks);
  std::printf("monkey: %lld ticks, %d game-over boxes, seed %u\n", monkey.Ticks(), monkey.Boxes(),
              seed);
  // It went everywhere: every screen after the splash, and fights of every mode.
  for (int state = CVantrokView::kStateModeMenu; state <= CVantrokView::kStateGameOver; ++state) {
    EXPECT_TRUE(monkey.statesSeen.count(state)) << "never on screen " << state;
  }
  for (int mode : {CVantrokView::kModeVsComputer, CVantrokView::kModeTwoPlayers,
                   CVantrokView::kModeDemo}) {
    EXPECT_TRUE(monkey.modesFought.count(mode)) << "never fought in mode " << mode;
  }
  EXPECT_GT(monkey.Boxes(), 0) << "no fight ever ended";
}

}  // namespace
