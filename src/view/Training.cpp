// Training in the window: the menu's way in, the keys, the session around
// each fight tick, and what is drawn over the fight: what the dummy does
// and the keys at the top, each player's last inputs at the sides, the
// combos under the health bars, and the frame data of the last attack at
// the bottom.
#include <algorithm>
#include <cstdio>
#include <string>

#include "graphics/AssetCatalogue.h"
#include "i18n/Tr.h"
#include "platform/Text.h"
#include "settings/Settings.h"
#include "training/Training.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

namespace {

constexpr UINT kSwitchRecordingKey = VK_F1 + 2;  // F3
constexpr UINT kResetKey = VK_F1 + 3;            // F4
constexpr UINT kDummyKey = VK_F1 + 4;            // F5
constexpr UINT kRecordKey = VK_F1 + 5;           // F6
constexpr UINT kPlaybackKey = VK_F1 + 6;         // F7
constexpr UINT kSavePositionsKey = VK_F1 + 7;    // F8
constexpr UINT kRefillKey = VK_F1 + 8;           // F9
constexpr const char* kRecordSetting = "training.record_replays";

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 230, 0);
constexpr COLORREF kRed = RGB(255, 60, 60);
constexpr COLORREF kCyan = RGB(0, 230, 255);
constexpr int kLine = 15;
// The input display's columns, outside where the fighters can stand.
constexpr CRect kInputs1(2, 100, 96, 100 + 17 * kLine + 4);
// Both boxes hold the player's label and 16 rows: 100 + 17 * 15 + 4 puts the bottom at 359, above
// kFramePanel's 372.
constexpr CRect kInputs2(654, 100, 748, 100 + 17 * kLine + 4);
constexpr CRect kTopPanel(0, 0, 750, 40);
constexpr CRect kFramePanel(150, 372, 600, 446);

// Darkens a part of the picture, so that text over it reads.
void Dim(Surface& s, const CRect& box) {
  // Clipped first because the loops write straight into the rows, with no bounds check of their
  // own.
  const CRect r = box.Intersect(s.Bounds());
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint32_t* row = s.Row(y);
    // Quarters the three channels in one step. The mask drops the bits shifted in from the
    // neighbouring channel: 0x80FF40 shifts to 0x203FD0 and is masked to 0x203F10.
    for (int x = r.left; x < r.right; ++x) row[x] = (row[x] >> 2) & 0x3F3F3F;
  }
}

std::string T(const char* text) { return i18n::Tr(text); }
// Zero gets no plus sign: 3 gives "+3", 0 gives "0", -2 gives "-2".
std::string Signed(int n) { return (n > 0 ? "+" : "") + std::to_string(n); }
std::string Key(const char* key) { return std::string(" [") + key + "]"; }

// One line of the input display: the actions held, "·" for none.
std::string InputText(std::uint16_t held) {
  std::string text;
  // An action's enum value is its bit position in the mask.
  auto has = [&](PlayerAction a) { return (held & (1u << static_cast<int>(a))) != 0; };
  if (has(PlayerAction::MoveLeft)) text += "←";
  if (has(PlayerAction::MoveRight)) text += "→";
  if (has(PlayerAction::Jump)) text += "↑";
  if (has(PlayerAction::Guard)) text += T("防");
  for (int n = 1; n <= 6; ++n) {
    // Relies on the six attacks having consecutive enum values: n = 3 tests Attack1 + 2.
    if (has(static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + n - 1))) text += std::to_string(n);
  }
  return text.empty() ? "·" : text;
}

}  // namespace

// The gate for the key and tick hooks below. A session alone is not enough: it may exist while a
// network match or a playback has the screen.
bool CVantrokView::InTraining() const {
  return m_training != nullptr && !m_netPlay && !IsPlayingBack() && FightOnScreen();
}

void CVantrokView::OnTraining() {
  // As the start command, into the pick screens of a training fight.
  OnStartGame();
  // Set after OnStartGame, so that these two values stand whatever mode and state it leaves. The
  // mode menu is skipped.
  m_gameMode = kModeTraining;
  m_gameState = kStatePick1;
}

void CVantrokView::OnToggleRecordTraining() {
  m_recordTraining = !m_recordTraining;
  settings::Settings& file = settings::AppSettings();
  file.SetBool(kRecordSetting, m_recordTraining);
  settings::SaveAndTell(file);
  // A training fight under way starts or stops being kept from here.
  if (!InTraining() || !m_fight.On()) return;
  // Cuts the recording at this tick, so that no replay spans the change of setting.
  EndTrainingReplay();
  StartTrainingReplay();
}

