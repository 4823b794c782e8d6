/*
 * Builds the main window around one canvas and one view, and turns menu events into calls on the
 * view. The constructor makes the menus, the canvas, the view and the pad poller in that order,
 * with the saved settings put into the view before its first update. Menu handlers test m_view,
 * because closing the window destroys the view while the frame is still there, and most of them
 * end by giving the keyboard back to the canvas. Update handlers wrap the event in a MenuItemUI
 * and let the view decide how the item looks.
 */
#include "shell/MainFrm.h"

#include <wx/menu.h>
#include <wx/sizer.h>

#include <cstdio>
#include <string>

#include "platform/CmdUI.h"
#include "i18n/Tr.h"
#include "input/Bindings.h"
#include "settings/Settings.h"
#include "shell/GameCanvas.h"
#include "view/ReplayDesk.h"
#include "shell/KeySettingsDlg.h"
#include "shell/MatchMenu.h"
#include "shell/PadPoller.h"
#include "shell/ShellText.h"
#include "shell/NetMatchDlg.h"
#include "view/ComputerLevel.h"
#include "view/VantrokView.h"

namespace {


}  // namespace

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, TrText(kTitle), wxDefaultPosition,
              wxSize(CVantrokView::kMainWindowWidth, CVantrokView::kMainWindowHeight),
              wxDEFAULT_FRAME_STYLE) {
  // The menu handlers bound here read m_view and m_canvas only when an event comes, so the menus
  // can be built before either exists.
  BuildMenu();
  m_canvas = new GameCanvas(this, this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_canvas, 1, wxEXPAND);
  SetSizer(sizer);

  // The view is handed the canvas, so the canvas has to exist first. The canvas itself is a child
  // window, which the frame deletes.
  m_view = std::make_unique<CVantrokView>(m_canvas);
  // The player's own keys and pad buttons, if they changed them.
  std::string problem;
  // A bad setting does not stop the start: it is reported on stderr and the constructor goes on.
  LoadBindings(settings::AppSettings(), &m_view->m_keyBindings, &m_view->m_padBindings, &problem);
  if (!problem.empty()) std::fprintf(stderr, "vantrok: settings: %s\n", problem.c_str());
  // Emptied so that a problem with the bindings is not printed a second time as one with the
  // computer's level.
  problem.clear();
  m_view->m_computerLevel = LoadComputerLevel(settings::AppSettings(), &problem);
  if (!problem.empty()) std::fprintf(stderr, "vantrok: settings: %s\n", problem.c_str());
  // The poller gets a bare pointer to the view, so it must not outlive it; OnClose resets the two
  // in that order.
  m_pads = std::make_unique<PadPoller>(m_view.get());
  // Gives the canvas its size through the sizer before the view's first update.
  Layout();
  m_view->OnInitialUpdate();
  m_view->SetReplayRecording(true);
  m_view->Replays().reportOutcome = true;
  WatchLookingAway(this);  // the match rules, the pause when looking away (shell/MatchMenu.cpp)
  m_canvas->SetFocus();
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnWindowKey, this);
  // Put off until the event loop runs, when this constructor has returned.
  CallAfter([this] { RestoreWindow(); });
}

// Defined here rather than inline because deleting the view and the poller through their
// unique_ptrs needs the complete types, which the headers included above provide.
CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildMenu() {
  auto* game = new wxMenu;
  game->Append(WxCommandId(ID_START_GAME), TrText("开始游戏"));
  game->Append(WxCommandId(ID_TRAINING), TrText("训练模式"));  // training
  game->AppendCheckItem(WxCommandId(ID_RECORD_TRAINING), TrText("训练也录像"));
  auto* scene = new wxMenu;
  scene->AppendCheckItem(WxCommandId(ID_SCENE1), TrText("小清新"));
  scene->AppendCheckItem(WxCommandId(ID_SCENE2), TrText("闷骚型"));
  scene->AppendCheckItem(WxCommandId(ID_SCENE3), TrText("呆萌型"));
  auto* help = new wxMenu;
  help->Append(WxCommandId(ID_GAME_HELP), TrText("使用说明"));
  help->Append(WxCommandId(ID_APP_ABOUT), TrText("关于 Vantrok(&A)..."));
  auto* bar = new wxMenuBar;
  bar->Append(game, TrText("游戏(&G)"));
  bar->Append(scene, TrText("场景(&S)"));
  bar->Append(help, TrText("帮助(&H)"));
  BuildViewMenu(bar);
  auto* options = new wxMenu;
  options->Append(WxCommandId(ID_KEY_SETTINGS), TrText(i18n::Tr("按键设置...")));
  bar->Append(options, TrText(i18n::Tr("选项(&O)")));
  BuildReplayMenus(bar);
  // The network match, last in the Options menu.
  options->Append(WxCommandId(ID_NET_MATCH), TrText(i18n::Tr("网络对战")));
  SetMenuBar(bar);
  Bind(wxEVT_MENU, &CMainFrame::OnNetMatch, this, WxCommandId(ID_NET_MATCH));

  // These commands share one pair of handlers, which tell them apart by id. A command added to
  // this list also needs its case in OnCommand, or choosing it is merely skipped.
  for (unsigned command : {ID_START_GAME, ID_SCENE1, ID_SCENE2, ID_SCENE3, ID_GAME_HELP}) {
    const int id = WxCommandId(command);
    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this, id);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this, id);
  }
  Bind(wxEVT_MENU, &CMainFrame::OnKeySettings, this, WxCommandId(ID_KEY_SETTINGS));
  BuildComputerLevelMenu(options);
  BuildMatchMenu(this, options);  // 比赛规则 (shell/MatchMenu.cpp)
  BuildSoundMenu(options);
  BindTrainingMenu();
}

