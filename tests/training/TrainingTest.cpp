// The training session: takes played back tick for tick, positions reset to
// exactly where the fight began, the dummy's behaviours, the input display,
// combos and the health refill.
#include <gtest/gtest.h>

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"
#include "training/Training.h"

namespace {

using training::DummyMode;
using training::Session;

// Starts each fight from the same seed and scene, so two runs given the same fighters and inputs
// can be compared state by state. The session starts after Begin, so the start that ResetPositions
// returns to is the begun fight.
struct Rig {
  Fight fight;
  Session session;

  explicit Rig(int fighter1 = 0, int fighter2 = 1) {
    FightSetup setup;
    setup.seed = 7;
    setup.mode = kModeTwoPlayers;
    setup.fighter1 = fighter1;
    setup.fighter2 = fighter2;
    setup.scene = 1;
    fight.Begin(setup);
    session.Start(fight);
  }
  // One tick with the keys' input; returns what reached the fight.
  FightInput Tick(FightInput keys = {}) {
    // The session may rewrite the keys in place, giving them to the dummy or adding a take's
    // events. It therefore has to run before Step, and the rewritten copy is what Tick returns.
    session.BeforeStep(fight, &keys);
    fight.Step(keys);
    // AfterStep only reports that a refill is due. The caller has to carry it out, or the health
    // stays down.
    if (session.AfterStep(fight)) session.Refill(&fight);
    return keys;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  // Steps through the modes until the wanted one comes up, and does nothing if it is already set.
  // A mode outside the cycle would keep this looping forever.
  void SetDummy(DummyMode mode) {
    while (session.Dummy() != mode) session.CycleDummy();
  }
};

// Player 2's events of an input.
std::vector<FightEvent> Of(int player, const FightInput& in) {
  std::vector<FightEvent> out;
  for (const FightEvent& e : in.events) {
    if (e.player == player) out.push_back(e);
  }
  return out;
}

// A scripted player: walks, jumps, attacks and guards, by tick.
FightInput Script(int player, int tick) {
  FightInput in;
  // Every press is released within the same 40-tick cycle: left is held from tick 0 to 6, jump
  // from 20 to 22, right from 20 to 27 and guard from 27 to 33. Each cycle thus begins with
  // nothing held, and the script can be cut there or repeated.
  switch (tick % 40) {
    case 0: in.Press(player, PlayerAction::MoveLeft); break;
    case 6: in.Release(player, PlayerAction::MoveLeft); break;
    case 8: in.Press(player, PlayerAction::Attack3); break;
    case 9: in.Release(player, PlayerAction::Attack3); break;
    case 20: in.Press(player, PlayerAction::Jump); in.Press(player, PlayerAction::MoveRight); break;
    case 22: in.Release(player, PlayerAction::Jump); break;
    case 27: in.Release(player, PlayerAction::MoveRight); in.Press(player, PlayerAction::Guard); break;
    case 33: in.Release(player, PlayerAction::Guard); break;
    default: break;
  }
  return in;
}

TEST(TrainingTake, PlaysBackTheRecordedInputsTickForTickInALoop) {
  for (int source : {2, 1}) {
    SCOPED_TRACE(source);
    Rig rig;
    // A new session records player 2's keys, so one switch selects player 1. The script then
    // presses player 1's keys, but they must still reach the fight as player 2's events.
    if (source == 1) rig.session.SwitchRecordingPlayer();
    ASSERT_EQ(source, rig.session.RecordingPlayer());
    const FightState start = rig.fight.Save();
    rig.session.ToggleRecording();
    std::vector<std::vector<FightEvent>> sent;
    std::vector<std::uint64_t> hashes;
    // Ninety ticks are two script cycles and ten ticks more. Tick 89 is step 9 of the cycle, which
    // releases Attack3, so the take ends with nothing held and a second pass needs no extra
    // releases at its start.
    constexpr int kTicks = 90;
    for (int t = 0; t < kTicks; ++t) {
      const FightInput reached = rig.Tick(Script(source, t));
      // The keys drive the dummy alone.
      sent.push_back(Of(2, reached));
      EXPECT_TRUE(Of(1, reached).empty());
      hashes.push_back(rig.fight.Hash());
    }
    rig.session.ToggleRecording();
    ASSERT_EQ(static_cast<size_t>(kTicks), rig.session.Take().size());
    // Back to the start, the take played: the same inputs and the same fight,
    // tick for tick, in every pass.
    rig.session.ResetPositions(&rig.fight);
    EXPECT_EQ(start, rig.fight.Save());
    rig.session.TogglePlayback();
    ASSERT_EQ(DummyMode::Playback, rig.session.Dummy());
    for (int pass = 0; pass < 2; ++pass) {
      // Playback stays on between the passes. The fight is put back because the recorded hashes
      // belong to a fight that began at the start.
      if (pass == 1) rig.session.ResetPositions(&rig.fight);
      for (int t = 0; t < kTicks; ++t) {
        const FightInput reached = rig.Tick();
        // Asserts stop at the first tick that differs. Once the fights part, later mismatches
        // would say nothing new.
        ASSERT_EQ(sent[static_cast<size_t>(t)], Of(2, reached)) << "pass " << pass << " tick " << t;
        ASSERT_EQ(hashes[static_cast<size_t>(t)], rig.fight.Hash()) << "pass " << pass << " tick " << t;
      }
    }
  }
}

TEST(TrainingTake, StopsAtTenSecondsAndLetsGoOfWhatWasHeldBeforeEachPass) {
  Rig rig;
  rig.session.ToggleRecording();
  FightInput walk;
  walk.Press(2, PlayerAction::MoveLeft);
  rig.Tick(walk);
  // With the first tick this makes 200, more than a take can hold, so the recording has to stop by
  // itself.
  for (int t = 1; t < 200; ++t) rig.Tick();
  EXPECT_FALSE(rig.session.Recording());
  EXPECT_EQ(static_cast<size_t>(training::kTakeTicks), rig.session.Take().size());
  // A take is a whole number of ticks, so its length may fall up to 100 ms short of ten seconds
  // but never go over.
  EXPECT_GE(training::kTakeTicks * training::kTickMs, 9900);
  EXPECT_LE(training::kTakeTicks * training::kTickMs, 10000);
  // The walk held at the take's end stops when the take ends.
  EXPECT_FALSE(rig.fight.Role(2).GetLeftPressed());
  rig.session.TogglePlayback();
  // One whole pass, at whose end left is still down, because the take has a press and no release.
  for (int t = 0; t < training::kTakeTicks; ++t) rig.Tick();
  EXPECT_TRUE(rig.fight.Role(2).GetLeftPressed());
  // The next pass starts from nothing held, then presses again.
  const FightInput loop = rig.Tick();
  // The order counts: the release has to come before the press, or the new pass would begin with
  // the key up.
  const std::vector<FightEvent> expected = {{FightEventKind::Release, 2, static_cast<std::uint8_t>(PlayerAction::MoveLeft)},
                                            {FightEventKind::Press, 2, static_cast<std::uint8_t>(PlayerAction::MoveLeft)}};
  EXPECT_EQ(expected, Of(2, loop));
}

TEST(TrainingReset, PutsEveryFieldWhereBeginPutsItOrWhereItWasSaved) {
  Rig rig(1, 0);
  // The reference is a fight with the rig's seed, mode, scene and fighters that is never stepped.
  // Its setup has to stay the same as the one in Rig, or the comparisons below fail.
  Fight fresh;
  FightSetup setup;
  setup.seed = 7;
  setup.mode = kModeTwoPlayers;
  setup.fighter1 = 1;
  setup.fighter2 = 0;
  setup.scene = 1;
  fresh.Begin(setup);
  rig.SetDummy(DummyMode::Computer);
  for (int t = 0; t < 120; ++t) rig.Tick(Script(1, t));
  // Without a difference here, the equality after the reset would prove nothing.
  ASSERT_NE(fresh.Save(), rig.fight.Save());
  rig.session.ResetPositions(&rig.fight);
  EXPECT_EQ(fresh.Save(), rig.fight.Save());
  EXPECT_EQ(fresh.Hash(), rig.fight.Hash());

  for (int t = 0; t < 50; ++t) rig.Tick(Script(1, t));
  // The first toggle saves the current positions and the second one, further down, forgets them.
  // What ResetPositions returns to depends on which of the two came last.
  rig.session.ToggleSavedPositions(rig.fight);
  const FightState saved = rig.fight.Save();
  for (int t = 50; t < 100; ++t) rig.Tick(Script(1, t));
  rig.session.ResetPositions(&rig.fight);
  EXPECT_EQ(saved, rig.fight.Save());
  // Forgotten, the start again.
  rig.session.ToggleSavedPositions(rig.fight);
  rig.session.ResetPositions(&rig.fight);
  EXPECT_EQ(fresh.Save(), rig.fight.Save());
}

TEST(TrainingDummy, GuardsStandsAndJumpsAsChosen) {
  // Player 1's attack 1, again and again, from close by.
  auto pummel = [](Rig& rig, int ticks) {
    // Counts the ticks in which player 2 lost at least a full blow's damage. Guarded blows cost
    // less and are left out, so zero means that no blow got through the guard.
    int hitHp = 0;
    for (int t = 0; t < ticks; ++t) {
      FightInput in;
      // Even ticks press and odd ticks release, so 60 ticks make 30 separate presses instead of
      // one held key.
      if (t % 2 == 0) in.Press(1, PlayerAction::Attack1);
      if (t % 2 == 1) in.Release(1, PlayerAction::Attack1);
      const int hp = rig.fight.Role(2).GetHp();
      rig.Tick(in);
      if (hp - rig.fight.Role(2).GetHp() >= CMyRole::kHitDamage) ++hitHp;
    }
    return hitHp;
  };
  auto close = [](Rig& rig) {
    rig.Tick();
    // Sets player 2 to the right of player 1 by the sum of both body widths, without walking
    // there, so the blows start at a known distance.
    rig.fight.MutableRole(2).SetX(rig.fight.Role(1).GetX() + rig.fight.Role(1).GetBodyWidth() +
                                  rig.fight.Role(2).GetBodyWidth());
  };
  {
    Rig rig;
    // The refill is on in a new session, so one toggle turns it off and lost health stays lost.
    rig.session.ToggleRefill();
    close(rig);
    // The unguarded case shows that these blows do land at this distance, which gives the zero for
    // GuardAll its meaning.
    EXPECT_GT(pummel(rig, 60), 0);
  }
  {
    Rig rig;
    rig.session.ToggleRefill();
    rig.SetDummy(DummyMode::GuardAll);
    close(rig);
    EXPECT_EQ(0, pummel(rig, 60));
    EXPECT_LT(rig.fight.Role(2).GetHp(), 100);  // guarded blows still cost a point
  }
  {
    Rig rig;
    rig.session.ToggleRefill();
    rig.SetDummy(DummyMode::GuardAfterHit);
    close(rig);
    const int first = pummel(rig, 60);
    // The guard begins only after a hit, so at least one full blow has to land first.
    EXPECT_GT(first, 0);
    EXPECT_EQ(assets::kKindGuard, assets::KindOf(rig.fight.Role(2).GetActionIndex()));
    // Two quiet seconds later it stands again.
    rig.Ticks(training::kRefillTicks + 2);
    EXPECT_EQ(assets::kKindStand, assets::KindOf(rig.fight.Role(2).GetActionIndex()));
  }
  {
    Rig rig;
    rig.SetDummy(DummyMode::Jump);
    int jumping = 0;
    for (int t = 0; t < 60; ++t) {
      rig.Tick();
      if (assets::KindOf(rig.fight.Role(2).GetActionIndex()) == assets::kKindJump) ++jumping;
    }
    // Of 60 ticks at least 51 must show a jump, which leaves no more than nine for the moments
    // between jumps.
    EXPECT_GT(jumping, 50);
  }
  {
    Rig rig;
    rig.SetDummy(DummyMode::Computer);
    bool moved = false;
    for (int t = 0; t < 60; ++t) {
      rig.Tick();
      // Player 2 starts at 600. Once set, the flag stays set even if the dummy walks back there.
      moved = moved || rig.fight.Role(2).GetX() != 600;
    }
    EXPECT_TRUE(moved);
    // The computer's asks show in player 2's input display.
    EXPECT_GT(rig.session.Inputs(2).size(), 1u);
  }
}

TEST(TrainingInputs, KeepTheLastSixteenInputsWithTheTicksEachWasHeld) {
  Rig rig;
  FightInput in;
  in.Press(1, PlayerAction::MoveRight);
  rig.Tick(in);
  // The first press and its four repeats leave the held keys unchanged, so they make one entry of
  // 5 ticks.
  for (int t = 0; t < 4; ++t) {
    FightInput repeat;  // a held key's repeats
    repeat.Press(1, PlayerAction::MoveRight);
    rig.Tick(repeat);
  }
  in = {};
  // Pressed and released within one tick, the attack still counts as held for that tick and gets
  // an entry of its own.
  in.Press(1, PlayerAction::Attack2);
  in.Release(1, PlayerAction::Attack2);
  rig.Tick(in);
  in = {};
  in.Release(1, PlayerAction::MoveRight);
  rig.Tick(in);
  rig.Ticks(2);
  // A reference to the session's own log, so the size checked at the end includes the taps made
  // after this line.
  const auto& log = rig.session.Inputs(1);
  const auto bit = [](PlayerAction a) { return static_cast<std::uint16_t>(1u << static_cast<int>(a)); };
  ASSERT_EQ(4u, log.size());
  EXPECT_EQ(bit(PlayerAction::MoveRight), log[0].held);  // nothing before the first tick
  EXPECT_EQ(5, log[0].ticks);
  EXPECT_EQ(bit(PlayerAction::MoveRight) | bit(PlayerAction::Attack2), log[1].held);
  EXPECT_EQ(1, log[1].ticks);
  EXPECT_EQ(bit(PlayerAction::MoveRight), log[2].held);  // released during its tick
  EXPECT_EQ(1, log[2].ticks);
  EXPECT_EQ(0, log[3].held);
  EXPECT_EQ(2, log[3].ticks);
  for (int t = 0; t < 40; ++t) {
    FightInput tap;
    // The two attacks alternate so that each tick differs from the one before and opens a new
    // entry. With the four above that makes 44, more than the log keeps.
    tap.Press(1, t % 2 ? PlayerAction::Attack1 : PlayerAction::Attack4);
    tap.Release(1, t % 2 ? PlayerAction::Attack1 : PlayerAction::Attack4);
    rig.Tick(tap);
  }
  EXPECT_EQ(static_cast<size_t>(training::kInputLogLength), log.size());
}

TEST(TrainingCombo, CountsBlowsBeforeTheDummyCouldActAndRefillsTwoSecondsLater) {
  Rig rig;
  rig.Tick();
  rig.fight.MutableRole(2).SetX(rig.fight.Role(1).GetX() + rig.fight.Role(1).GetBodyWidth() +
                                rig.fight.Role(2).GetBodyWidth());
  // Velmora's attack 2 knocks down: its blows make one combo.
  FightInput in;
  in.Press(1, PlayerAction::Attack2);
  rig.Tick(in);
  int hits = 0;
  int lost = 0;
  // Starts at full health, so a blow landing in the tick of the press is still counted on the
  // loop's first pass.
  int hp = 100;
  for (int t = 0; t < 40; ++t) {
    rig.Tick();
    if (rig.fight.Role(2).GetHp() < hp) {
      ++hits;
      lost += hp - rig.fight.Role(2).GetHp();
    }
    hp = rig.fight.Role(2).GetHp();
  }
  ASSERT_GT(hits, 0);
  const training::Combo& combo = rig.session.ComboBy(1);
  EXPECT_FALSE(combo.running);
  EXPECT_GE(combo.hits, 1);
  // The session may split the blows into several combos, so its latest one can have fewer hits
  // than the loop counted, but not more.
  EXPECT_LE(combo.hits, hits);
  ASSERT_TRUE(rig.session.Attack().has_value());
  EXPECT_EQ(1, rig.session.Attack()->player);
  EXPECT_EQ(2, rig.session.Attack()->frames.attack);
  EXPECT_EQ(0, rig.session.ComboBy(2).hits);
  // Health is back once two seconds have passed without a blow.
  rig.Ticks(training::kRefillTicks);
  EXPECT_EQ(100, rig.fight.Role(2).GetHp());
}

TEST(TrainingCombo, RefillCanBeSwitchedOff) {
  Rig rig;
  rig.session.ToggleRefill();
  rig.fight.MutableRole(2).SetHp(40);
  // Twice the usual wait, so a refill that was merely late would show up too.
  rig.Ticks(training::kRefillTicks * 2);
  EXPECT_EQ(40, rig.fight.Role(2).GetHp());
  rig.session.ToggleRefill();
  rig.Ticks(training::kRefillTicks);
  EXPECT_EQ(100, rig.fight.Role(2).GetHp());
}

}  // namespace

TEST(TrainingDummy, TheComputerPlaysTheDummyAtTheChosenLevel) {
  // The same player 1 against the computer dummy at each level: the dummy's
  // requests differ from level to level (the level reaches the computer).
  std::vector<std::vector<FightEvent>> byLevel;
  for (int level : {kLevelClassic, 1, 4}) {
    Rig rig;
    rig.session.SetComputerLevel(level);
    rig.SetDummy(DummyMode::Computer);
    std::vector<FightEvent> dummy;
    for (int t = 0; t < 300; ++t) {
      // Of copies the events into its own vector, so the loop does not refer to Tick's temporary
      // result.
      for (const FightEvent& e : Of(2, rig.Tick(Script(1, t)))) dummy.push_back(e);
    }
    ASSERT_FALSE(dummy.empty()) << "level " << level;
    byLevel.push_back(dummy);
  }
  // Every rig has the same seed and script, so a difference can come only from the level.
  // Neighbours in the list are compared: classic with 1, and 1 with 4.
  EXPECT_NE(byLevel[0], byLevel[1]);
  EXPECT_NE(byLevel[1], byLevel[2]);
}