void CVantrokView::OnUpdateRecordTraining(CCmdUI* ui) { ui->SetCheck(m_recordTraining ? 1 : 0); }

void CVantrokView::LoadTrainingSettings() {
  m_recordTraining = settings::AppSettings().GetBool(kRecordSetting, false);
}

bool CVantrokView::TrainingRecordable() const {
  return m_recordTraining && m_training && m_training->Dummy() != training::DummyMode::Computer;
}

// Closes the running replay with no winner, taking the tick and hash from the fight as it stands.
// Call it before changing the fight or the dummy, and StartTrainingReplay after. With no recording
// running it does nothing.
void CVantrokView::EndTrainingReplay() {
  if (!m_replays->recording) return;
  FightOver(FightOutcome{FightEnd::None, m_fight.Tick(), m_fight.Hash()});
}

void CVantrokView::StartTrainingReplay() {
  if (m_fight.On()) BeginRecording();
}

// Returns true when the key was used. Keys that change the dummy's mode, playback or the positions
// are wrapped in an end and a start of the replay; the others leave it running.
bool CVantrokView::TrainingKey(UINT vk) {
  if (!InTraining() || m_gameState != kStateFight || IsPaused()) return false;
  training::Session& s = *m_training;
  switch (vk) {
    case kDummyKey:
      EndTrainingReplay();
      s.CycleDummy();
      StartTrainingReplay();
      break;
    case kPlaybackKey:
      EndTrainingReplay();
      s.TogglePlayback();
      StartTrainingReplay();
      break;
    case kRecordKey: s.ToggleRecording(); break;
    case kSwitchRecordingKey: s.SwitchRecordingPlayer(); break;
    case kSavePositionsKey: s.ToggleSavedPositions(m_fight); break;
    case kRefillKey: s.ToggleRefill(); break;
    case kResetKey:
      EndTrainingReplay();
      // Takes the fight by pointer because it changes it. The replay was closed above, so its
      // final hash describes the fight before the reset.
      s.ResetPositions(&m_fight);
      StartTrainingReplay();
      break;
    default: return false;
  }
  return true;
}

// Has to run once the tick's inputs are in m_stepInput and before the fight steps, as the session
// gets its address and can alter them.
void CVantrokView::TrainingBeforeTick() {
  if (!InTraining() || !m_fight.On()) return;
  m_training->BeforeStep(m_fight, &m_stepInput);
}

void CVantrokView::TrainingAfterTick() {
  if (!InTraining() || !m_fight.On()) return;
  // A true result means a refill is due. Other ticks end here and the replay runs on.
  if (!m_training->AfterStep(m_fight)) return;
  EndTrainingReplay();
  m_training->Refill(&m_fight);
  StartTrainingReplay();
}

