// The text of the help dialog: the game, its modes, how to start a match and
// the keys of both players.
#pragma once

#include "platform/CString.h"

class KeyBindings;
class PadBindings;

// The whole text, every line (the last too) ending in CR LF, with the default
// keys or with `keys`.
CString BuildHelpText();
CString BuildHelpText(const KeyBindings& keys);
// Lines on the game pads' buttons, ending in CR LF, for when a pad is in.
CString BuildPadHelpText(const PadBindings& pads);

// Lines on the keys the game itself answers (Esc, P, M, F2, F11, the menu
// bar's) and on the menus' keys, ending in CR LF.
CString BuildGameKeysHelpText();

// Lines on the competitive rules, one a rule, ending in CR LF.
CString BuildRulesHelpText();

// Lines for the About box.
extern const char* const kAboutCredit;
extern const char* const kAboutWebsite;
