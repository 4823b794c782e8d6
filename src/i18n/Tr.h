// The game's texts in the player's language. Every text a player reads is
// written in the code in Chinese, the game's own language, and passed through
// Tr; the translation in force (if any) gives the text shown.
#pragma once

namespace i18n {

// The text to show for the Chinese source text `source` (UTF-8). Returns
// `source` itself when no translation is in force or it has none.
const char* Tr(const char* source);

}  // namespace i18n
