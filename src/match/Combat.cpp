// The logic half of a fight tick: the end of the fight, the computer's moves,
// facing after a cross-over, panning at the stage edges, and hits.
#include "i18n/Tr.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

namespace {

constexpr int kScrollStep = 7;
constexpr int kScrollLimit = 100;

// The hit-box table of a fighter: 1 Velmora, 2 Zantho, 0 none.
int TableFor(const CString& name) {
  if (name == "Velmora") return 1;
  if (name == "Zantho") return 2;
  return 0;
}

bool IsStanding(const CMyRole& role) {
  const CString action = role.GetAction();
  return action == "站立L" || action == "站立R";
}

// Left edge of the fighter's body.
int BodyLeft(const CMyRole& role) {
  return role.IsLeft() ? role.GetX() : role.GetX() - role.GetBodyWidth();
}

// Top-left corner of the frame the fighter drew this tick.
CPoint FrameCorner(const CMyRole& role) {
  const CMyBitmap strip = role.GetCurStrip();
  const int left = role.IsLeft() ? role.GetX() : role.GetX() - strip.GetWidth();
  return CPoint(left, role.GetY() - strip.GetHeight());
}

}  // namespace

void CVantrokView::UpdateFight() {
  if (m_gameState != kStateFight && m_gameState != kStateGameOver) return;

  if ((m_role1.GetHp() == 0 || m_role2.GetHp() == 0) && m_gameState != kStateGameOver) {
    // The state changes before the box opens: ticks that run while it is
    // open see the game over and open no second box.
    m_gameState = kStateGameOver;
    FightOver(replay::EndReason::Knockout);
    if (!m_quietFightEnd) {
      m_gameOverBoxOpen = true;
      m_window->MessageBox(i18n::Tr("Game Over!!!"));
      m_gameOverBoxOpen = false;
    }
  }

  if (m_gameMode == kModeVsComputer) {
    ComputerPlay(2);
  } else if (m_gameMode == kModeDemo) {
    ComputerPlay(1);
    ComputerPlay(2);
  }
  UpdateFacing();
  ScrollAtEdges();
  ResolveCombat();
}

void CVantrokView::UpdateFacing() {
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

void CVantrokView::ScrollAtEdges() {
  CMyBackground& stage = m_backgrounds[0];
  // A fighter pressing against an edge pans the stage and pushes the other
  // fighter away from that edge, until the pan reaches its end.
  auto pan = [&](CMyRole& atEdge, CMyRole& other) {
    if (IsStanding(atEdge)) return;
    if (atEdge.GetX() <= CMyRole::kLeftLimit) {
      stage.SetScrollX(stage.GetScrollX() - kScrollStep);
      if (stage.GetScrollX() > -kScrollLimit) other.SetX(other.GetX() + kScrollStep);
    } else if (atEdge.GetX() >= CMyRole::kRightLimit) {
      stage.SetScrollX(stage.GetScrollX() + kScrollStep);
      if (stage.GetScrollX() < kScrollLimit) other.SetX(other.GetX() - kScrollStep);
    }
  };
  pan(m_role1, m_role2);
  pan(m_role2, m_role1);
}

void CVantrokView::ResolveCombat() {
  // Everything is read before either blow lands, so two blows on one tick
  // both count.
  const int table1 = TableFor(m_roleName1);
  const int table2 = TableFor(m_roleName2);
  const CString action1 = m_role1.GetAction();
  const CString action2 = m_role2.GetAction();
  const int frame1 = m_role1.GetFrameIndex();
  const int frame2 = m_role2.GetFrameIndex();
  const CPoint corner1 = FrameCorner(m_role1);
  const CPoint corner2 = FrameCorner(m_role2);

  if (m_bone.HitTest(table1, action1, frame1, corner1.x, corner1.y, table2, action2, frame2,
                     corner2.x, corner2.y)) {
    m_role2.TakeHit(m_roleName1, action1);
  }
  if (m_bone.HitTest(table2, action2, frame2, corner2.x, corner2.y, table1, action1, frame1,
                     corner1.x, corner1.y)) {
    m_role1.TakeHit(m_roleName2, action2);
  }
}
