#include "shell/KeyMap.h"

#include <wx/defs.h>

UINT VirtualKeyFromWx(int code) {
  if (code >= 'a' && code <= 'z') return static_cast<UINT>(code - 'a' + 'A');
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return static_cast<UINT>(code);
  if (code >= WXK_F1 && code <= WXK_F24) return VK_F1 + static_cast<UINT>(code - WXK_F1);
  switch (code) {
    case WXK_ESCAPE: return VK_ESCAPE;
    case WXK_PAUSE: return VK_PAUSE;
    case WXK_SPACE: return VK_SPACE;
    case WXK_RETURN: case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_TAB: return VK_TAB;
    case WXK_BACK: return VK_BACK;
    case WXK_SHIFT: return VK_SHIFT;
    case WXK_CONTROL: return VK_CONTROL;
    case WXK_ALT: return VK_MENU;
    case WXK_LEFT: return VK_LEFT;
    case WXK_UP: return VK_UP;
    case WXK_RIGHT: return VK_RIGHT;
    case WXK_DOWN: return VK_DOWN;
    // The keypad: digits with Num Lock on, movement keys with it off.
    case WXK_NUMPAD0: case WXK_NUMPAD_INSERT: return VK_NUMPAD0;
    case WXK_NUMPAD1: case WXK_NUMPAD_END: return VK_NUMPAD1;
    case WXK_NUMPAD2: case WXK_NUMPAD_DOWN: return VK_NUMPAD2;
    case WXK_NUMPAD3: case WXK_NUMPAD_PAGEDOWN: return VK_NUMPAD3;
    case WXK_NUMPAD4: case WXK_NUMPAD_LEFT: return VK_NUMPAD4;
    case WXK_NUMPAD5: case WXK_NUMPAD_BEGIN: return VK_NUMPAD5;
    case WXK_NUMPAD6: case WXK_NUMPAD_RIGHT: return VK_NUMPAD6;
    case WXK_NUMPAD7: case WXK_NUMPAD_HOME: return VK_NUMPAD7;
    case WXK_NUMPAD8: case WXK_NUMPAD_UP: return VK_NUMPAD8;
    case WXK_NUMPAD9: case WXK_NUMPAD_PAGEUP: return VK_NUMPAD9;
    // Every other key, also one the toolkit has no code for (a letter of a
    // non-Latin layout), is a key the game does not use: it still counts as
    // "any key" on the game-over screen.
    default: return 0xFF;
  }
}
