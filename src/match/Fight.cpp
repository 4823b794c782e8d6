#include "match/Fight.h"

#include "fighters/MyBone.h"
#include "graphics/AssetCatalogue.h"
#include "match/Computer.h"

namespace {

constexpr int kScrollStep = 7;
constexpr int kScrollLimit = 100;
constexpr int kSceneCount = 3;
constexpr int kStageFrames = assets::kBackgrounds[0].frames;
constexpr int kStageDelay = assets::kBackgrounds[0].delay;

// The hit-box table of a pick: 1 Velmora, 2 Zantho, 0 none.
int TableFor(int pick) { return pick == 0 ? 1 : pick == 1 ? 2 : 0; }


bool IsStanding(const CMyRole& role) {
  return assets::KindOf(role.GetActionIndex()) == assets::kKindStand;
}

// Left edge of the fighter's body.
int BodyLeft(const CMyRole& role) {
  return role.IsLeft() ? role.GetX() : role.GetX() - role.GetBodyWidth();
}

// Top-left corner of the frame the fighter drew this tick.
CPoint FrameCorner(const CMyRole& role) {
  const assets::StripGeometry strip = role.GetCurStrip();
  const int left = role.IsLeft() ? role.GetX() : role.GetX() - strip.width;
  return CPoint(left, role.GetY() - strip.height);
}

// The left key always walks towards the left edge of the stage and the right
// key towards the right edge: a step back or a step forward by the side the
// fighter stands on.
CString ActionFor(PlayerAction action, bool isLeft) {
  const char* side = isLeft ? "L" : "R";
  switch (action) {
    case PlayerAction::Jump: return CString("跳跃") + side;
    case PlayerAction::Guard: return CString("防御") + side;
    case PlayerAction::MoveLeft: return isLeft ? "后退L" : "前进R";
    case PlayerAction::MoveRight: return isLeft ? "前进L" : "后退R";
    default: break;
  }
  return std::string("攻击") + static_cast<char>('0' + AttackNumber(action)) + side;
}

CString StandFor(const CMyRole& role) { return role.IsLeft() ? "站立L" : "站立R"; }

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
}

FightState Fight::Save() const {
  // Built whole, so that the random source is copied, never seeded first.
  return FightState{m_phase,           m_mode,  m_pick1,  m_pick2,  m_tick,
                    m_role1.SaveState(), m_role2.SaveState(), m_stage, m_random, m_shown,
                    m_match, m_expert};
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
  }
  ComputerMoves();
  UpdateFacing();
  ScrollAtEdges();
  ResolveCombat();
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
          if (player == 1 || m_mode != kModeVsComputer) role->SetAction(StandFor(*role));
          break;
        default: break;
      }
      return;
    }
    case FightEventKind::Ask:
      if (!isPlayer || e.value >= assets::kActionCount) return;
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
