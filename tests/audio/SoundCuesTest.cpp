// Sounds follow the game: the view's cues, heard through a recording output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/RecordingOutput.h"
#include "audio/SoundCatalogue.h"
#include "match/ScreenProbe.h"
#include "settings/Settings.h"

namespace {

using audio::HitSound;
using audio::SwingSound;

// A game with its sound going to a recording, sound on at full volume
// whatever the settings file of the test run says.
class SoundCues : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::Settings& s = settings::AppSettings();
    s.SetBool("audio.mute", false);
    s.SetInt("audio.music_volume", 50);
    s.SetInt("audio.effects_volume", 100);
    game.view.SetSoundOutput(&out);
  }
  void StartFight(const char* left, const char* right) {
    game.StartFight(CVantrokView::kModeTwoPlayers, left, right);
    game.window.Tick();
    out.Clear();
  }
  // Both fighters face each other, their back edges at the given places.
  void Place(int leftX, int rightX) {
    game.Role(1).SetX(leftX);
    game.Role(2).SetX(rightX);
  }
  static void Act(CMyRole& role, const char* action) {
    role.SetAction(role.IsLeft() ? "站立L" : "站立R");
    role.SetAction(action);
  }
  // Effects heard on the next tick.
  std::vector<std::string> Tick() {
    out.Clear();
    game.window.Tick();
    return out.Effects();
  }
  static int Count(const std::vector<std::string>& effects, const std::string& name) {
    int n = 0;
    for (const auto& e : effects) n += e == name;
    return n;
  }

  probe::Game game;
  audio::RecordingOutput out;
};

// Every blow of both fighters from where it lands: its swing sounds once as
// it starts, and each tick that takes health sounds its own hit once, on
// that tick and no other.
TEST_F(SoundCues, EachBlowSwingsOnceAndSoundsItsHitOnTheTickItLands) {
  struct Case {
    const char* attacker;
    const char* victim;
    int attack;
    int gap;
  };
  std::vector<Case> cases;
  for (int a = 1; a <= 6; ++a) cases.push_back({"Velmora", "Zantho", a, 100});
  for (int a : {1, 2, 3, 5}) cases.push_back({"Zantho", "Velmora", a, 100});
  cases.push_back({"Zantho", "Velmora", 4, 120});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attacker) + " attack " + std::to_string(c.attack));
    const int fighter = std::string(c.attacker) == "Velmora" ? 0 : 1;
    StartFight(c.attacker, c.victim);
    Place(300, 300 + c.gap);
    Act(game.Role(1), ("攻击" + std::to_string(c.attack) + "L").c_str());
    int swings = 0, landed = 0;
    for (int t = 0; t < 40; ++t) {
      const int hp = game.view.m_fight.Role(2).GetHp();
      const auto heard = Tick();
      swings += Count(heard, SwingSound(fighter, c.attack));
      const bool took = game.view.m_fight.Role(2).GetHp() < hp;
      landed += took;
      EXPECT_EQ(Count(heard, HitSound(fighter, c.attack)), took ? 1 : 0) << "tick " << t;
      EXPECT_EQ(Count(heard, audio::kGuard), 0);
      if (t == 0) {
        EXPECT_EQ(Count(heard, SwingSound(fighter, c.attack)), 1);
      }
    }
    EXPECT_EQ(swings, 1);
    EXPECT_GT(landed, 0);
  }
}

TEST_F(SoundCues, AGuardedBlowSoundsTheGuardNotTheHit) {
  StartFight("Velmora", "Zantho");
  Place(300, 400);
  Act(game.Role(2), "防御R");
  Act(game.Role(1), "攻击1L");
  int guarded = 0;
  for (int t = 0; t < 40; ++t) {
    const int hp = game.view.m_fight.Role(2).GetHp();
    const auto heard = Tick();
    const bool took = game.view.m_fight.Role(2).GetHp() < hp;
    guarded += took;
    EXPECT_EQ(Count(heard, audio::kGuard), took ? 1 : 0) << "tick " << t;
    EXPECT_EQ(Count(heard, HitSound(0, 1)), 0);
  }
  EXPECT_GT(guarded, 0);
}

