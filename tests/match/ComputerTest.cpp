#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/Computer.h"
#include "match/Fight.h"
#include "match/FightRandom.h"

namespace {

// How a row of the computer's tables decides (r: the next random value).
enum class Row {
  Retreat,        // r % 2: step back, jump back
  VelmoraStrike,  // r % 5: attacks 1, 2, 3, 6, 4
  ZanthoClose,    // r % 3: step back, jump back, attack 2
  ZanthoStrike,   // r % 3: attacks 1, 3, 5
  Attack,         // the given attack, no draw
  Approach,       // r % 2: step forward, jump forward
};

struct Decision {
  int distance;
  Row row;
  int attack = 0;
};

const std::vector<Decision> kVelmora = {
    {-40, Row::Retreat}, {0, Row::Retreat},          {29, Row::Retreat},
    {30, Row::Approach}, {31, Row::VelmoraStrike},   {50, Row::VelmoraStrike},
    {99, Row::VelmoraStrike}, {100, Row::Approach},  {125, Row::Approach},
    {150, Row::Approach}, {151, Row::Attack, 5},     {175, Row::Attack, 5},
    {199, Row::Attack, 5}, {200, Row::Approach},     {350, Row::Approach},
};

const std::vector<Decision> kZantho = {
    {-40, Row::ZanthoClose}, {10, Row::ZanthoClose},   {29, Row::ZanthoClose},
    {30, Row::Approach},     {31, Row::ZanthoStrike},  {59, Row::ZanthoStrike},
    {60, Row::Approach},     {61, Row::Attack, 4},     {70, Row::Attack, 4},
    {79, Row::Attack, 4},    {80, Row::Approach},      {90, Row::Approach},
    {100, Row::Approach},    {101, Row::Attack, 6},    {120, Row::Attack, 6},
    {129, Row::Attack, 6},   {130, Row::Approach},     {400, Row::Approach},
};

// What the computer's fighter should end up with.
struct Outcome {
  std::string action;
  bool leftPressed = false;
  bool rightPressed = false;
  int draws = 0;
};

// The expected outcome of one call, from the generator's next values.
class Expectation {
 public:
  Expectation(const std::vector<int>& values, bool onLeft) : m_values(values), m_onLeft(onLeft) {}

  void Decide(Row row, int attack) {
    switch (row) {
      case Row::Retreat: Next() % 2 == 0 ? Request("后退") : Jump(/*forward=*/false); break;
      case Row::VelmoraStrike: Strike("12364"[Next() % 5]); break;
      case Row::ZanthoClose:
        switch (Next() % 3) {
          case 0: Request("后退"); break;
          case 1: Jump(false); break;
          default: Strike('2'); break;
        }
        break;
      case Row::ZanthoStrike: Strike("135"[Next() % 3]); break;
      case Row::Attack: Strike(static_cast<char>('0' + attack)); break;
      case Row::Approach: Next() % 2 == 0 ? Request("前进") : Jump(true); break;
    }
  }
  const Outcome& Result() const { return m_outcome; }

 private:
  int Next() { return m_values.at(static_cast<std::size_t>(m_outcome.draws++)); }
  // The fighter stands, so the first request of a call is taken and any
  // later one refused.
  void Request(const std::string& kind) {
    if (m_outcome.action.empty()) m_outcome.action = kind + (m_onLeft ? "L" : "R");
  }
  void Strike(char n) { Request(std::string("攻击") + n); }
  void Jump(bool forward) {
    const bool towardsRight = forward == m_onLeft;
    m_outcome.leftPressed = !towardsRight;
    m_outcome.rightPressed = towardsRight;
    Request("跳跃");
  }

