// Around the fight: portraits, names and health bars, and the game-over overlay.
#include "view/VantrokView.h"

void CVantrokView::DrawHud() {}

void CVantrokView::DrawGameOver() {}