// A knock-down and the end of the fight each sound once, however many
// ticks follow (the game-over box runs ticks of its own).
TEST_F(SoundCues, KnockDownAndGameOverSoundOnceEach) {
  StartFight("Velmora", "Zantho");
  Place(300, 400);
  game.Role(2).SetHp(5);  // the blow ends the fight
  Tick();
  std::vector<std::string> all;
  game.window.SetWhileMessageBoxOpen([&] {
    for (int t = 0; t < 5; ++t) {
      for (const auto& e : Tick()) all.push_back(e);
    }
  });
  Act(game.Role(1), "攻击3L");  // knocks down
  for (int t = 0; t < 30; ++t) {
    for (const auto& e : Tick()) all.push_back(e);
  }
  ASSERT_EQ(game.view.m_gameState, CVantrokView::kStateGameOver);
  EXPECT_EQ(Count(all, audio::kKnockDown), 1);
  EXPECT_EQ(Count(all, audio::kGameOver), 1);
  EXPECT_EQ(Count(all, HitSound(0, 3)), 1);

  // Ended with Esc: the game over sounds once too.
  game.NewFight(CVantrokView::kModeTwoPlayers);
  Tick();
  out.Clear();
  game.window.KeyDown(VK_ESCAPE);  // the fight ends with the next tick
  std::vector<std::string> afterEsc = out.Effects();
  for (int t = 0; t < 5; ++t) {
    for (const auto& e : Tick()) afterEsc.push_back(e);
  }
  EXPECT_EQ(Count(afterEsc, audio::kGameOver), 1);
}

TEST_F(SoundCues, AJumpSoundsAsItStartsAndAgainWhenItLands) {
  StartFight("Zantho", "Velmora");
  Act(game.Role(1), "跳跃L");
  std::vector<int> jumpTicks, landTicks;
  for (int t = 0; t < 25; ++t) {
    const auto heard = Tick();
    if (Count(heard, audio::kJump)) jumpTicks.push_back(t);
    if (Count(heard, audio::kLand)) landTicks.push_back(t);
  }
  EXPECT_EQ(jumpTicks, std::vector<int>{0});
  // Zantho's jump has 13 frames: he is down when the 13th has shown.
  EXPECT_EQ(landTicks, std::vector<int>{12});
}

TEST_F(SoundCues, MenusSoundOnHoverClickAndPick) {
  game.Start();
  game.window.Tick();
  out.Clear();
  game.window.MouseMove(CPoint(10, 10));
  EXPECT_TRUE(Tick().empty());
  game.window.MouseMove(CPoint(350, 120));  // onto 单人对战
  EXPECT_EQ(Tick(), std::vector<std::string>{audio::kMenuHover});
  game.window.MouseMove(CPoint(360, 125));  // still on it
  EXPECT_TRUE(Tick().empty());
  out.Clear();
  game.window.KeyDown(VK_DOWN);  // the highlight moved by a key: heard at once
  game.window.KeyUp(VK_DOWN);
  EXPECT_EQ(out.Effects(), std::vector<std::string>{audio::kMenuHover});
  EXPECT_TRUE(Tick().empty());
  game.window.MouseMove(CPoint(350, 120));  // the mouse takes it back
  EXPECT_EQ(Tick(), std::vector<std::string>{audio::kMenuHover});
  out.Clear();
  game.window.Click(CPoint(350, 200));  // 双人对战: heard at once
  EXPECT_EQ(out.Effects(), std::vector<std::string>{audio::kMenuClick});
  out.Clear();
  game.window.Click(CPoint(230, 200));  // Velmora
  EXPECT_EQ(out.Effects(), std::vector<std::string>{audio::kPick});
  out.Clear();
  game.window.Click(CPoint(480, 200));  // Zantho: the fight begins
  EXPECT_EQ(out.Effects(), std::vector<std::string>{audio::kFightStart});
}

