/*
 * Adds a submenu for the match length and the rule set, and makes the view pause when the player's
 * attention leaves the game. The choices live in the view: menu handlers call its setters, and
 * update handlers read its fields back to set the marks, so the menu keeps no state. Handlers ask
 * the frame for the view at each event and do nothing while there is none.
 */
#include "shell/MatchMenu.h"

#include <wx/menu.h>

#include "i18n/Tr.h"
#include "platform/CmdUI.h"
#include "shell/GameCanvas.h"
#include "shell/MainFrm.h"
#include "shell/ShellText.h"
#include "view/VantrokView.h"

void BuildMatchMenu(CMainFrame* frame, wxMenu* options) {
  options->AppendSeparator();
  auto* rules = new wxMenu;
  rules->AppendRadioItem(WxCommandId(ID_MATCH_SINGLE), TrText(i18n::Tr("单局")));
  rules->AppendRadioItem(WxCommandId(ID_MATCH_BEST_OF_THREE), TrText(i18n::Tr("三局两胜")));
  // The rule set, beside the match rules: checked, the competitive rules.
  rules->AppendSeparator();
  // A check item of its own, after the separator, so it combines with either radio item above.
  rules->AppendCheckItem(WxCommandId(ID_GAME_COMPETITIVE), TrText(i18n::Tr("竞技规则")));
  frame->Bind(
      wxEVT_MENU,
      [frame](wxCommandEvent& event) {
        if (CVantrokView* view = frame->GetView()) {
          view->SetGameRules(event.IsChecked() ? GameRules::Competitive : GameRules::Classic);
        }
        // Gives the keyboard back to the play area after the menu.
        if (frame->GetCanvas()) frame->GetCanvas()->SetFocus();
      },
      WxCommandId(ID_GAME_COMPETITIVE));
  frame->Bind(
      wxEVT_UPDATE_UI,
      [frame](wxUpdateUIEvent& event) {
        if (CVantrokView* view = frame->GetView()) event.Check(view->m_gameRules == GameRules::Competitive);
      },
      WxCommandId(ID_GAME_COMPETITIVE));
  options->AppendSubMenu(rules, TrText(i18n::Tr("比赛规则")));
  // Makes one handler per item; `chosen` is captured by value because the handler outlives this
  // call.
  const auto choose = [frame](MatchRules chosen) {
    return [frame, chosen](wxCommandEvent&) {
      if (CVantrokView* view = frame->GetView()) view->SetMatchRules(chosen);
      if (frame->GetCanvas()) frame->GetCanvas()->SetFocus();
    };
  };
  frame->Bind(wxEVT_MENU, choose(MatchRules::Single), WxCommandId(ID_MATCH_SINGLE));
  frame->Bind(wxEVT_MENU, choose(MatchRules::BestOfThree), WxCommandId(ID_MATCH_BEST_OF_THREE));
  const auto show = [frame](MatchRules item) {
    return [frame, item](wxUpdateUIEvent& event) {
      if (CVantrokView* view = frame->GetView()) event.Check(view->m_matchRules == item);
    };
  };
  frame->Bind(wxEVT_UPDATE_UI, show(MatchRules::Single), WxCommandId(ID_MATCH_SINGLE));
  frame->Bind(wxEVT_UPDATE_UI, show(MatchRules::BestOfThree), WxCommandId(ID_MATCH_BEST_OF_THREE));
}

void WatchLookingAway(CMainFrame* frame) {
  if (CVantrokView* view = frame->GetView()) view->LoadMatchRules();
  // Another window came to the front.
  frame->Bind(wxEVT_ACTIVATE, [frame](wxActivateEvent& event) {
    // Skipped so that the toolkit's own handling of the event still runs.
    event.Skip();
    // The event comes on gaining the front as well as on losing it; only losing it pauses.
    if (CVantrokView* view = frame->GetView(); view && !event.GetActive()) view->PauseWhileAway();
  });
  // The play area lost the keyboard (a dialog, another window).
  if (GameCanvas* canvas = frame->GetCanvas()) {
    // Bound on the canvas itself, since focus events do not travel up to the frame.
    canvas->Bind(wxEVT_KILL_FOCUS, [frame](wxFocusEvent& event) {
      event.Skip();
      if (CVantrokView* view = frame->GetView()) view->PauseWhileAway();
    });
  }
  // A menu of the menu bar opened.
  frame->Bind(wxEVT_MENU_OPEN, [frame](wxMenuEvent& event) {
    event.Skip();
    if (CVantrokView* view = frame->GetView()) view->PauseWhileAway();
  });
}
