// Setting up a fight.
#include "view/VantrokView.h"

void CVantrokView::SetupFight() {}
