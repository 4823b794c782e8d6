// The competitive rules against the classic game, rule by rule: each case
// shows what a player could break under classic and what the competitive
// rules do instead.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"

namespace {

constexpr int kVelmora = 0;
constexpr int kZantho = 1;

int Kind(const CMyRole& role) { return assets::KindOf(role.GetActionIndex()); }
PlayerAction Attack(int n) { return static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + n - 1); }

Fight TwoPlayers(GameRules game, int fighter1 = kVelmora, int fighter2 = kZantho) {
  Fight fight;
  FightSetup setup{5, kModeTwoPlayers, fighter1, fighter2};
  setup.scene = 0;
  setup.game = game;
  fight.Begin(setup);
  fight.Step(FightInput{});  // both bodies have their sizes
  return fight;
}

FightInput Press(int player, PlayerAction action) {
  FightInput in;
  in.Press(player, action);
  return in;
}

// Player 2 stands `gap` pixels clear of player 1's body.
void PlaceApart(Fight& fight, int gap) {
  const CMyRole& me = fight.Role(1);
  CMyRole& other = fight.MutableRole(2);
  other.SetX(me.GetX() + me.GetBodyWidth() + gap + other.GetBodyWidth());
}

TEST(CompetitiveRules, LettingGoOfGuardCutsNoRecoveryAndNoFall) {
  struct Case {
    const char* what;
    GameRules game;
    bool fallen;      // player 1 lies knocked down, else it attacks
    bool standsUp;    // letting go of guard stands it up at once
  } const cases[] = {
      {"classic: an attack's recovery", GameRules::Classic, false, true},
      {"classic: a fall", GameRules::Classic, true, true},
      {"competitive: an attack's recovery", GameRules::Competitive, false, false},
      {"competitive: a fall", GameRules::Competitive, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fight fight = TwoPlayers(c.game);
    CMyRole& me = fight.MutableRole(1);
    if (c.fallen) me.SetActionIndex(assets::ActionOf(assets::kKindDown, true));
    else fight.Step(Press(1, Attack(1)));
    for (int i = 0; i < 3; ++i) fight.Step(FightInput{});
    const int before = Kind(me);
    FightInput tap;
    tap.Press(1, PlayerAction::Guard);
    tap.Release(1, PlayerAction::Guard);
    tap.Press(1, Attack(3));
    fight.Step(tap);
    if (c.standsUp) {
      EXPECT_EQ(Kind(me), assets::kKindAttack1 + 2) << "the tap cut it short and the next attack came out";
    } else {
      EXPECT_EQ(Kind(me), before);
    }
  }
}

TEST(CompetitiveRules, GuardingCostsChipAndAGaugeThatBreaks) {
  Fight fight = TwoPlayers(GameRules::Competitive, kZantho, kVelmora);
  fight.Step(Press(2, PlayerAction::Guard));
  int guarded = 0;
  std::vector<int> chip;  // health each guarded blow took
  int hp = fight.Role(2).GetHp();
  int gauge = fight.RulesNow().gauge[1];
  // Zantho's attack 4 again and again, the guard kept in reach.
  for (int tick = 0; tick < 400 && Kind(fight.Role(2)) == assets::kKindGuard; ++tick) {
    FightInput in;
    if (Kind(fight.Role(1)) == assets::kKindStand) {
      PlaceApart(fight, 0);
      in.Press(1, Attack(4));
    }
    fight.Step(in);
    if (fight.RulesNow().gauge[1] < gauge || Kind(fight.Role(2)) == assets::kKindDown) {
      ++guarded;
      chip.push_back(hp - fight.Role(2).GetHp());
    }
    hp = fight.Role(2).GetHp();
    gauge = fight.RulesNow().gauge[1];
  }
  EXPECT_EQ(guarded, competitive::kGaugeMax / competitive::kGuardCost) << "blows guarded before the guard broke";
  EXPECT_EQ(Kind(fight.Role(2)), assets::kKindDown) << "a broken guard falls";
  EXPECT_EQ(fight.RulesNow().gauge[1], competitive::kGaugeMax) << "and its gauge refills";
  // The first attack's two blows take chip damage; the same attack again,
  // mashed, a quarter of it: none.
  ASSERT_EQ(chip.size(), 4u);
  EXPECT_EQ(chip[0], competitive::kChipDamage);
  EXPECT_EQ(chip[1], competitive::kChipDamage);
  EXPECT_EQ(chip[2], 0);
  EXPECT_EQ(chip[3], 0);
}

TEST(CompetitiveRules, EveryFightHasATimerAndMoreHealthWinsAtTimeOut) {
  struct Case {
    GameRules game;
    bool timer;  // off: training
    int hp2;
    FightEnd end;
    int winner;
  } const cases[] = {
      {GameRules::Classic, true, 100, FightEnd::None, -1},
      {GameRules::Competitive, true, 100, FightEnd::TimeUp, 0},
      {GameRules::Competitive, true, 90, FightEnd::TimeUp, 1},
      {GameRules::Competitive, false, 90, FightEnd::None, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << GameRulesName(c.game) << " " << c.timer << " " << c.hp2);
    Fight fight;
    FightSetup setup{5, kModeTwoPlayers, kVelmora, kZantho};
    setup.game = c.game;
    setup.timer = c.timer;
    fight.Begin(setup);
    fight.MutableRole(2).SetHp(c.hp2);
    FightOutcome ended;
    for (int tick = 1; tick <= kRoundTicks + 20 && !ended; ++tick) ended = fight.Step(FightInput{});
    EXPECT_EQ(ended.end, c.end);
    if (ended) EXPECT_EQ(ended.tick, kRoundTicks);
    EXPECT_EQ(fight.Winner(), c.winner);
  }
}

TEST(CompetitiveRules, AtTheEdgeTheAttackerIsPushedBackAndOneAttackStrikesTwiceAtMost) {
  struct Case {
    GameRules game;
    int atMost;  // blows of one attack on a cornered opponent
  } const cases[] = {{GameRules::Classic, 99}, {GameRules::Competitive, competitive::kMaxStrikes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(GameRulesName(c.game));
    Fight fight = TwoPlayers(c.game, kVelmora, kVelmora);
    // Player 2 at the right edge, player 1 right in front of it.
    fight.MutableRole(2).SetX(CMyRole::kRightLimit);
    CMyRole& me = fight.MutableRole(1);
    me.SetX(CMyRole::kRightLimit - fight.Role(2).GetBodyWidth() - me.GetBodyWidth());
    const int x = me.GetX();
    int blows = 0;
    int hp = fight.Role(2).GetHp();
    fight.Step(Press(1, Attack(4)));
    for (int tick = 0; tick < 60 && Kind(me) == assets::kKindAttack1 + 3; ++tick) {
      if (fight.Role(2).GetHp() < hp) ++blows;
      hp = fight.Role(2).GetHp();
      fight.Step(FightInput{});
    }
    if (c.game == GameRules::Classic) {
      EXPECT_GT(blows, 2) << "classic: the edge keeps the victim in reach";
    } else {
      EXPECT_LE(blows, c.atMost);
      EXPECT_GE(blows, 1);
      EXPECT_LE(me.GetX(), x - competitive::kKnockBack * blows + 10) << "the blows pushed the attacker back";
    }
  }
}

TEST(CompetitiveRules, APressWhileWalkingComesOutAndOneWhileBusyIsKeptAMoment) {
  // An attack pressed while walking.
  for (const GameRules game : {GameRules::Classic, GameRules::Competitive}) {
    SCOPED_TRACE(GameRulesName(game));
    Fight fight = TwoPlayers(game);
    fight.Step(Press(1, PlayerAction::MoveRight));
    ASSERT_EQ(Kind(fight.Role(1)), assets::kKindForward);
    fight.Step(Press(1, Attack(1)));
    EXPECT_EQ(Kind(fight.Role(1)) == assets::kKindAttack1, game == GameRules::Competitive);
  }
  // An attack pressed n ticks before the fighter gets up comes out as it
  // stands, if n is within the buffer; one pressed during its own attack is
  // not kept (attacks are not chained by mashing).
  struct Case {
    const char* what;
    bool fallen;
  } const cases[] = {{"getting up", true}, {"its own attack", false}};
  for (const Case& c : cases) {
    Fight reference = TwoPlayers(GameRules::Competitive, kZantho, kVelmora);
    reference.MutableRole(2).SetX(CMyRole::kRightLimit);
    auto start = [&](Fight& f) {
      if (c.fallen) f.MutableRole(1).SetActionIndex(assets::ActionOf(assets::kKindDown, true));
      f.Step(c.fallen ? FightInput{} : Press(1, Attack(5)));
    };
    Fight run = reference;
    start(run);
    int length = 1;
    while (Kind(run.Role(1)) != assets::kKindStand && length < 100) {
      run.Step(FightInput{});
      ++length;
    }
    for (int early = 1; early <= competitive::kBufferTicks + 2; ++early) {
      SCOPED_TRACE(testing::Message() << c.what << ": pressed " << early << " ticks before the end");
      Fight f = reference;
      start(f);
      for (int tick = 2; tick <= length; ++tick) f.Step(tick == length - early + 1 ? Press(1, Attack(3)) : FightInput{});
      f.Step(FightInput{});
      const bool cameOut = Kind(f.Role(1)) == assets::kKindAttack1 + 2;
      EXPECT_EQ(cameOut, c.fallen && early <= competitive::kBufferTicks);
    }
  }
}

TEST(CompetitiveRules, FightersOnTheGroundDoNotWalkThroughEachOther) {
  for (const GameRules game : {GameRules::Classic, GameRules::Competitive}) {
    SCOPED_TRACE(GameRulesName(game));
    Fight fight = TwoPlayers(game);
    bool crossed = false;
    bool overlapped = false;
    for (int tick = 0; tick < 120; ++tick) {
      FightInput in;
      in.Press(1, PlayerAction::MoveRight);
      in.Press(2, PlayerAction::MoveLeft);
      fight.Step(in);
      const CMyRole& a = fight.Role(1);
      const CMyRole& b = fight.Role(2);
      crossed = crossed || !a.IsLeft();
      overlapped = overlapped || (a.IsLeft() && a.GetX() + a.GetBodyWidth() > b.GetX() - b.GetBodyWidth());
    }
    if (game == GameRules::Classic) {
      EXPECT_TRUE(crossed || overlapped) << "classic fighters walk into each other";
    } else {
      EXPECT_FALSE(crossed);
      EXPECT_FALSE(overlapped);
    }
  }
}

}  // namespace

namespace {

// Both players press the same keys on the same ticks, mirrored (left for
// right): under the competitive rules the fight stays a mirror image, tick by
// tick, whatever the keys (a seeded script of presses and releases).
TEST(CompetitiveRules, MirroredKeysGiveAMirroredFight) {
  for (int fighter = 0; fighter < 2; ++fighter) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(testing::Message() << "fighter " << fighter << " script " << seed);
      Fight fight = TwoPlayers(GameRules::Competitive, fighter, fighter);
      FightRandom script(seed);
      for (int tick = 0; tick < 1500 && fight.On(); ++tick) {
        FightInput in;
        const int roll = script.Next() % 100;
        if (roll < 30) {
          const auto action = static_cast<PlayerAction>(script.Next() % kPlayerActionCount);
          const bool up = script.Next() % 3 == 0;
          PlayerAction mirrored = action;
          if (action == PlayerAction::MoveLeft) mirrored = PlayerAction::MoveRight;
          if (action == PlayerAction::MoveRight) mirrored = PlayerAction::MoveLeft;
          if (up) {
            in.Release(1, action);
            in.Release(2, mirrored);
          } else {
            in.Press(1, action);
            in.Press(2, mirrored);
          }
        }
        fight.Step(in);
        const CMyRole& a = fight.Role(1);
        const CMyRole& b = fight.Role(2);
        ASSERT_EQ(a.GetHp(), b.GetHp()) << "tick " << tick;
        ASSERT_EQ(a.GetX() - CMyRole::kLeftLimit, CMyRole::kRightLimit - b.GetX()) << "tick " << tick;
        ASSERT_EQ(a.GetY(), b.GetY()) << "tick " << tick;
        ASSERT_EQ(a.GetActionIndex() ^ 1, b.GetActionIndex()) << "tick " << tick;
        ASSERT_EQ(a.GetFrameIndex(), b.GetFrameIndex()) << "tick " << tick;
      }
    }
  }
}

}  // namespace

