// Keyboard control of the fighters.
#include "view/VantrokView.h"

void CVantrokView::HandleKeyDown(UINT /*vk*/) {}
void CVantrokView::HandleKeyUp(UINT /*vk*/) {}
