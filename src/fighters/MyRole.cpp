#include "fighters/MyRole.h"

void CMyRole::Draw(CDC* /*backBuffer*/, CDC* /*source*/) {}
