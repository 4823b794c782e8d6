// The game's texts in the player's language. Every text a player reads is
// written in the code in Chinese, the game's own language, and passed through
// Tr; the translation in force (if any) gives the text shown.
#pragma once

#include <string>

namespace i18n {

// The text to show for the Chinese source text `source` (UTF-8). Returns
// `source` itself when no translation is in force or it has none.
const char* Tr(const char* source);

// A menu text made a title: no mnemonic ("&Network Match..." and
// "关于 Vantrok(&A)..." give "Network Match" and "关于 Vantrok"; "&&" is
// one "&") and no trailing "..." or "…", which promise a dialog, since a
// title is that dialog.
std::string TitleFromMenuText(std::string text);
// The same for the text to show for `source`.
inline std::string TrTitle(const char* source) { return TitleFromMenuText(Tr(source)); }

// A whole sentence with its "{name}" parts replaced by `value`, so that a
// translation puts them where its language wants them. Nothing in the
// sentence is a format: a part the translation lacks is left out, and any
// other brace or "%" is plain text.
std::string FillIn(std::string sentence, const std::string& name, const std::string& value);

}  // namespace i18n
