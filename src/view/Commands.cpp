// The main window's menu commands that act on the game.
#include "i18n/Tr.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

void CVantrokView::OnStartGame() {
  // Also during the splash: it sees the new state and stops.
  std::lock_guard<std::mutex> lock(m_drawLock);
  StopPlayback();
  // Leaving a fight ends it; its recording says so.
  if (m_gameState == kStateFight) {
    FightInput restart;
    restart.Restart();
    LeaveFight(restart);
  }
  m_gameState = kStateModeMenu;
}

void CVantrokView::OnUpdateStartGame(CCmdUI* ui) {
  const int state = m_gameState;
  ui->SetText(i18n::Tr(state == kStateSplash || state == kStateModeMenu ? "开始游戏" : "重新开始"));
}

void CVantrokView::OnScene1() {
  SetScene(0);
}
void CVantrokView::OnScene2() {
  SetScene(1);
}
void CVantrokView::OnScene3() {
  SetScene(2);
}

void CVantrokView::SetScene(int scene) {
  // A playback keeps the scenes of its recording.
  if (IsPlayingBack()) return;
  // The fight's stage changes with its next tick; outside a fight the
  // choice only shows in the menu (each fight draws its own scene).
  if (FightOnScreen()) m_pending.Scene(scene);
  m_menuScene = scene;
}

int CVantrokView::SceneShown() const {
  // The last choice not yet taken by the fight, else the fight's own.
  for (auto e = m_pending.events.rbegin(); e != m_pending.events.rend(); ++e) {
    if (e->kind == FightEventKind::Scene) return e->value;
  }
  return FightOnScreen() || IsPlayingBack() ? m_fight.Stage().scene : m_menuScene;
}

void CVantrokView::OnUpdateScene1(CCmdUI* ui) { ui->SetCheck(SceneShown() == 0); }
void CVantrokView::OnUpdateScene2(CCmdUI* ui) { ui->SetCheck(SceneShown() == 1); }
void CVantrokView::OnUpdateScene3(CCmdUI* ui) { ui->SetCheck(SceneShown() == 2); }

void CVantrokView::OnGameHelp() { m_window->DoModalDialog(IDD_GAME_INTRODUCE); }
