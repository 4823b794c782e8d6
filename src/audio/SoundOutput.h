// Where the game's sounds go: a sound device, or a recording for tests. The
// game itself talks to a SoundBoard (SoundBoard.h), which holds the player's
// mute and volume choices and passes on only what should be heard.
#pragma once

#include <string>

namespace audio {

class ISoundOutput {
 public:
  virtual ~ISoundOutput() = default;
  // Starts the named effect once, at `volume` percent (1..100). Several
  // effects sound at once.
  virtual void PlayEffect(const std::string& name, int volume) = 0;
  // Silences every effect still sounding.
  virtual void StopEffects() = 0;
  // Starts the named music loop (ending any other), repeating until stopped.
  virtual void PlayMusic(const std::string& name, int volume) = 0;
  virtual void SetMusicVolume(int volume) = 0;  // 0..100
  virtual void StopMusic() = 0;
};

// No sound at all.
class SilentOutput : public ISoundOutput {
 public:
  void PlayEffect(const std::string&, int) override {}
  void StopEffects() override {}
  void PlayMusic(const std::string&, int) override {}
  void SetMusicVolume(int) override {}
  void StopMusic() override {}
};

}  // namespace audio
