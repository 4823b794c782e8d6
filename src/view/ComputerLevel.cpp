// The computer level: the choice kept in the settings file, the menu's
// commands, and the one-player and demo fights that use it.
#include "view/ComputerLevel.h"

#include <cstdio>

#include "match/Fight.h"
#include "settings/Settings.h"
#include "view/VantrokView.h"

int LoadComputerLevel(const settings::Settings& file, std::string* problem) {
  const std::optional<std::string> value = file.Get(kComputerLevelKey);
  if (!value || *value == "classic") return kLevelClassic;
  if (value->size() == 1 && (*value)[0] >= '0' + kLevelEasiest && (*value)[0] <= '0' + kLevelExpert) {
    return (*value)[0] - '0';
  }
  if (problem) {
    *problem = std::string(kComputerLevelKey) + " = " + *value +
               " is no computer level (1 to 5 or classic): the classic computer plays";
  }
  return kLevelClassic;
}

void SaveComputerLevel(settings::Settings& file, int level) {
  if (level >= kLevelEasiest && level <= kLevelExpert) file.SetInt(kComputerLevelKey, level);
  else file.Set(kComputerLevelKey, "classic");
}

void CVantrokView::OnComputerLevel(int level) {
  m_computerLevel = level >= kLevelEasiest && level <= kLevelExpert ? level : kLevelClassic;
  settings::Settings& file = settings::AppSettings();
  SaveComputerLevel(file, m_computerLevel);
  std::string message;
  if (!file.Save(&message)) std::fprintf(stderr, "vantrok: %s\n", message.c_str());
}

void CVantrokView::OnUpdateComputerLevel(CCmdUI* ui, int level) {
  ui->SetCheck(m_computerLevel == level ? 1 : 0);
}