namespace {

// Two different scripts of keys: player 1 plays the first and player 2 the
// second, then the other way round and mirrored. Under the competitive rules
// the second fight is the first one's mirror image, tick by tick: neither
// side is favoured, whatever each side presses.
TEST(CompetitiveRules, SwappedScriptsGiveTheMirroredFight) {
  auto mirrored = [](PlayerAction a) {
    if (a == PlayerAction::MoveLeft) return PlayerAction::MoveRight;
    if (a == PlayerAction::MoveRight) return PlayerAction::MoveLeft;
    return a;
  };
  struct Key {
    bool up;
    PlayerAction action;
  };
  for (int fighter = 0; fighter < 2; ++fighter) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE(testing::Message() << "fighter " << fighter << " scripts " << seed);
      // Each script: at most one key a tick.
      std::vector<std::optional<Key>> scripts[2];
      FightRandom draw(seed);
      for (auto& script : scripts) {
        for (int tick = 0; tick < 1500; ++tick) {
          if (draw.Next() % 100 < 35) {
            script.push_back(Key{draw.Next() % 3 == 0, static_cast<PlayerAction>(draw.Next() % kPlayerActionCount)});
          } else {
            script.emplace_back();
          }
        }
      }
      Fight a = TwoPlayers(GameRules::Competitive, fighter, fighter);
      Fight b = TwoPlayers(GameRules::Competitive, fighter, fighter);
      for (int tick = 0; tick < 1500 && a.On(); ++tick) {
        FightInput ina, inb;
        for (int p = 0; p < 2; ++p) {
          const std::optional<Key>& k = scripts[p][static_cast<std::size_t>(tick)];
          if (!k) continue;
          // Fight a: script p plays player p + 1; fight b: player 2 - p, mirrored.
          if (k->up) ina.Release(p + 1, k->action);
          else ina.Press(p + 1, k->action);
          if (k->up) inb.Release(2 - p, mirrored(k->action));
          else inb.Press(2 - p, mirrored(k->action));
        }
        a.Step(ina);
        b.Step(inb);
        for (int p = 1; p <= 2; ++p) {
          const CMyRole& ra = a.Role(p);
          const CMyRole& rb = b.Role(3 - p);
          ASSERT_EQ(ra.GetHp(), rb.GetHp()) << "tick " << tick << " player " << p;
          ASSERT_EQ(ra.GetX() - CMyRole::kLeftLimit, CMyRole::kRightLimit - rb.GetX()) << "tick " << tick << " player " << p;
          ASSERT_EQ(ra.GetActionIndex() ^ 1, rb.GetActionIndex()) << "tick " << tick << " player " << p;
          ASSERT_EQ(ra.GetFrameIndex(), rb.GetFrameIndex()) << "tick " << tick << " player " << p;
          ASSERT_EQ(ra.GetCurStripIndex() ^ 1, rb.GetCurStripIndex()) << "tick " << tick << " player " << p;
          ASSERT_EQ(ra.GetTickCount(), rb.GetTickCount()) << "tick " << tick << " player " << p;
          ASSERT_EQ(ra.GetBodyWidth(), rb.GetBodyWidth()) << "tick " << tick << " player " << p;
        }
      }
    }
  }
}

}  // namespace
