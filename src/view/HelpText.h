// The text of the help dialog: the game, its modes, how to start a match and
// the keys of both players.
#pragma once

#include "platform/CString.h"

// The whole text, every line (the last too) ending in CR LF.
CString BuildHelpText();

// Lines for the About box.
extern const char* const kAboutCredit;
extern const char* const kAboutWebsite;
