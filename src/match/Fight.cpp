#include "match/Fight.h"

#include "fighters/MyBone.h"
#include "graphics/AssetCatalogue.h"
#include "match/Computer.h"
#include "match/FightParts.h"

using namespace fight_parts;

namespace {

constexpr int kScrollStep = 7;
constexpr int kScrollLimit = 100;
constexpr int kSceneCount = 3;
constexpr int kStageFrames = assets::kBackgrounds[0].frames;
constexpr int kStageDelay = assets::kBackgrounds[0].delay;

// Player 1's keys work whenever a person plays player 1; player 2's only
// when a second person does.
bool PlayerIsHuman(int player, int mode) {
  if (player == 1) return mode == kModeVsComputer || mode == kModeTwoPlayers;
  return mode == kModeTwoPlayers || mode == kModeComputerVsPlayer;
}

}  // namespace

Fight::Fight() { Begin(FightSetup{}); }

bool Fight::ComputerPlays(int player, int mode) {
  if (player == 1) return mode == kModeDemo || mode == kModeComputerVsPlayer;
  return mode == kModeVsComputer || mode == kModeDemo;
}

const CMyBone& Fight::Bones() {
  static const CMyBone bones;
  return bones;
}

void Fight::Begin(const FightSetup& setup) {
  m_seed = setup.seed;
  m_random.Seed(setup.seed);
  m_mode = setup.mode;
  m_pick1 = setup.fighter1 >= 0 && setup.fighter1 < assets::kFighterCount ? setup.fighter1 : -1;
  m_pick2 = setup.fighter2 >= 0 && setup.fighter2 < assets::kFighterCount ? setup.fighter2 : -1;
  m_tick = 0;
  m_phase = kPhaseFight;
  m_stage = StageState{};
  m_stage.scene = m_random.Next() % kSceneCount;
  if (setup.scene >= 0 && setup.scene < kSceneCount) m_stage.scene = setup.scene;
  m_shown = ShownState{0, 100, 100, 0};
  m_match = MatchAtStart(setup);
  m_rules = RulesAtStart(setup);
  m_expert = ExpertState{};
  PlaceFighters();
}

void Fight::PlaceFighters() {
  const std::int32_t picks[2] = {m_pick1, m_pick2};
  CMyRole* roles[2] = {&m_role1, &m_role2};
  for (int i = 0; i < 2; ++i) {
    CMyRole& role = *roles[i];
    // A fighter starts from nothing of the last fight: no body size, no
    // strip shown before the first frame.
    role.RestoreState(FighterState{});
    role.Init(i == 0 ? 150 : 600, 335, 1, i == 0 ? TRUE : FALSE);
    role.ForgetShownFrame();
    role.SetStripSet(picks[i]);
    role.SetName(assets::FighterName(picks[i]));
  }
  // Each round starts with full guard gauges and nothing kept.
  if (Competitive()) {
    const std::int32_t set = m_rules.set;
    const std::int32_t clock = m_rules.clock;
    m_rules = RulesState{};
    m_rules.set = set;
    m_rules.clock = clock;
    m_rules.gauge[0] = m_rules.gauge[1] = competitive::kGaugeMax;
    m_rules.strikeFrom[0] = m_rules.strikeFrom[1] = -1;
  }
}

FightState Fight::Save() const {
  // Built whole, so that the random source is copied, never seeded first.
  return FightState{m_phase,           m_mode,  m_pick1,  m_pick2,  m_tick,
                    m_role1.SaveState(), m_role2.SaveState(), m_stage, m_random, m_shown,
                    m_match,           m_rules, m_expert};
}

void Fight::Restore(const FightState& s) {
  m_phase = s.screen;
  m_mode = s.mode;
  m_pick1 = s.name1;
  m_pick2 = s.name2;
  m_tick = s.tick;
  m_role1.RestoreState(s.fighter1);
  m_role2.RestoreState(s.fighter2);
  m_stage = s.stage;
  m_random = s.random;
  m_shown = s.shown;
  m_match = s.match;
  m_rules = s.rules;
  m_expert = s.expert;
}

FightOutcome Fight::Apply(const FightInput& input) {
  FightOutcome outcome;
  for (const FightEvent& e : input.events) ApplyEvent(e, &outcome);
  return outcome;
}

