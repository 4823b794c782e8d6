// Sound through the machine's sound device (SDL2 audio with SDL2_mixer).
//
// The device is opened and the effects and music are read on a worker thread,
// so a slow or broken sound system never holds up the game: until it is ready
// effects are dropped, and the music asked for starts as soon as it is. The
// worker holds no lock while it reads or decodes, so the game's calls never
// wait on a file. Only regular files are read, and a sound that would decode
// to more than kMaxEffectSeconds (an effect) or kMaxMusicSeconds (music) is
// refused with one line on stderr. When there is no usable device the game
// plays silently and Open's message says why.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/SoundOutput.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace audio {

class SdlOutput : public ISoundOutput {
 public:
  // Samples per channel of the device's buffer: 512 at 44.1 kHz is 11.6 ms,
  // so an effect starts within two buffers (23 ms) of its call.
  static constexpr int kBufferSamples = 512;
  static constexpr int kRate = 44100;
  // The longest sound kept: effects are decoded whole, music is streamed.
  static constexpr int kMaxEffectSeconds = 5;
  static constexpr int kMaxMusicSeconds = 5 * 60;

  SdlOutput() = default;
  ~SdlOutput() override;
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  // Starts opening the device and reading the sounds from `folder` (the
  // catalogue's files). When something is wrong (no device, files missing or
  // damaged) one line goes to stderr; nothing when everything works.
  void Open(const std::string& folder);
  // Waits until the opening has finished; true when the device works.
  bool WaitUntilOpen();
  // The line about what went wrong, once opening has finished.
  std::string Problem() const;
  // The effects that could not be read (missing or damaged files).
  std::vector<std::string> MissingSounds() const;

  void PlayEffect(const std::string& name, int volume) override;
  void StopEffects() override;
  void PlayMusic(const std::string& name, int volume) override;
  void SetMusicVolume(int volume) override;
  void StopMusic() override;

 private:
  void OpenNow(const std::string& folder);
  void StartMusicLocked();

  std::thread m_opener;
  mutable std::mutex m_lock;
  bool m_finished = false;
  bool m_working = false;
  std::string m_folder;
  std::string m_problem;
  std::vector<std::string> m_missing;
  std::map<std::string, Mix_Chunk*> m_effects;
  std::map<std::string, _Mix_Music*> m_music;  // null: could not be read
  std::list<std::string> m_musicBytes;          // the files the music streams from
  std::string m_wantedMusic;
  int m_musicVolume = 0;
  std::atomic<bool> m_ready{false};
};

}  // namespace audio