void CMainFrame::BindTrainingMenu() {
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (!m_view) return;
    // A network match is left, as the start command leaves it.
    if (m_view->InNetMatch()) m_view->EndNetMatch();
    // Runs after EndNetMatch, so training never starts with the network match still on.
    m_view->OnTraining();
    m_canvas->SetFocus();
  }, WxCommandId(ID_TRAINING));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (m_view) m_view->OnToggleRecordTraining();
    m_canvas->SetFocus();
  }, WxCommandId(ID_RECORD_TRAINING));
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
    if (!m_view) return;
    MenuItemUI ui(event);
    m_view->OnUpdateRecordTraining(&ui);
  }, WxCommandId(ID_RECORD_TRAINING));
}

// Options > 电脑难度: 1 (easiest) .. 4, 5 · 专家 (the expert), and 经典.
void CMainFrame::BuildComputerLevelMenu(wxMenu* options) {
  options->AppendSeparator();
  auto* levels = new wxMenu;
  for (int item = 0; item < kComputerLevelItems; ++item) {
    // The last item is the classic level and the others count from 1. With six items, items 0 to 4
    // give levels 1 to 5 and item 5 gives kLevelClassic.
    const int level = item + 1 < kComputerLevelItems ? item + 1 : kLevelClassic;
    const wxString label = wxString::FromUTF8(ComputerLevelLabel(level));
    levels->AppendRadioItem(WxCommandId(ID_COMPUTER_LEVEL_FIRST + item), label);
  }
  options->AppendSubMenu(levels, TrText("电脑难度"));
  const int first = WxCommandId(ID_COMPUTER_LEVEL_FIRST);
  const int last = WxCommandId(ID_COMPUTER_LEVEL_FIRST + kComputerLevelItems - 1);
  // The inverse of the numbering above: the id first + 2 gives level 3, and the last id gives
  // kLevelClassic. It needs WxCommandId to turn consecutive commands into consecutive ids, as the
  // ranges bound below do.
  auto levelOf = [first](int id) { return id - first + 1 < kComputerLevelItems ? id - first + 1 : kLevelClassic; };
  Bind(
      wxEVT_MENU,
      [this, levelOf](wxCommandEvent& event) {
        if (!m_view) return;
        m_view->OnComputerLevel(levelOf(event.GetId()));
        m_canvas->SetFocus();
      },
      first, last);
  Bind(
      wxEVT_UPDATE_UI,
      [this, levelOf](wxUpdateUIEvent& event) {
        if (!m_view) return;
        MenuItemUI ui(event);
        m_view->OnUpdateComputerLevel(&ui, levelOf(event.GetId()));
      },
      first, last);
}

void CMainFrame::BuildSoundMenu(wxMenu* options) {
  options->AppendSeparator();
  options->AppendCheckItem(WxCommandId(ID_SOUND_MUTE), TrText(i18n::Tr("静音")));
  auto* music = new wxMenu;
  auto* effects = new wxMenu;
  // Music and effects get the same steps, starting at 0%. A step's place in the menu is also its
  // offset from the first id, from which the handlers work the volume out again.
  for (int step = 0; step < kVolumeStepCount; ++step) {
    const wxString label = wxString::Format("%d%%", step * kVolumeStep);
    music->AppendCheckItem(WxCommandId(ID_MUSIC_VOLUME_FIRST + step), label);
    effects->AppendCheckItem(WxCommandId(ID_EFFECTS_VOLUME_FIRST + step), label);
  }
  options->AppendSubMenu(music, TrText(i18n::Tr("音乐音量")));
  options->AppendSubMenu(effects, TrText(i18n::Tr("音效音量")));
  // One range covers mute and both volume menus, so ID_SOUND_MUTE must stay the lowest of these
  // ids and the effects steps the highest.
  const int first = WxCommandId(ID_SOUND_MUTE);
  const int last = WxCommandId(ID_EFFECTS_VOLUME_FIRST + kVolumeStepCount - 1);
  Bind(wxEVT_MENU, &CMainFrame::OnSoundCommand, this, first, last);
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateSound, this, first, last);
}

