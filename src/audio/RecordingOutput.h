// A sound output without a device, for tests: keeps what reached it.
#pragma once

#include <string>
#include <vector>

#include "audio/SoundOutput.h"

namespace audio {

class RecordingOutput : public ISoundOutput {
 public:
  struct Event {
    enum class Kind { Effect, StopEffects, Music, MusicVolume, StopMusic } kind;
    std::string name;  // the effect or music, when there is one
    int volume = 0;
  };

  void PlayEffect(const std::string& name, int volume) override {
    m_events.push_back({Event::Kind::Effect, name, volume});
  }
  void StopEffects() override { m_events.push_back({Event::Kind::StopEffects, {}, 0}); }
  void PlayMusic(const std::string& name, int volume) override {
    m_music = name;
    m_musicVolume = volume;
    m_events.push_back({Event::Kind::Music, name, volume});
  }
  void SetMusicVolume(int volume) override {
    m_musicVolume = volume;
    m_events.push_back({Event::Kind::MusicVolume, {}, volume});
  }
  void StopMusic() override {
    m_music.clear();
    m_events.push_back({Event::Kind::StopMusic, {}, 0});
  }

  const std::vector<Event>& Events() const { return m_events; }
  void Clear() { m_events.clear(); }
  // The effects played since the last Clear, in order.
  std::vector<std::string> Effects() const {
    std::vector<std::string> names;
    for (const Event& e : m_events) {
      if (e.kind == Event::Kind::Effect) names.push_back(e.name);
    }
    return names;
  }
  int EffectCount(const std::string& name) const {
    int n = 0;
    for (const Event& e : m_events) n += e.kind == Event::Kind::Effect && e.name == name;
    return n;
  }
  // The loop playing now (empty for none) and its volume.
  const std::string& Music() const { return m_music; }
  int MusicVolume() const { return m_musicVolume; }

 private:
  std::vector<Event> m_events;
  std::string m_music;
  int m_musicVolume = 0;
};

}  // namespace audio
