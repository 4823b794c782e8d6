/*
 * Turns the player's sound choices into calls on the current output. Effects that would be
 * inaudible are dropped here, but music keeps running at volume 0, so unmuting only has to raise
 * the volume. Changes to mute, lowering or music volume all send a freshly computed audible
 * volume.
 */
#include "audio/SoundBoard.h"

#include <algorithm>
#include <cstdio>

#include "settings/Settings.h"

namespace audio {

namespace {
constexpr const char* kMuteKey = "audio.mute";
constexpr const char* kMusicKey = "audio.music_volume";
constexpr const char* kEffectsKey = "audio.effects_volume";
}  // namespace

// The old output is called once more here, so it must still be alive; effects it is sounding are
// left to finish.
void SoundBoard::SetOutput(ISoundOutput* out) {
  m_out->StopMusic();
  m_out = out ? out : &m_silent;
  if (!m_music.empty()) m_out->PlayMusic(m_music, AudibleMusicVolume());
}

void SoundBoard::Effect(const std::string& name) {
  // Keeps the volume passed on within the 1..100 that PlayEffect expects.
  if (m_muted || m_effectsVolume == 0) return;
  m_out->PlayEffect(name, m_effectsVolume);
}

void SoundBoard::Music(const std::string& name) {
  if (name == m_music) return;
  // Remembered even while muted, so SetOutput can start it on a new output.
  m_music = name;
  if (name.empty()) m_out->StopMusic();
  else m_out->PlayMusic(name, AudibleMusicVolume());
}

void SoundBoard::SetMuted(bool muted) {
  if (muted == m_muted) return;
  m_muted = muted;
  if (muted) m_out->StopEffects();
  m_out->SetMusicVolume(AudibleMusicVolume());
}

void SoundBoard::SetMusicLowered(bool lowered) {
  if (lowered == m_lowered) return;
  m_lowered = lowered;
  // At volume 50, lowering sends 50 / 4 = 12 while m_musicVolume stays 50.
  m_out->SetMusicVolume(AudibleMusicVolume());
}

void SoundBoard::SetMusicVolume(int percent) {
  m_musicVolume = std::clamp(percent, 0, 100);
  m_out->SetMusicVolume(AudibleMusicVolume());
}

void SoundBoard::SetEffectsVolume(int percent) {
  m_effectsVolume = std::clamp(percent, 0, 100);
  if (m_effectsVolume == 0) m_out->StopEffects();
}

void SoundBoard::LoadSettings() {
  const settings::Settings& s = settings::AppSettings();
  SetMuted(s.GetBool(kMuteKey, false));
  SetMusicVolume(s.GetInt(kMusicKey, kDefaultMusicVolume, 0, 100));
  SetEffectsVolume(s.GetInt(kEffectsKey, kDefaultEffectsVolume, 0, 100));
}

void SoundBoard::SaveSettings() const {
  settings::Settings& s = settings::AppSettings();
  s.SetBool(kMuteKey, m_muted);
  // Stores the full setting, so saving while muted or lowered does not lose it.
  s.SetInt(kMusicKey, m_musicVolume);
  s.SetInt(kEffectsKey, m_effectsVolume);
  settings::SaveAndTell(s);
}

}  // namespace audio