void CMainFrame::OnSoundCommand(wxCommandEvent& event) {
  if (!m_view) return;
  const int id = event.GetId();
  // Offsets into the two volume blocks. An id below a block gives a negative number and one past
  // it gives kVolumeStepCount or more, so the bounds tests below pick the right menu. The fourth
  // music item has offset 3 and sets 3 * kVolumeStep.
  const int music = id - WxCommandId(ID_MUSIC_VOLUME_FIRST);
  const int effects = id - WxCommandId(ID_EFFECTS_VOLUME_FIRST);
  if (id == WxCommandId(ID_SOUND_MUTE)) m_view->OnToggleMute();
  else if (music >= 0 && music < kVolumeStepCount) m_view->OnMusicVolume(music * kVolumeStep);
  else if (effects >= 0 && effects < kVolumeStepCount) m_view->OnEffectsVolume(effects * kVolumeStep);
  m_canvas->SetFocus();
}

// Sorts the id the same way as OnSoundCommand; the two must change together, or an item would show
// the state of another.
void CMainFrame::OnUpdateSound(wxUpdateUIEvent& event) {
  if (!m_view) return;
  MenuItemUI ui(event);
  const int id = event.GetId();
  const int music = id - WxCommandId(ID_MUSIC_VOLUME_FIRST);
  const int effects = id - WxCommandId(ID_EFFECTS_VOLUME_FIRST);
  if (id == WxCommandId(ID_SOUND_MUTE)) m_view->OnUpdateMute(&ui);
  else if (music >= 0 && music < kVolumeStepCount) m_view->OnUpdateMusicVolume(&ui, music * kVolumeStep);
  else if (effects >= 0 && effects < kVolumeStepCount) m_view->OnUpdateEffectsVolume(&ui, effects * kVolumeStep);
}

void CMainFrame::OnCommand(wxCommandEvent& event) {
  if (!m_view) return;
  if (m_view->InNetMatch()) {
    // A network fight changes only by both sides' inputs: its scene stays;
    // starting again leaves the match.
    const int id = event.GetId();
    if (id == WxCommandId(ID_SCENE1) || id == WxCommandId(ID_SCENE2) || id == WxCommandId(ID_SCENE3)) return;
    // No return here: the switch below then starts the new game. The help command goes through
    // without touching the match.
    if (id == WxCommandId(ID_START_GAME)) m_view->EndNetMatch();
  }
  switch (event.GetId()) {
    // Case labels must be constant expressions, so WxCommandId has to stay constexpr.
    case WxCommandId(ID_START_GAME): m_view->OnStartGame(); break;
    case WxCommandId(ID_SCENE1): m_view->OnScene1(); break;
    case WxCommandId(ID_SCENE2): m_view->OnScene2(); break;
    case WxCommandId(ID_SCENE3): m_view->OnScene3(); break;
    case WxCommandId(ID_GAME_HELP): m_view->OnGameHelp(); break;
    // A command not handled here is passed on to other handlers, and the focus is left where it
    // is.
    default: event.Skip(); return;
  }
  m_canvas->SetFocus();
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& event) {
  if (!m_view) return;
  MenuItemUI ui(event);
  switch (event.GetId()) {
    case WxCommandId(ID_START_GAME): m_view->OnUpdateStartGame(&ui); break;
    case WxCommandId(ID_SCENE1): m_view->OnUpdateScene1(&ui); break;
    case WxCommandId(ID_SCENE2): m_view->OnUpdateScene2(&ui); break;
    case WxCommandId(ID_SCENE3): m_view->OnUpdateScene3(&ui); break;
    default: break;  // the help commands are never disabled
  }
}

void CMainFrame::OnNetMatch(wxCommandEvent&) {
  if (!m_view) return;
  std::optional<NetPlayRequest> request;
  {
    // The dialog, and the LAN listener's port it holds, is gone before the
    // match binds its own port (which may be that one).
    CNetMatchDlg dialog(this);
    // On cancel the request stays empty and StartNetMatch is not called.
    if (dialog.ShowModal() == wxID_OK) request = dialog.Request();
  }
  if (request) m_view->StartNetMatch(*request);
  m_canvas->SetFocus();
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  SaveWindow();
  // The view goes first: it stops the splash and its timer while the window
  // it draws in still exists.
  m_pads.reset();
  // From here on the handlers can still be called until the frame is gone, and find m_view null.
  m_view.reset();
  // Skipping lets the toolkit's own close handling go on and destroy the frame.
  event.Skip();
}

// Gives 0 once OnClose has dropped the poller. The help dialog asks this to decide whether to add
// the pads' buttons to its text.
int CMainFrame::PadCount() const { return m_pads ? m_pads->PadCount() : 0; }

void CMainFrame::OnKeySettings(wxCommandEvent&) {
  if (!m_view) return;
  {
    // The dialog edits bindings of its own, so the view's change only on OK; cancelling leaves
    // both the view and the settings file as they were.
    CKeySettingsDlg dialog(this, m_view->m_keyBindings, m_view->m_padBindings, m_pads.get());
    if (dialog.ShowModal() == wxID_OK) {
      m_view->m_keyBindings = dialog.Keys();
      m_view->m_padBindings = dialog.Pads();
      settings::Settings& file = settings::AppSettings();
      SaveBindings(file, m_view->m_keyBindings, m_view->m_padBindings);
      settings::SaveAndTell(file);
    }
  }
  m_canvas->SetFocus();
}