  const std::vector<int>& m_values;
  bool m_onLeft;
  Outcome m_outcome;
};

// The first values of the fight's random source for `seed`.
std::vector<int> Draws(unsigned seed, int n) {
  FightRandom random(seed);
  std::vector<int> values;
  for (int i = 0; i < n; ++i) values.push_back(random.Next());
  return values;
}

// Places the two fighters standing, `distance` apart as the computer measures
// it, with the computer's fighter `me` on the given side.
void Place(CMyRole& me, CMyRole& opp, bool onLeft, int distance, const char* oppKind) {
  me.SetLeft(onLeft ? TRUE : FALSE);
  opp.SetLeft(onLeft ? FALSE : TRUE);
  me.SetX(onLeft ? 150 : 250 + distance);
  opp.SetX(onLeft ? 250 + distance : 150);
  me.SetAction(onLeft ? "站立L" : "站立R");
  opp.SetAction(opp.IsLeft() ? "站立L" : "站立R");
  opp.SetAction(std::string(oppKind) + (opp.IsLeft() ? "L" : "R"));
}

// The computer's decisions are requests in an input value: they are read
// here from the fight and its random source, then applied to the fight as
// the tick would, so that what its fighter takes can be seen.
class ComputerTest : public ::testing::Test {
 protected:
  // A demo fight with `name` (0 Velmora, 1 Zantho, -1 none) for `player`.
  void Begin(int player, int name, int other = 1) {
    FightSetup setup{1, kModeDemo, other, other};
    (player == 1 ? setup.fighter1 : setup.fighter2) = name;
    fight.Begin(setup);
  }
  CMyRole& Me(int player) { return fight.MutableRole(player); }
  CMyRole& Opp(int player) { return fight.MutableRole(3 - player); }
  // The computer's requests for `player` with the random source `draws`,
  // applied to the fight.
  FightInput Decide(int player, FightRandom& draws) {
    FightInput requests;
    ComputerMoves(fight, player, draws, &requests);
    for (const FightEvent& e : requests.events) {
      EXPECT_EQ(e.player, player);
      EXPECT_TRUE(e.kind == FightEventKind::Ask || e.kind == FightEventKind::Steer);
    }
    fight.Apply(requests);
    return requests;
  }

  Fight fight;
};

TEST_F(ComputerTest, DecisionRowsAtEveryBoundary) {
  // The opponent standing or walking, each in turn.
  const char* oppKinds[] = {"站立", "前进", "后退"};
  for (int name : {0, 1}) {
    const bool velmora = name == 0;
    const std::vector<Decision>& table = velmora ? kVelmora : kZantho;
    for (const Decision& d : table) {
      for (int player : {1, 2}) {
        for (bool onLeft : {true, false}) {
          for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << (velmora ? "Velmora" : "Zantho") << " player "
                                            << player << (onLeft ? " left" : " right")
                                            << " distance " << d.distance << " seed " << seed);
            Begin(player, name);
            Place(Me(player), Opp(player), onLeft, d.distance, oppKinds[seed % 3]);

            const std::vector<int> values = Draws(seed, 3);
            Expectation expected(values, onLeft);
            expected.Decide(d.row, d.attack);
            // Close up, every fighter but Velmora on the left thinks twice.
            if (d.distance < 30 && !(velmora && onLeft)) expected.Decide(Row::Approach, 0);

            FightRandom draws(seed);
            Decide(player, draws);
            const Outcome& want = expected.Result();
            EXPECT_EQ(Me(player).GetAction(), want.action.c_str());
            EXPECT_EQ(Me(player).GetLeftPressed() != FALSE, want.leftPressed);
            EXPECT_EQ(Me(player).GetRightPressed() != FALSE, want.rightPressed);
            EXPECT_EQ(draws.Next(), values[static_cast<std::size_t>(want.draws)])
                << "draws used: expected " << want.draws;
          }
        }
      }
    }
  }
}

TEST_F(ComputerTest, RequestsAreAsksAndSteersInTheFightersOwnSide) {
  // Far apart, Velmora approaches: a step forward asks 前进 of its side; a
  // jump forward steers towards the opponent first, then asks for the jump.
  struct Case {
    int player;
    bool onLeft;
  };
  for (const Case c : {Case{1, true}, Case{1, false}, Case{2, true}, Case{2, false}}) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(testing::Message() << "player " << c.player << (c.onLeft ? " left" : " right")
                                      << " seed " << seed);
      Begin(c.player, 0);
      Place(Me(c.player), Opp(c.player), c.onLeft, 350, "站立");
      const int r = Draws(seed, 1)[0];
      FightRandom draws(seed);
      const FightInput got = Decide(c.player, draws);
      FightInput want;
      const int side = c.onLeft ? 0 : 1;
      if (r % 2 == 0) {
        want.Ask(c.player, 3 * 2 + side);  // 前进
      } else {
        want.Steer(c.player, !c.onLeft, c.onLeft);
        want.Ask(c.player, 4 * 2 + side);  // 跳跃
      }
      EXPECT_EQ(got, want);
    }
  }
}

