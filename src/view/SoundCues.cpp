// Sound follows the game: once a tick (and after a click or a key) the view
// compares what it sees now with what it saw last time, and each change it
// finds is a sound. Menus: the highlight moving onto an entry, choosing a
// mode, picking a fighter. Fights: an attack, jump or knock-down starting, a
// jump ending, a blow taking health (guarded or not), the fight ending, a
// pause and its end. Music: the menus' loop on the splash, the mode menu and
// the pick screens, the scene's loop in a fight, following the Scene menu.
// Nothing here changes the game.
#include <cstring>

#include "audio/SoundCatalogue.h"
#include "graphics/AssetCatalogue.h"
#include "view/VantrokView.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

bool IsGuard(const std::string& a) { return StartsWith(a, "防御"); }
bool IsJump(const std::string& a) { return StartsWith(a, "跳跃"); }
bool IsDown(const std::string& a) { return StartsWith(a, "倒地"); }
// 1..6 for an attack action ("攻击3L"), else 0.
int AttackOf(const std::string& a) {
  if (!StartsWith(a, "攻击") || a.size() < std::strlen("攻击") + 1) return 0;
  const char n = a[std::strlen("攻击")];
  return n >= '1' && n <= '6' ? n - '0' : 0;
}

// The action began since the last look: a new action, or the same one
// started over.
bool Began(const FighterWatch& now, const FighterWatch& was) {
  return now.action != was.action || now.frame < was.frame;
}

bool InFight(int state) {
  return state == CVantrokView::kStateFight || state == CVantrokView::kStateGameOver;
}

FighterWatch Watch(const CMyRole& role) {
  FighterWatch w;
  w.name = role.GetName().str();
  w.action = role.GetAction().str();
  w.frame = role.GetFrameIndex();
  w.hp = role.GetHp();
  return w;
}

}  // namespace

void CVantrokView::SetSoundOutput(audio::ISoundOutput* output) { m_sound.SetOutput(output); }

void CVantrokView::ObserveSounds() {
  SoundWatch now;
  now.valid = true;
  now.state = m_gameState;
  now.scene = InFight(now.state) ? m_fight.Stage().scene : 0;
  now.hover = HighlightedEntry();
  now.paused = IsPaused();
  now.fighters[0] = Watch(m_fight.Role(1));
  now.fighters[1] = Watch(m_fight.Role(2));
  const SoundWatch was = m_soundWatch;
  now.gameOverSounded = was.gameOverSounded;

  const bool fight = InFight(now.state);
  // The music steps back while a fight is paused.
  m_sound.SetMusicLowered(now.paused);
  m_sound.Music(fight ? audio::kSceneMusic[static_cast<std::size_t>(now.scene % 3)]
                      : audio::kMenuMusic);

  const bool fightBegins = now.state == kStateFight && was.state != kStateFight;
  if (!fight || fightBegins) now.gameOverSounded = false;

  if (was.valid) {
    const bool menu = now.state == kStateModeMenu || now.state == kStatePick1 ||
                      now.state == kStatePick2;
    if (menu && now.state == was.state && now.hover >= 0 && now.hover != was.hover) {
      m_sound.Effect(audio::kMenuHover);
    }
    if (was.state == kStateModeMenu && now.state == kStatePick1) m_sound.Effect(audio::kMenuClick);
    if (was.state == kStatePick1 && now.state == kStatePick2) m_sound.Effect(audio::kPick);
    if (fightBegins) m_sound.Effect(audio::kFightStart);
    if (now.paused && !was.paused) m_sound.Effect(audio::kPause);
    if (!now.paused && was.paused && now.state == kStateFight) m_sound.Effect(audio::kResume);

    if (fight && InFight(was.state) && !fightBegins) {
      for (int i = 0; i < 2; ++i) {
        const FighterWatch& f = now.fighters[i];
        const FighterWatch& before = was.fighters[i];
        const FighterWatch& other = now.fighters[1 - i];
        const int self = assets::FighterIndex(f.name);
        if (const int attack = AttackOf(f.action); attack != 0 && self >= 0 && Began(f, before)) {
          m_sound.Effect(audio::SwingSound(self, attack));
        }
        if (IsJump(f.action) && Began(f, before)) m_sound.Effect(audio::kJump);
        if (IsJump(before.action) && !IsJump(f.action)) m_sound.Effect(audio::kLand);
        if (f.hp < before.hp) {
          // The attacker still shows the blow that landed.
          const int attacker = assets::FighterIndex(other.name);
          if (IsGuard(f.action)) {
            m_sound.Effect(audio::kGuard);
          } else if (attacker >= 0) {
            const int attack = AttackOf(other.action);
            m_sound.Effect(audio::HitSound(attacker, attack != 0 ? attack : 1));
          }
        }
        if (IsDown(f.action) && Began(f, before)) m_sound.Effect(audio::kKnockDown);
      }
    }
  }
  // The fight is over when a fighter has no health left (the game-over
  // screen follows on the next tick) or the players end it.
  const bool over = now.state == kStateGameOver ||
                    (now.state == kStateFight && (now.fighters[0].hp == 0 || now.fighters[1].hp == 0));
  if (fight && over && !now.gameOverSounded) {
    m_sound.Effect(audio::kGameOver);
    now.gameOverSounded = true;
  }
  m_soundWatch = now;
}

void CVantrokView::OnToggleMute() {
  m_sound.SetMuted(!m_sound.Muted());
  m_sound.SaveSettings();
}

void CVantrokView::OnUpdateMute(CCmdUI* ui) { ui->SetCheck(m_sound.Muted() ? 1 : 0); }

void CVantrokView::OnMusicVolume(int percent) {
  m_sound.SetMusicVolume(percent);
  m_sound.SaveSettings();
}

void CVantrokView::OnUpdateMusicVolume(CCmdUI* ui, int percent) {
  ui->SetCheck(m_sound.MusicVolume() == percent ? 1 : 0);
}

void CVantrokView::OnEffectsVolume(int percent) {
  m_sound.SetEffectsVolume(percent);
  m_sound.SaveSettings();
  // A sample of the new level.
  m_sound.Effect(audio::kMenuClick);
}

void CVantrokView::OnUpdateEffectsVolume(CCmdUI* ui, int percent) {
  ui->SetCheck(m_sound.EffectsVolume() == percent ? 1 : 0);
}
