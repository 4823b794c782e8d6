// Texts drawn every frame while they stay the same (the game-over screen's,
// the HUD's names): laid down once (platform/Text.h's MaskText) and drawn
// from that, in any colour. Only the UI thread draws with it.
#pragma once

#include <string>

#include "platform/Gdi.h"
#include "platform/Text.h"

// The laid-down text for `text` in `font`; kept while it is asked for again
// (a few dozen texts at most, then all are laid down afresh).
const TextMask& CachedText(const std::string& text, const FontSpec& font);