void CVantrokView::DrawTraining() {
  Surface* surface = m_memDC.GetSurface();
  if (!surface || !m_training) return;
  training::Session& s = *m_training;
  Dim(*surface, kTopPanel);
  Dim(*surface, kInputs1);
  Dim(*surface, kInputs2);
  Dim(*surface, kFramePanel);
  // Dim writes the pixels directly, not through m_memDC, so this follows once all four panels are
  // done and before any text.
  surface->Touch();

  CFont font;
  font.CreateFont(14, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
  CFont* previousFont = m_memDC.SelectObject(&font);
  m_memDC.SetBkMode(TRANSPARENT);
  auto text = [&](int x, int y, const std::string& line, COLORREF colour) {
    m_memDC.SetTextColor(colour);
    m_memDC.TextOut(x, y, CString(line));
  };
  // Measures with the same font that draws, which the right-aligned lines depend on.
  auto width = [&](const std::string& line) { return static_cast<int>(MeasureText(line, font.Spec()).cx); };

  // The top: what the dummy does, and the keys.
  const std::string recordFrom = "P" + std::to_string(s.RecordingPlayer());
  text(6, 3,
       T("陪练") + ": " + T(training::DummyModeText(s.Dummy())) + Key("F5") + "   " + T("录制") + Key("F6") + "   " +
           T("回放") + Key("F7") + "   " + T("录制键") + ": " + recordFrom + Key("F3"),
       kWhite);
  text(6, 21,
       T("复位") + Key("F4") + "   " + T("存位") + Key("F8") + ": " + T(s.HasSavedPositions() ? "已存" : "未存") +
           "   " + T("回血") + Key("F9") + ": " + T(s.Refill() ? "开" : "关") + "   " + T("判定框") + Key("F2"),
       kWhite);
  char seconds[32];
  // Recording is tested first, so its line wins if the dummy is in playback mode as well.
  if (s.Recording()) {
    std::snprintf(seconds, sizeof seconds, " %.1f / %.0f s",
                  static_cast<double>(s.Take().size()) * training::kTickMs / 1000.0,
                  training::kTakeTicks * training::kTickMs / 1000.0);
    const std::string line = "● " + T("录制中") + " (" + recordFrom + ")" + seconds;
    // Right-aligned to end at x = 744, the same 6 pixel margin as on the left of the 750 pixel
    // panel.
    text(744 - width(line), 3, line, kRed);
  } else if (s.Dummy() == training::DummyMode::Playback) {
    std::snprintf(seconds, sizeof seconds, " %.1f / %.1f s",
                  static_cast<double>(s.PlaybackTick()) * training::kTickMs / 1000.0,
                  static_cast<double>(s.Take().size()) * training::kTickMs / 1000.0);
    const std::string line = "▶ " + T("回放") + seconds;
    // White marks a playback with an empty take, cyan one that has ticks to play.
    text(744 - width(line), 3, line, s.Take().empty() ? kWhite : kCyan);
  }

  // Each player's last inputs, newest first, with the ticks each was held.
  for (int p = 1; p <= 2; ++p) {
    const CRect& box = p == 1 ? kInputs1 : kInputs2;
    text(box.left + 4, box.top + 2, "P" + std::to_string(p), kYellow);
    int y = box.top + 2 + kLine;
    const auto& inputs = s.Inputs(p);
    // Walked backwards because the session keeps the newest entry last.
    for (auto e = inputs.rbegin(); e != inputs.rend(); ++e, y += kLine) {
      text(box.left + 4, y, InputText(e->held), kWhite);
      // Capped at three digits so that a long hold cannot grow into the input text: 1200 ticks
      // show as 999.
      const std::string ticks = std::to_string(std::min(e->ticks, 999));
      text(box.right - 4 - width(ticks), y, ticks, kWhite);
    }
  }

  // The combos, under the health bars.
  for (int p = 1; p <= 2; ++p) {
    const training::Combo& c = s.ComboBy(p);
    if (c.hits == 0) continue;
    // Yellow while the combo runs. An ended one stays in white for as long as the session keeps
    // its hits above 0.
    text(p == 1 ? 152 : 494, 98,
         T("连击") + " " + std::to_string(c.hits) + "  " + T("伤害") + " " + std::to_string(c.damage),
         c.running ? kYellow : kWhite);
  }

  // The frame data of the last attack begun.
  const int x = kFramePanel.left + 6;
  int y = kFramePanel.top + 4;
  const auto& attack = s.Attack();
  if (!attack) {
    text(x, y, T("帧数据") + ": " + T("出招后显示"), kWhite);
  } else {
    const AttackFrames& f = attack->frames;
    // The player number is shown beside the name because both players can pick the same fighter.
    text(x, y,
         T("帧数据") + ": P" + std::to_string(attack->player) + " " + assets::kFighterNames[f.attacker] + " " +
             T("攻击") + std::to_string(f.attack),
         kYellow);
    y += kLine + 2;
    text(x, y,
         T("发生") + " " + std::to_string(f.startup) + "   " + T("持续") + " " + std::to_string(f.active) + "   " +
             T("收招") + " " + std::to_string(f.recovery) + "   " + T("共") + " " + std::to_string(f.Total()) + " " +
             T("帧"),
         kWhite);
    y += kLine + 2;
    // The advantage and damage figures are shown just for an attack that connects; otherwise one
    // line of text takes their place.
    if (f.connects) {
      text(x, y,
           T("命中") + " " + Signed(f.onHit) + "   " + T("被防") + " " + Signed(f.onGuard) + "   " + T("伤害") +
               " " + std::to_string(f.damage) + (f.knocksDown ? "   " + T("击倒") : std::string()),
           kWhite);
    } else {
      text(x, y, T("打不中站着的对手"), kWhite);
    }
  }
  // The old font goes back first: a font must not be deleted while it is selected into a device
  // context.
  m_memDC.SelectObject(previousFont);
  font.DeleteObject();
}