FightOutcome Fight::Step(const FightInput& input) {
  FightOutcome outcome = Apply(input);
  if (!Running()) return outcome;
  ++m_tick;
  AdvanceAnimation();
  // A knock-out ends the fight; the stage and the fighters move on under
  // the game-over screen. The best of three goes by rounds.
  if (Rules() == MatchRules::BestOfThree) {
    if (StepRounds(&outcome)) return outcome;
  } else if ((m_role1.GetHp() == 0 || m_role2.GetHp() == 0) && m_phase != kPhaseOver) {
    EndByKnockout(&outcome);
  } else if (Competitive()) {
    StepTimer(&outcome);  // the fighters move on under the game-over screen
  }
  if (Competitive()) StepKeptPresses();
  ComputerMoves();
  UpdateFacing();
  ScrollAtEdges();
  if (Competitive()) {
    PushApart();
    ResolveCompetitiveCombat();
  } else {
    ResolveCombat();
  }
  return outcome;
}

void Fight::End(int phase, FightEnd end, FightOutcome* outcome) {
  m_phase = phase;
  if (*outcome) return;  // the first end of a step is the one that counts
  outcome->end = end;
  outcome->tick = m_tick;
  outcome->hash = Hash();
}

void Fight::ApplyEvent(const FightEvent& e, FightOutcome* outcome) {
  const int player = e.player;
  const bool isPlayer = player == 1 || player == 2;
  CMyRole* role = isPlayer ? &MutableRole(player) : nullptr;
  switch (e.kind) {
    case FightEventKind::Press: {
      if (!On() || !Acting() || !isPlayer || e.value >= kPlayerActionCount) return;
      if (!PlayerIsHuman(player, m_mode)) return;
      const auto action = static_cast<PlayerAction>(e.value);
      // The flag stays set even when the step is refused: a jump under way
      // drifts with it.
      if (action == PlayerAction::MoveLeft) role->SetLeftPressed(TRUE);
      if (action == PlayerAction::MoveRight) role->SetRightPressed(TRUE);
      if (Competitive() && PressCompetitive(player, action)) return;
      role->SetAction(ActionFor(action, role->IsLeft() != FALSE));
      return;
    }
    case FightEventKind::Release: {
      if (!On() || !isPlayer || e.value >= kPlayerActionCount) return;
      // Releases reach a fighter whoever plays it; only the release of guard
      // leaves the computer's player 2 alone in the one-player game.
      switch (static_cast<PlayerAction>(e.value)) {
        case PlayerAction::MoveLeft: role->SetLeftPressed(FALSE); break;
        case PlayerAction::MoveRight: role->SetRightPressed(FALSE); break;
        case PlayerAction::Guard:
          // Between rounds nobody acts: a fighter down stays down.
          if (!Acting()) break;
          if (player != 1 && m_mode == kModeVsComputer) break;
          if (Competitive()) ReleaseGuardCompetitive(player);
          else role->SetAction(StandFor(*role));
          break;
        default: break;
      }
      return;
    }
    case FightEventKind::Ask:
      if (!isPlayer || e.value >= assets::kActionCount) return;
      // Under the competitive rules a stand is taken only from a guard.
      if (Competitive() && !IsStanding(*role) && assets::KindOf(e.value) == assets::kKindStand &&
          assets::KindOf(role->GetActionIndex()) != assets::kKindGuard) {
        return;
      }
      role->SetActionIndex(e.value);
      return;
    case FightEventKind::Steer:
      if (!isPlayer) return;
      role->SetLeftPressed((e.value & 1) != 0 ? TRUE : FALSE);
      role->SetRightPressed((e.value & 2) != 0 ? TRUE : FALSE);
      return;
    case FightEventKind::Escape:
      if (On()) End(kPhaseOver, FightEnd::Escape, outcome);
      return;
    case FightEventKind::Restart:
      if (On()) End(kPhaseLeft, FightEnd::Restart, outcome);
      return;
    case FightEventKind::Scene:
      if (e.value < kSceneCount) m_stage.scene = e.value;
      return;
    case FightEventKind::Paint:
      if (Running()) AdvanceAnimation();
      return;
  }
}

void Fight::AdvanceAnimation() {
  AdvanceStage(m_stage, kStageFrames, kStageDelay, kScrollLimit);
  m_role1.Advance();
  m_role2.Advance();
  // What this tick's picture shows.
  m_shown.scrollX = m_stage.scrollX;
  m_shown.hp1 = m_role1.GetHp();
  m_shown.hp2 = m_role2.GetHp();
  m_shown.over = m_phase == kPhaseOver ? 1 : 0;
}

