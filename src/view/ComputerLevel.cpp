// The computer level: the choice kept in the settings file, the menu's
// commands, and the one-player and demo fights that use it.
#include "view/ComputerLevel.h"

#include <cstdio>

#include "i18n/Tr.h"
#include "match/Fight.h"
#include "settings/Settings.h"
#include "view/VantrokView.h"

// An absent key gives classic silently; `problem` may be null and is written only for a value that
// can't be read.
int LoadComputerLevel(const settings::Settings& file, std::string* problem) {
  const std::optional<std::string> value = file.Get(kComputerLevelKey);
  if (!value || *value == "classic") return kLevelClassic;
  // Exactly one character is accepted, so "3" gives '3' - '0' = 3, while "03" or "12" falls
  // through to the message.
  if (value->size() == 1 && (*value)[0] >= '0' + kLevelEasiest && (*value)[0] <= '0' + kLevelExpert) {
    return (*value)[0] - '0';
  }
  if (problem) {
    *problem = std::string(kComputerLevelKey) + " = " + *value +
               " is no computer level (1 to 5 or classic): the classic computer plays";
  }
  return kLevelClassic;
}

// Levels outside the numbered range are written as "classic", which LoadComputerLevel reads back
// as kLevelClassic.
void SaveComputerLevel(settings::Settings& file, int level) {
  if (level >= kLevelEasiest && level <= kLevelExpert) file.SetInt(kComputerLevelKey, level);
  else file.Set(kComputerLevelKey, "classic");
}

std::string ComputerLevelLabel(int level) {
  if (level == kLevelEasiest) return i18n::Tr("1（最容易）");
  if (level > kLevelEasiest && level <= kLevelHardest) return std::to_string(level);
  // The two escaped bytes are a middle dot in UTF-8, so level 5 reads "5 · " and the translated
  // word.
  if (level == kLevelExpert) return std::to_string(level) + " \xc2\xb7 " + i18n::Tr("专家");
  return i18n::Tr("经典（最难）");
}

void CVantrokView::OnComputerLevel(int level) {
  // BeginFight copies this member into the set-up of the next fight it builds.
  m_computerLevel = level >= kLevelEasiest && level <= kLevelExpert ? level : kLevelClassic;
  settings::Settings& file = settings::AppSettings();
  SaveComputerLevel(file, m_computerLevel);
  settings::SaveAndTell(file);
}

void CVantrokView::OnUpdateComputerLevel(CCmdUI* ui, int level) {
  ui->SetCheck(m_computerLevel == level ? 1 : 0);
}
