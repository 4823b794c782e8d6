// The main window's menu commands that act on the game.
#include "i18n/Tr.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

void CVantrokView::OnStartGame() {
  // Also during the splash: it sees the new state and stops.
  std::lock_guard<std::mutex> lock(m_drawLock);
  StopPlayback();
  // Leaving a fight ends it; its recording says so.
  const bool inFight = m_gameState == kStateFight;
  if (inFight) RecordFightEvent(replay::EventKind::Restart);
  m_gameState = kStateModeMenu;
  if (inFight) FightOver(replay::EndReason::Restart);
}

void CVantrokView::OnUpdateStartGame(CCmdUI* ui) {
  const int state = m_gameState;
  ui->SetText(i18n::Tr(state == kStateSplash || state == kStateModeMenu ? "开始游戏" : "重新开始"));
}

// A playback keeps the scenes of its recording; a fight records the change.
void CVantrokView::OnScene1() {
  if (IsPlayingBack()) return;
  RecordFightEvent(replay::EventKind::Scene, 0);
  m_backgrounds[0].SetScene(0);
}
void CVantrokView::OnScene2() {
  if (IsPlayingBack()) return;
  RecordFightEvent(replay::EventKind::Scene, 1);
  m_backgrounds[0].SetScene(1);
}
void CVantrokView::OnScene3() {
  if (IsPlayingBack()) return;
  RecordFightEvent(replay::EventKind::Scene, 2);
  m_backgrounds[0].SetScene(2);
}

void CVantrokView::OnUpdateScene1(CCmdUI* ui) { ui->SetCheck(m_backgrounds[0].GetScene() == 0); }
void CVantrokView::OnUpdateScene2(CCmdUI* ui) { ui->SetCheck(m_backgrounds[0].GetScene() == 1); }
void CVantrokView::OnUpdateScene3(CCmdUI* ui) { ui->SetCheck(m_backgrounds[0].GetScene() == 2); }

void CVantrokView::OnGameHelp() { m_window->DoModalDialog(IDD_GAME_INTRODUCE); }
