// The match around a fight in the window: the rules the player chose, the
// best of three's timer, round marks and announcements, who won, and the
// pause when the player looks away.
#include <cstdio>
#include <string>

#include "platform/Text.h"
#include "settings/Settings.h"
#include "view/MatchText.h"
#include "view/NetPlay.h"
#include "view/TextCache.h"
#include "view/VantrokView.h"

namespace {

constexpr const char* kRulesKey = "match.rules";
constexpr const char* kGameRulesKey = "game.rules";
constexpr COLORREF kShadow = RGB(0, 0, 0);

// Writes `text` with its top edge at `top`, centred on `centreX`, over a
// black shadow one step down and right.
void CentredText(CDC& dc, const std::string& text, int centreX, int top, int height, COLORREF colour) {
  if (text.empty()) return;
  CFont font;
  font.CreateFont(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
  // The same texts come every frame: laid down once.
  const TextMask& laid = CachedText(text, font.Spec());
  const int left = centreX - laid.size.cx / 2;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kShadow);
  dc.TextOut(left + 2, top + 2, laid);
  dc.SetTextColor(colour);
  dc.TextOut(left, top, laid);
  font.DeleteObject();
}

}  // namespace

void CVantrokView::LoadMatchRules() {
  const std::string rules = settings::AppSettings().GetChoice(kRulesKey, {"single", "best-of-three"}, "single");
  m_matchRules = rules == "best-of-three" ? MatchRules::BestOfThree : MatchRules::Single;
  // Anything but "competitive" is the classic game.
  const std::string game = settings::AppSettings().GetString(kGameRulesKey, "classic");
  if (!GameRulesFromName(game.c_str(), &m_gameRules)) m_gameRules = GameRules::Classic;
}

void CVantrokView::SetGameRules(GameRules rules) {
  m_gameRules = rules;
  settings::Settings& file = settings::AppSettings();
  file.Set(kGameRulesKey, GameRulesName(rules));
  std::string message;
  if (!file.Save(&message)) std::fprintf(stderr, "vantrok: %s\n", message.c_str());
}

void CVantrokView::SetMatchRules(MatchRules rules) {
  m_matchRules = rules;
  settings::Settings& file = settings::AppSettings();
  file.Set(kRulesKey, rules == MatchRules::BestOfThree ? "best-of-three" : "single");
  settings::SaveAndTell(file);
}

void CVantrokView::DrawMatchHud() {
  const bool rounds = m_fight.Rules() == MatchRules::BestOfThree;
  // A competitive single fight has a timer too.
  if (!rounds && !m_fight.Timed()) return;
  // The timer at the top, between the health bars; red in the last ten
  // seconds.
  const int seconds = match_text::SecondsLeft(m_fight);
  CentredText(m_memDC, std::to_string(seconds), kPlayWidth / 2, 52, 36,
              seconds <= 10 ? RGB(255, 60, 60) : RGB(255, 255, 255));
  if (!rounds) return;
  // Round wins as marks under the health bars, from the middle outwards:
  // gold for a round won, dark for one still to win.
  const MatchState& m = m_fight.Match();
  CBrush gold;
  CBrush dark;
  gold.CreateSolidBrush(RGB(255, 200, 0));
  dark.CreateSolidBrush(RGB(60, 60, 60));
  CBrush* previousBrush = m_memDC.SelectObject(&dark);
  for (int i = 0; i < kRoundsToWin; ++i) {
    m_memDC.SelectObject(i < m.wins1 ? &gold : &dark);
    m_memDC.Rectangle(242 - 16 * i, 98, 256 - 16 * i, 112);
    m_memDC.SelectObject(i < m.wins2 ? &gold : &dark);
    m_memDC.Rectangle(494 + 16 * i, 98, 508 + 16 * i, 112);
  }
  m_memDC.SelectObject(previousBrush);
  gold.DeleteObject();
  dark.DeleteObject();
  // "K.O." or "Time" after a round, "Round 2" or "Final Round" before one.
  CentredText(m_memDC, match_text::Announcement(m_fight), kPlayWidth / 2, 150, 60, RGB(255, 220, 0));
}

void CVantrokView::DrawWinner(int top) {
  const match_text::GameOverTexts texts = match_text::GameOver(m_fight);
  // How it ended above the banner; who won below the prompt.
  CentredText(m_memDC, texts.headline, kPlayWidth / 2, 100, 46, RGB(255, 220, 0));
  CentredText(m_memDC, texts.side, kPlayWidth / 2, top, 24, RGB(255, 255, 255));
  CentredText(m_memDC, texts.result, kPlayWidth / 2, top + 26, 40, RGB(255, 220, 0));
}

void CVantrokView::OnPause() {
  // Opening the menu that holds this item paused the fight: choosing the
  // item keeps it paused.
  if (m_pausedWhileAway && IsPaused()) {
    m_pausedWhileAway = false;
    return;
  }
  TogglePause();
}

void CVantrokView::PauseWhileAway() {
  if (m_gameState != kStateFight || m_netPlay || IsPlayingBack() || m_paused) return;
  TogglePause();
  m_pausedWhileAway = true;
}
