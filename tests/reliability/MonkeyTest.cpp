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

#include "i18n/Tr.h"
#include "match/ScreenProbe.h"
#include "training/Training.h"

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
    // The game's own dice too (the first paint seeds them by the clock).
    std::srand(seed);
    game.view.m_random.Seed(seed);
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

  // Mostly the players' keys; now and then one that ends a fight (Esc),
  // pauses it (P) or that the game does not use.
  UINT AnyKey() {
    static constexpr UINT kPlayerKeys[] = {
        'W', 'S', 'A', 'D', 'J', 'K', 'L', 'U', 'I', 'O', VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT,
        VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6};
    static constexpr UINT kOtherKeys[] = {VK_ESCAPE, VK_MENU,   VK_SPACE,  VK_RETURN, 'P',       'Q',
                                          0xFF,      VK_F1 + 2, VK_F1 + 3, VK_F1 + 4, VK_F1 + 5, VK_F1 + 6,
                                          VK_F1 + 7, VK_F1 + 8};  // F3..F9: training
    if (Pick(0, 99) < 3) return kOtherKeys[Pick(0, static_cast<int>(std::size(kOtherKeys)) - 1)];
    return kPlayerKeys[Pick(0, static_cast<int>(std::size(kPlayerKeys)) - 1)];
  }

  // Mostly where the screens have something to click; sometimes anywhere,
  // also off the play area.
  CPoint AnyPoint() {
    static constexpr CPoint kTargets[] = {{400, 125}, {400, 205}, {400, 285}, {400, 365}, {239, 200}, {480, 200}};
    if (Pick(0, 3) != 0) return kTargets[Pick(0, static_cast<int>(std::size(kTargets)) - 1)];
    return CPoint(Pick(-50, 800), Pick(-50, 500));
  }

  void Step() {
    HeadlessWindow& w = game.window;
    CVantrokView& v = game.view;
    // A pause does not last: the player soon resumes.
    if (v.IsPaused() && Pick(0, 19) == 0) v.OnPause();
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
      ASSERT_EQ(start.text, std::string(i18n::Tr(early ? "开始游戏" : "重新开始"))) << "state " << state;
      // The start command now and then: it cuts a fight short.
      switch (Pick(0, 39) == 0 ? 0 : Pick(1, 6)) {
        case 0: v.OnStartGame(); break;
        case 1: v.OnScene1(); break;
        case 2: v.OnScene2(); break;
        case 3: v.OnScene3(); break;
        case 4: v.OnGameHelp(); break;
        case 5: v.OnPause(); break;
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

  // Where a fighter's frame goes and which frame it is, as its state says
  // before the tick: the strip of its action, frame min(index, last) (right
  // after a hit the index may lie past the new strip's end: the last frame
  // is shown then).
  struct Expected {
    CMyBitmap strip;
    int frame = 0;
    CRect rect;
  };
  Expected Expect(const CMyRole& role) const {
    Expected e;
    const int index = role.GetStripIndexForAction();
    if (role.GetStripSet() >= 0 && index >= 0) {
      e.strip = game.view.m_images[static_cast<std::size_t>(role.GetStripSet() * CMyRole::kStripCount + index)];
    }
    const int w = e.strip.GetWidth();
    const int h = e.strip.GetHeight();
    e.frame = std::min(role.GetFrameIndex(), e.strip.GetFrameCount() - 1);
    const int left = role.IsLeft() ? role.GetX() : role.GetX() - w;
    e.rect = CRect(left, role.GetY() - h, left + w, role.GetY());
    return e;
  }

  // The frame shown is the expected frame of the strip, inside the strip's
  // picture: its opaque pixels are on the screen where the window shows them
  // (outside `covered`, drawn over by the other fighter).
  void CheckFrameShown(const Expected& e, const CRect& covered, int fighter) {
    ASSERT_GE(e.frame, 0) << "fighter " << fighter << " has no frame to show";
    const Surface* strip = e.strip.GetBitmap()->GetSafeHandle().get();
    ASSERT_TRUE(strip);
    const int w = e.strip.GetWidth(), h = e.strip.GetHeight();
    ASSERT_LE((e.frame + 1) * h, strip->Height())
        << "fighter " << fighter << " " << e.strip.GetName().str() << " frame " << e.frame
        << " lies outside its strip";
    int opaque = 0, same = 0;
    game.window.WithPicture([&](const Surface& screen) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const CPoint at(e.rect.left + x, e.rect.top + y);
          const std::uint32_t p = strip->At(x, e.frame * h + y);
          if (p == probe::kGreen || !screen.Bounds().PtInRect(at) || covered.PtInRect(at)) continue;
          ++opaque;
          same += screen.At(at.x, at.y) == p;
        }
      }
    });
    ASSERT_EQ(same, opaque) << "fighter " << fighter << " does not show frame " << e.frame << " of "
                            << e.strip.GetName().str();
  }

  void TickAndCheck() {
    CVantrokView& v = game.view;
    const int state = v.m_gameState;
    const bool fight = state == CVantrokView::kStateFight && !v.IsPaused();
    // The input gathered since the last tick reaches the fighters first.
    Fight next = v.m_fight;
    FightInput pending = v.m_pending;
    if (v.InTraining() && v.m_fight.On()) {
      // Training routes the input and adds the dummy's, as its copy shows.
      training::Session session = *v.m_training;
      session.BeforeStep(v.m_fight, &pending);
    }
    next.Apply(pending);
    const Expected before[2] = {Expect(next.Role(1)), Expect(next.Role(2))};
    const int boxes = m_boxes;
    ASSERT_TRUE(game.window.Tick());
    ++m_ticks;
    statesSeen.insert(state);
    if (fight) modesFought.insert(v.m_gameMode);
    // A fight tick (with no game-over box, whose nested ticks draw again)
    // shows each fighter's expected frame: looked at on every 8th tick, and
    // always when a hit left an index past its strip's end.
    if (fight && v.m_gameState == CVantrokView::kStateFight && !v.IsPaused() && m_boxes == boxes &&
        (m_ticks % 8 == 0 || m_checkNextFrame)) {
      CheckFrameShown(before[1], CRect(), 2);
      CheckFrameShown(before[0], before[1].rect, 1);
    }
    m_checkNextFrame = false;
    if (state == CVantrokView::kStateFight || state == CVantrokView::kStateGameOver) {
      for (const CMyRole* role : {&v.m_fight.MutableRole(1), &v.m_fight.MutableRole(2)}) {
        // A hit may leave the index past the new strip's end: that is the
        // next tick to look at.
        if (role->GetFrameIndex() >= Expect(*role).strip.GetFrameCount()) m_checkNextFrame = true;
        ASSERT_LT(role->GetFrameIndex(), 34);  // the longest strip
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
                mode == CVantrokView::kModeDemo || mode == CVantrokView::kModeTraining);
    const StageState& stage = v.m_fight.Stage();
    ASSERT_GE(stage.scene, 0);
    ASSERT_LE(stage.scene, 2);
    ASSERT_GE(stage.frame, 0);
    ASSERT_LT(stage.frame, 8);
    if (state != CVantrokView::kStateFight && state != CVantrokView::kStateGameOver) return;
    for (const CMyRole* role : {&v.m_fight.Role(1), &v.m_fight.Role(2)}) {
      ASSERT_GE(role->GetHp(), 0);
      ASSERT_LE(role->GetHp(), 100);
      // Walks, jumps and knock-backs stop at 100 and 650; only the end of an
      // attack (110 at most) carries a fighter past them, and the next
      // move brings it back.
      ASSERT_GE(role->GetX(), CMyRole::kLeftLimit - 110);
      ASSERT_LE(role->GetX(), CMyRole::kRightLimit + 110);
      ASSERT_EQ(role->GetY(), 335);  // a jump rises only in its art
    }
    ASSERT_NE(v.m_fight.Role(1).IsLeft(), v.m_fight.Role(2).IsLeft());  // one on each side
  }

  std::mt19937 m_random;
  std::set<UINT> m_held;
  long long m_ticks = 0;
  int m_boxes = 0;
  bool m_checkNextFrame = false;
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
                   CVantrokView::kModeDemo, CVantrokView::kModeTraining}) {
    EXPECT_TRUE(monkey.modesFought.count(mode)) << "never fought in mode " << mode;
  }
  EXPECT_GT(monkey.Boxes(), 0) << "no fight ever ended";
}

}  // namespace
