// The computer opponent.
#include "view/VantrokView.h"

void CVantrokView::ComputerPlay(int /*player*/) {}