TEST_F(SoundCues, MusicFollowsTheScreenAndTheScene) {
  game.Start();
  game.window.Tick();
  EXPECT_EQ(out.Music(), audio::kMenuMusic);
  game.view.m_roleName1 = "Velmora";
  game.view.m_roleName2 = "Zantho";
  game.NewFight(CVantrokView::kModeTwoPlayers);
  game.view.SetScene(0);  // the fight's stage takes it with the tick
  game.window.Tick();
  EXPECT_EQ(out.Music(), audio::kSceneMusic[0]);
  // The Scene menu mid-fight.
  game.view.OnScene3();
  game.window.Tick();
  EXPECT_EQ(out.Music(), audio::kSceneMusic[2]);
  game.view.OnScene2();
  game.window.Tick();
  EXPECT_EQ(out.Music(), audio::kSceneMusic[1]);
  // Game over, a key: back on the mode menu with its music.
  game.window.KeyDown(VK_ESCAPE);
  game.window.Tick();
  EXPECT_EQ(out.Music(), audio::kSceneMusic[1]);
  game.window.KeyDown('A');
  game.window.Tick();
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);
  EXPECT_EQ(out.Music(), audio::kMenuMusic);
  // The same music is never started over.
  int starts = 0;
  for (const auto& e : out.Events()) starts += e.kind == audio::RecordingOutput::Event::Kind::Music;
  EXPECT_EQ(starts, 5);
}

TEST_F(SoundCues, PauseAndResumeSoundOnceEach) {
  StartFight("Velmora", "Zantho");
  EXPECT_EQ(out.MusicVolume(), 50);
  game.window.KeyDown('P');  // heard at once
  EXPECT_EQ(out.Effects(), std::vector<std::string>{audio::kPause});
  EXPECT_EQ(out.MusicVolume(), 12) << "the music steps back while paused";
  game.window.KeyUp('P');
  EXPECT_TRUE(Tick().empty());  // still paused: nothing more
  game.view.OnPause();  // the View menu resumes
  EXPECT_EQ(Tick(), std::vector<std::string>{audio::kResume});
  EXPECT_EQ(out.MusicVolume(), 50);
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(game.view.GetSound().MusicVolume(), 50) << "the setting itself is kept";
}

// Muted (by M or the menu), a blow is silent and the music at volume 0; the
// choice is kept in the settings file. Unmuted, the music comes back.
TEST_F(SoundCues, MuteSilencesEverythingAndIsRemembered) {
  StartFight("Velmora", "Zantho");
  Place(300, 400);
  game.window.KeyDown('M');
  EXPECT_TRUE(game.view.GetSound().Muted());
  EXPECT_EQ(out.MusicVolume(), 0);
  Act(game.Role(1), "攻击1L");
  bool landed = false;
  for (int t = 0; t < 20; ++t) {
    const int hp = game.view.m_fight.Role(2).GetHp();
    EXPECT_TRUE(Tick().empty()) << "tick " << t;
    landed |= game.view.m_fight.Role(2).GetHp() < hp;
  }
  EXPECT_TRUE(landed);
  settings::Settings saved(settings::AppSettings().File());
  ASSERT_TRUE(saved.Load());
  EXPECT_TRUE(saved.GetBool("audio.mute", false));

  // A held M repeats: no toggling back and forth.
  game.window.KeyDown('M', KF_REPEAT);
  EXPECT_TRUE(game.view.GetSound().Muted());
  game.view.OnToggleMute();  // the menu item
  EXPECT_FALSE(game.view.GetSound().Muted());
  EXPECT_EQ(out.MusicVolume(), 50);
  ASSERT_TRUE(saved.Load());
  EXPECT_FALSE(saved.GetBool("audio.mute", true));

  // M bound to a player's action is that action, not mute.
  game.view.m_keyBindings.Bind(1, PlayerAction::Attack1, 'M');
  game.window.KeyDown('M');
  EXPECT_FALSE(game.view.GetSound().Muted());
}

TEST(SoundBoard, VolumesReachTheOutputAndZeroSilences) {
  audio::RecordingOutput out;
  audio::SoundBoard board(&out);
  board.Music(audio::kMenuMusic);
  EXPECT_EQ(out.MusicVolume(), audio::SoundBoard::kDefaultMusicVolume);
  board.SetMusicVolume(250);
  EXPECT_EQ(out.MusicVolume(), 100);
  board.SetEffectsVolume(25);
  board.Effect(audio::kJump);
  ASSERT_EQ(out.Effects().size(), 1u);
  EXPECT_EQ(out.Events().back().volume, 25);
  board.SetEffectsVolume(-5);
  board.Effect(audio::kJump);
  EXPECT_EQ(out.Effects().size(), 1u);
  // A new output takes over the music playing.
  audio::RecordingOutput other;
  board.SetOutput(&other);
  EXPECT_EQ(other.Music(), audio::kMenuMusic);
  EXPECT_TRUE(out.Music().empty());
}

}  // namespace
