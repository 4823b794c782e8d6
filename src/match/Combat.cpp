// The logic half of a fight tick.
#include "view/VantrokView.h"

void CVantrokView::UpdateFight() {}
