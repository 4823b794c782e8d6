#include "audio/SdlOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "audio/SoundCatalogue.h"

namespace audio {

namespace {

int MixVolume(int percent) { return std::clamp(percent, 0, 100) * MIX_MAX_VOLUME / 100; }

// Sound libraries may print their own complaints when a device is missing
// (several lines each); the player gets our one line instead.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (m_saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (m_saved >= 0) {
      ::dup2(m_saved, STDERR_FILENO);
      ::close(m_saved);
    }
  }

 private:
  int m_saved = -1;
};

}  // namespace

SdlOutput::~SdlOutput() {
  if (m_opener.joinable()) m_opener.join();
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_working) return;
  Mix_HaltMusic();
  Mix_HaltChannel(-1);
  for (auto& [name, music] : m_music) {
    if (music) Mix_FreeMusic(music);
  }
  for (auto& [name, chunk] : m_effects) Mix_FreeChunk(chunk);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlOutput::Open(const std::string& folder) {
  if (m_opener.joinable()) return;
  m_opener = std::thread([this, folder] { OpenNow(folder); });
}

bool SdlOutput::WaitUntilOpen() {
  if (m_opener.joinable()) m_opener.join();
  std::lock_guard<std::mutex> lock(m_lock);
  return m_working;
}

std::string SdlOutput::Problem() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_problem;
}

std::vector<std::string> SdlOutput::MissingSounds() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_missing;
}

void SdlOutput::OpenNow(const std::string& folder) {
  std::string problem;
  bool working = false;
  {
    QuietStderr quiet;
    // The program's own signals stay its own: SDL would otherwise turn
    // SIGTERM and SIGINT into events nobody reads, and the game would not end.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      problem = std::string("no sound device (") + SDL_GetError() + ")";
    } else if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, kBufferSamples) != 0) {
      problem = std::string("no sound device (") + Mix_GetError() + ")";
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
      working = true;
    }
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_folder = folder;
  if (working) {
    Mix_Init(MIX_INIT_OGG);
    Mix_AllocateChannels(24);
    for (const std::string& name : AllEffects()) {
      const std::string path = folder + "/" + name + kSoundExtension;
      Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
      if (chunk) m_effects[name] = chunk;
      else m_missing.push_back(name);
    }
    if (!m_missing.empty()) {
      problem = std::to_string(m_missing.size()) + " sound effect(s) missing or damaged in " +
                folder + " (first: " + m_missing.front() + ")";
    }
  }
  m_working = working;
  m_problem = problem;
  m_finished = true;
  if (!problem.empty()) {
    std::fprintf(stderr, "vantrok: %s%s\n", problem.c_str(),
                 working ? "" : "; playing without sound");
  }
  if (working) {
    m_ready = true;
    StartMusicLocked();
  }
}

void SdlOutput::PlayEffect(const std::string& name, int volume) {
  if (!m_ready) return;
  std::lock_guard<std::mutex> lock(m_lock);
  const auto it = m_effects.find(name);
  if (it == m_effects.end()) return;
  Mix_VolumeChunk(it->second, MixVolume(volume));
  Mix_PlayChannel(-1, it->second, 0);
}

void SdlOutput::StopEffects() {
  if (!m_ready) return;
  std::lock_guard<std::mutex> lock(m_lock);
  Mix_HaltChannel(-1);
}

void SdlOutput::PlayMusic(const std::string& name, int volume) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_wantedMusic = name;
  m_musicVolume = volume;
  if (m_ready) StartMusicLocked();
}

void SdlOutput::SetMusicVolume(int volume) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_musicVolume = volume;
  if (m_ready) Mix_VolumeMusic(MixVolume(volume));
}

void SdlOutput::StopMusic() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_wantedMusic.clear();
  if (m_ready) Mix_HaltMusic();
}

_Mix_Music* SdlOutput::MusicLocked(const std::string& name) {
  const auto it = m_music.find(name);
  if (it != m_music.end()) return it->second;
  const std::string path = m_folder + "/" + name + kSoundExtension;
  Mix_Music* music = Mix_LoadMUS(path.c_str());
  if (!music) std::fprintf(stderr, "vantrok: cannot play the music %s (%s)\n", path.c_str(), Mix_GetError());
  m_music[name] = music;
  return music;
}

void SdlOutput::StartMusicLocked() {
  Mix_HaltMusic();
  Mix_VolumeMusic(MixVolume(m_musicVolume));
  if (m_wantedMusic.empty()) return;
  if (Mix_Music* music = MusicLocked(m_wantedMusic)) Mix_FadeInMusic(music, -1, 200);
}

}  // namespace audio
