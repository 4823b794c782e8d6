// Mode menu and fighter pick screens.
#include "view/VantrokView.h"

void CVantrokView::DrawModeMenu(CPoint /*point*/) {}
void CVantrokView::DrawFighterPick(CPoint /*point*/) {}
void CVantrokView::ModeMenuClick(CPoint /*point*/) {}
void CVantrokView::FighterPickClick(CPoint /*point*/) {}