void Fight::ComputerMoves() {
  if (Competitive()) {
    // Both decide from the same moment: neither sees the other's requests
    // of this tick.
    FightInput asked[2];
    for (int player = 1; player <= 2; ++player) {
      if (ComputerPlays(player, m_mode)) {
        ::ComputerMoves(*this, player, Level(player), &m_expert.side[player - 1], m_random, &asked[player - 1]);
      }
    }
    FightOutcome none;
    for (const FightInput& in : asked) {
      for (const FightEvent& e : in.events) ApplyEvent(e, &none);
    }
    return;
  }
  // Player 1's moves reach its fighter before player 2 decides.
  for (int player = 1; player <= 2; ++player) {
    if (!ComputerPlays(player, m_mode)) continue;
    m_computer.Clear();
    ::ComputerMoves(*this, player, Level(player), &m_expert.side[player - 1], m_random, &m_computer);
    FightOutcome none;
    for (const FightEvent& e : m_computer.events) ApplyEvent(e, &none);
  }
}

void Fight::UpdateFacing() {
  const int left1 = BodyLeft(m_role1);
  const int left2 = BodyLeft(m_role2);
  const int y1 = m_role1.GetY();
  const int y2 = m_role2.GetY();
  if (left1 < left2 && !m_role1.IsLeft() && m_role2.IsLeft()) {
    m_role1.SetLeft(TRUE);
    m_role2.SetLeft(FALSE);
    m_role1.SetX(left1);
    m_role1.SetY(y1);
    m_role2.SetX(m_role2.GetX() + m_role2.GetBodyWidth());
    m_role2.SetY(y2);
  } else if (left1 > left2 && m_role1.IsLeft() && !m_role2.IsLeft()) {
    m_role1.SetLeft(FALSE);
    m_role2.SetLeft(TRUE);
    m_role2.SetX(left2);
    m_role2.SetY(y2);
    m_role1.SetX(m_role1.GetX() + m_role1.GetBodyWidth());
    m_role1.SetY(y1);
  }
}

void Fight::ScrollAtEdges() {
  // A fighter pressing against an edge pans the stage and pushes the other
  // fighter away from that edge, until the pan reaches its end.
  if (Competitive()) {
    // Both pans read the stage and the fighters as the tick found them, so
    // that neither player's goes first.
    const int before = m_stage.scrollX;
    int push[2] = {0, 0};  // how far each fighter is pushed
    const CMyRole* roles[2] = {&m_role1, &m_role2};
    for (int i = 0; i < 2; ++i) {
      const CMyRole& atEdge = *roles[i];
      if (IsStanding(atEdge)) continue;
      if (atEdge.GetX() <= CMyRole::kLeftLimit) {
        m_stage.scrollX -= kScrollStep;
        if (before - kScrollStep > -kScrollLimit) push[1 - i] += kScrollStep;
      } else if (atEdge.GetX() >= CMyRole::kRightLimit) {
        m_stage.scrollX += kScrollStep;
        if (before + kScrollStep < kScrollLimit) push[1 - i] -= kScrollStep;
      }
    }
    if (push[0] != 0) m_role1.SetX(m_role1.GetX() + push[0]);
    if (push[1] != 0) m_role2.SetX(m_role2.GetX() + push[1]);
    return;
  }
  auto pan = [&](CMyRole& atEdge, CMyRole& other) {
    if (IsStanding(atEdge)) return;
    if (atEdge.GetX() <= CMyRole::kLeftLimit) {
      m_stage.scrollX -= kScrollStep;
      if (m_stage.scrollX > -kScrollLimit) other.SetX(other.GetX() + kScrollStep);
    } else if (atEdge.GetX() >= CMyRole::kRightLimit) {
      m_stage.scrollX += kScrollStep;
      if (m_stage.scrollX < kScrollLimit) other.SetX(other.GetX() - kScrollStep);
    }
  };
  pan(m_role1, m_role2);
  pan(m_role2, m_role1);
}

void Fight::ResolveCombat() {
  // Everything is read before either blow lands, so two blows on one tick
  // both count.
  const int table1 = TableFor(m_pick1);
  const int table2 = TableFor(m_pick2);
  const int action1 = m_role1.GetActionIndex();
  const int action2 = m_role2.GetActionIndex();
  const int frame1 = m_role1.GetFrameIndex();
  const int frame2 = m_role2.GetFrameIndex();
  const CPoint corner1 = FrameCorner(m_role1);
  const CPoint corner2 = FrameCorner(m_role2);
  const CMyBone& bone = Bones();
  if (bone.HitTestIndex(table1, action1, frame1, corner1.x, corner1.y, table2, action2, frame2,
                        corner2.x, corner2.y)) {
    m_role2.TakeHitFrom(m_pick1, action1);
  }
  if (bone.HitTestIndex(table2, action2, frame2, corner2.x, corner2.y, table1, action1, frame1,
                        corner1.x, corner1.y)) {
    m_role1.TakeHitFrom(m_pick2, action2);
  }
}
