// The game's side of sound: named effects and music, the player's mute and
// the two volumes. Whatever is muted or at volume 0 never reaches the output.
#pragma once

#include <string>

#include "audio/SoundOutput.h"

namespace audio {

class SoundBoard {
 public:
  static constexpr int kDefaultMusicVolume = 50;
  static constexpr int kDefaultEffectsVolume = 100;

  SoundBoard() : m_out(&m_silent) {}
  explicit SoundBoard(ISoundOutput* out) : m_out(out ? out : &m_silent) {}
  SoundBoard(const SoundBoard&) = delete;
  SoundBoard& operator=(const SoundBoard&) = delete;

  // Sends everything from now on to `out` (null: nowhere); the music that
  // should be playing starts there.
  void SetOutput(ISoundOutput* out);

  // A named effect (SoundCatalogue.h), e.g. kPause or kResume.
  void Effect(const std::string& name);
  // The music that should play; the same name again keeps it going. An
  // empty name stops the music.
  void Music(const std::string& name);
  const std::string& CurrentMusic() const { return m_music; }

  void SetMuted(bool muted);
  bool Muted() const { return m_muted; }
  // While held down (a paused fight), the music plays at a quarter of its
  // volume; the volume setting itself is kept.
  void SetMusicLowered(bool lowered);
  bool MusicLowered() const { return m_lowered; }
  // Percent, kept within 0..100.
  void SetMusicVolume(int percent);
  void SetEffectsVolume(int percent);
  int MusicVolume() const { return m_musicVolume; }
  int EffectsVolume() const { return m_effectsVolume; }

  // Mute and volumes from the settings file ("audio.mute",
  // "audio.music_volume", "audio.effects_volume"), and back.
  void LoadSettings();
  void SaveSettings() const;

 private:
  int AudibleMusicVolume() const { return m_muted ? 0 : m_lowered ? m_musicVolume / 4 : m_musicVolume; }

  SilentOutput m_silent;
  ISoundOutput* m_out;
  std::string m_music;
  bool m_muted = false;
  bool m_lowered = false;
  int m_musicVolume = kDefaultMusicVolume;
  int m_effectsVolume = kDefaultEffectsVolume;
};

}  // namespace audio
