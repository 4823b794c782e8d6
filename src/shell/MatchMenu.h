// Options > 比赛规则, and the pause when the player looks away from a fight.
#pragma once

class CMainFrame;
class wxMenu;

// The rules' submenu at the end of `options`.
void BuildMatchMenu(CMainFrame* frame, wxMenu* options);
// Once the view exists: the rules kept in the settings, and a local fight
// that pauses when the window loses the focus or a menu of the menu bar
// opens.
void WatchLookingAway(CMainFrame* frame);