TEST_F(ComputerTest, GuardsAgainstAttacksAndDropsTheGuardAfterwards) {
  // The computer plays Velmora far from a Zantho (the approach row).
  struct Case {
    const char* mine;    // my action's kind before the call
    const char* theirs;  // the opponent's
    const char* after;   // my action's kind after; "?" for the approach row's draw
    int draws;
  };
  const Case cases[] = {
      {"站立", "攻击1", "防御", 0},  // standing: guards
      {"站立", "攻击6", "防御", 0},
      {"攻击2", "攻击1", "攻击2", 0},  // busy with its own attack: goes on
      {"防御", "攻击4", "防御", 0},    // keeps the guard while the attack lasts
      {"防御", "倒地", "站立", 0},     // the attack is over: stands, nothing more
      {"防御", "跳跃", "站立", 0},
      {"防御", "防御", "站立", 0},
      {"站立", "跳跃", "站立", 0},  // no answer to a jumping, guarding or fallen opponent
      {"站立", "防御", "站立", 0},
      {"站立", "倒地", "站立", 0},
      {"防御", "站立", "?", 1},    // stands up and at once decides
      {"后退", "前进", "后退", 1},  // decides, but a walking fighter refuses
  };
  for (int player : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "player " << player << " " << c.mine << " vs "
                                      << c.theirs);
      Begin(player, 0);
      const bool onLeft = player == 1;
      const std::string side = onLeft ? "L" : "R";
      Place(Me(player), Opp(player), onLeft, 350, c.theirs);
      Me(player).SetAction(c.mine + side);

      const std::vector<int> values = Draws(77, 2);
      FightRandom draws(77);
      Decide(player, draws);
      const std::string after =
          std::string(c.after) == "?" ? (values[0] % 2 == 0 ? "前进" : "跳跃") : c.after;
      EXPECT_EQ(Me(player).GetAction(), (after + side).c_str());
      EXPECT_EQ(draws.Next(), values[static_cast<std::size_t>(c.draws)]);
    }
  }
}

TEST_F(ComputerTest, UnknownFightersAndPlayersDecideNothing) {
  Begin(2, -1, 0);
  Place(Me(2), Opp(2), false, 50, "站立");
  const std::vector<int> values = Draws(5, 1);
  FightRandom draws(5);
  for (int player : {2, 0, 3, -1, 1 << 30}) {
    FightInput requests;
    ComputerMoves(fight, player, draws, &requests);
    EXPECT_TRUE(requests.Empty()) << player;
  }
  EXPECT_EQ(fight.Role(2).GetAction(), "站立R");
  EXPECT_EQ(fight.Role(1).GetAction(), "站立L");
  EXPECT_EQ(draws.Next(), values[0]);  // nothing drawn
}

// Through the fight's tick: the computer plays the fighters the mode gives
// it, with the fight's own random source, after the animation has advanced.
TEST(ComputerInTheFight, InTheDemoPlayerOneMovesFirstAndPlayerTwoSeesIt) {
  Fight fight;
  fight.Begin(FightSetup{9, kModeDemo, 0, 0});
  // 50 apart for both: each would attack if it went first.
  fight.MutableRole(1).SetX(150);
  fight.MutableRole(2).SetX(300);
  const std::vector<int> values = Draws(9, 3);  // the first is the scene's
  fight.Step(FightInput{});
  EXPECT_EQ(fight.Role(1).GetAction(),
            (std::string("攻击") + "12364"[values[1] % 5] + "L").c_str());
  EXPECT_EQ(fight.Role(2).GetAction(), "防御R");
  // Both asked after the tick's picture: it showed them standing, and their
  // new actions start on the next tick.
  for (int p : {1, 2}) {
    EXPECT_EQ(fight.Role(p).GetCurStripIndex(), p == 1 ? 10 : 11);
    EXPECT_EQ(fight.Role(p).GetFrameIndex(), 0);
  }
  FightRandom rest = fight.Random();
  EXPECT_EQ(rest.Next(), values[2]);
}

TEST(ComputerInTheFight, PlaysOnlyTheComputersPlayers) {
  // Velmora 50 apart from Velmora: a computer-played fighter attacks at once.
  for (int mode : {kModeVsComputer, kModeTwoPlayers, kModeDemo}) {
    SCOPED_TRACE(mode);
    Fight fight;
    fight.Begin(FightSetup{4, mode, 0, 0});
    fight.MutableRole(1).SetX(150);
    fight.MutableRole(2).SetX(300);
    const FightRandom before = fight.Random();
    fight.Step(FightInput{});
    const bool attacks1 = fight.Role(1).GetAction().str().rfind("攻击", 0) == 0;
    const bool guards2 = fight.Role(2).GetAction() == "防御R";
    const bool attacks2 = fight.Role(2).GetAction().str().rfind("攻击", 0) == 0;
    EXPECT_EQ(attacks1, mode == kModeDemo);
    EXPECT_EQ(guards2, mode == kModeDemo);
    EXPECT_EQ(attacks2, mode == kModeVsComputer);
    EXPECT_EQ(fight.Random() == before, mode == kModeTwoPlayers);  // nobody drew
    EXPECT_EQ(Fight::ComputerPlays(1, mode), mode == kModeDemo);
    EXPECT_EQ(Fight::ComputerPlays(2, mode), mode != kModeTwoPlayers);
  }
}

}  // namespace
