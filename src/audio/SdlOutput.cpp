#include "audio/SdlOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "audio/SoundCatalogue.h"

namespace audio {

namespace {

int MixVolume(int percent) { return std::clamp(percent, 0, 100) * MIX_MAX_VOLUME / 100; }

// Sound libraries may print their own complaints when a device is missing
// (several lines each); the player gets our one line instead. While they look,
// the program's stderr goes to a memory file; afterwards the game's own lines
// written meanwhile (by any thread: "vantrok: ...") go on to the real stderr,
// in order, and the libraries' lines are dropped.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    m_capture = ::memfd_create("vantrok-stderr", MFD_CLOEXEC);
    if (m_saved >= 0 && m_capture >= 0) ::dup2(m_capture, STDERR_FILENO);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (m_saved >= 0 && m_capture >= 0) ::dup2(m_saved, STDERR_FILENO);
    if (m_saved >= 0) ::close(m_saved);
    if (m_capture < 0) return;
    PassOnOurLines();
    ::close(m_capture);
  }

 private:
  void PassOnOurLines() const {
    // At most 1 MiB is looked at: the libraries' chatter is a few lines.
    std::string text(1 << 20, '\0');
    const ssize_t n = ::pread(m_capture, text.data(), text.size(), 0);
    if (n <= 0) return;
    text.resize(static_cast<std::size_t>(n));
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      if (text.compare(start, 9, "vantrok: ") == 0) {
        const ssize_t written = ::write(STDERR_FILENO, text.data() + start, end - start);
        (void)written;  // nowhere to say that stderr failed
      }
      start = end;
    }
  }

  int m_saved = -1;
  int m_capture = -1;
};

// The largest sound file read, effect or music.
constexpr off_t kMaxFileBytes = 32 << 20;

// Reads a whole regular file of at most kMaxFileBytes. A pipe, a device or a
// folder is refused without waiting on it.
// `*absent` tells a missing file from one refused.
bool ReadRegularFile(const std::string& path, std::string* bytes, std::string* why, bool* absent) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  *absent = fd < 0 && errno == ENOENT;
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    ok = false;
  } else if (ok && st.st_size > kMaxFileBytes) {
    *why = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    ok = false;
  }
  if (ok) {
    bytes->assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
  }
  ::close(fd);
  return ok;
}

// An Ogg Vorbis stream read from memory by libvorbisfile.
class VorbisMemory {
 public:
  explicit VorbisMemory(const std::string& bytes) : m_bytes(bytes) {
    const ov_callbacks callbacks{&Read, &Seek, nullptr, &Tell};
    m_open = ov_open_callbacks(this, &m_file, nullptr, 0, callbacks) == 0;
  }
  ~VorbisMemory() {
    if (m_open) ov_clear(&m_file);
  }
  VorbisMemory(const VorbisMemory&) = delete;
  VorbisMemory& operator=(const VorbisMemory&) = delete;

  bool Open() const { return m_open; }
  OggVorbis_File* File() { return &m_file; }

 private:
  static size_t Read(void* out, size_t size, size_t count, void* self) {
    auto* v = static_cast<VorbisMemory*>(self);
    const std::size_t want = size * count;
    const std::size_t n = std::min(want, v->m_bytes.size() - v->m_at);
    std::memcpy(out, v->m_bytes.data() + v->m_at, n);
    v->m_at += n;
    return size ? n / size : 0;
  }
  static int Seek(void* self, ogg_int64_t offset, int whence) {
    auto* v = static_cast<VorbisMemory*>(self);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(v->m_at);
    if (whence == SEEK_END) base = static_cast<ogg_int64_t>(v->m_bytes.size());
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(v->m_bytes.size())) return -1;
    v->m_at = static_cast<std::size_t>(to);
    return 0;
  }
  static long Tell(void* self) { return static_cast<long>(static_cast<VorbisMemory*>(self)->m_at); }

  const std::string& m_bytes;
  std::size_t m_at = 0;
  OggVorbis_File m_file{};
  bool m_open = false;
};

// The stream's channels and rate, when the decoder can play them.
bool StreamShape(OggVorbis_File* file, int* channels, long* rate) {
  const vorbis_info* info = ov_info(file, -1);
  if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1000 || info->rate > 192000) {
    return false;
  }
  // Chained streams that change shape are not the game's.
  for (long link = 0; link < ov_streams(file); ++link) {
    const vorbis_info* l = ov_info(file, static_cast<int>(link));
    if (!l || l->channels != info->channels || l->rate != info->rate) return false;
  }
  *channels = info->channels;
  *rate = info->rate;
  return true;
}

void PutLe(std::string* out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Decodes a whole effect into a WAV file in memory (16-bit PCM), which the
// mixer converts for the device. Stops, and refuses the sound, as soon as it
// passes `maxSeconds`: a small file may decode to hours.
std::optional<std::string> DecodeEffect(const std::string& bytes, int maxSeconds, std::string* why) {
  VorbisMemory vorbis(bytes);
  int channels = 0;
  long rate = 0;
  if (!vorbis.Open() || !StreamShape(vorbis.File(), &channels, &rate)) {
    *why = "damaged";
    return std::nullopt;
  }
  const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
  const std::size_t maxBytes = static_cast<std::size_t>(maxSeconds) * static_cast<std::size_t>(rate) * frameBytes;
  auto tooLong = [&] {
    *why = "plays longer than " + std::to_string(maxSeconds) + " s";
    return std::nullopt;
  };
  const ogg_int64_t declared = ov_pcm_total(vorbis.File(), -1);
  if (declared > 0 && static_cast<std::uint64_t>(declared) * frameBytes > maxBytes) return tooLong();
  std::string wav(44, '\0');
  char buffer[8192];
  int section = 0;
  while (true) {
    const long n = ov_read(vorbis.File(), buffer, sizeof buffer, 0, 2, 1, &section);
    if (n == OV_HOLE) continue;  // a gap in the data, which the decoder skips
    if (n < 0) {
      *why = "damaged";
      return std::nullopt;
    }
    if (n == 0) break;
    if (wav.size() - 44 + static_cast<std::size_t>(n) > maxBytes) return tooLong();
    wav.append(buffer, static_cast<std::size_t>(n));
  }
  const std::uint32_t data = static_cast<std::uint32_t>(wav.size() - 44);
  std::string header = "RIFF";
  PutLe(&header, 36 + data, 4);
  header += "WAVEfmt ";
  PutLe(&header, 16, 4);
  PutLe(&header, 1, 2);  // PCM
  PutLe(&header, static_cast<std::uint32_t>(channels), 2);
  PutLe(&header, static_cast<std::uint32_t>(rate), 4);
  PutLe(&header, static_cast<std::uint32_t>(rate * static_cast<long>(frameBytes)), 4);
  PutLe(&header, static_cast<std::uint32_t>(frameBytes), 2);
  PutLe(&header, 16, 2);
  header += "data";
  PutLe(&header, data, 4);
  wav.replace(0, 44, header);
  return wav;
}

// Checks a music file before the mixer streams it: a sound the decoder can
// play, no longer than `maxSeconds`.
bool CheckMusic(const std::string& bytes, int maxSeconds, std::string* why) {
  VorbisMemory vorbis(bytes);
  int channels = 0;
  long rate = 0;
  if (!vorbis.Open() || !StreamShape(vorbis.File(), &channels, &rate)) {
    *why = "damaged";
    return false;
  }
  const ogg_int64_t frames = ov_pcm_total(vorbis.File(), -1);
  if (frames < 0) {
    *why = "damaged";
    return false;
  }
  if (frames > static_cast<ogg_int64_t>(maxSeconds) * rate) {
    *why = "plays longer than " + std::to_string(maxSeconds / 60) + " min";
    return false;
  }
  return true;
}

void SayRefused(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "vantrok: sound %s not used: %s\n", path.c_str(), why.c_str());
}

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
  // Everything is read and decoded before the lock is taken: the game's
  // calls wait on none of it.
  std::map<std::string, Mix_Chunk*> effects;
  std::map<std::string, Mix_Music*> music;
  std::list<std::string> musicBytes;
  std::vector<std::string> missing;
  if (working) {
    Mix_Init(MIX_INIT_OGG);
    Mix_AllocateChannels(24);
    for (const std::string& name : AllEffects()) {
      const std::string path = folder + "/" + name + kSoundExtension;
      std::string bytes;
      std::string why;
      std::optional<std::string> wav;
      bool absent = false;
      if (!ReadRegularFile(path, &bytes, &why, &absent)) {
        if (!absent) SayRefused(path, why);  // a missing file counts below
      } else if (!(wav = DecodeEffect(bytes, kMaxEffectSeconds, &why))) {
        if (why != "damaged") SayRefused(path, why);
      }
      Mix_Chunk* chunk =
          wav ? Mix_LoadWAV_RW(SDL_RWFromConstMem(wav->data(), static_cast<int>(wav->size())), 1)
              : nullptr;
      if (chunk) effects[name] = chunk;
      else missing.push_back(name);
    }
    for (const std::string& name : AllMusic()) {
      const std::string path = folder + "/" + name + kSoundExtension;
      std::string bytes;
      std::string why;
      Mix_Music* loaded = nullptr;
      bool absent = false;
      if (!ReadRegularFile(path, &bytes, &why, &absent) || !CheckMusic(bytes, kMaxMusicSeconds, &why)) {
        SayRefused(path, why);
      } else {
        // The mixer streams from these bytes for as long as the music lives.
        musicBytes.push_back(std::move(bytes));
        const std::string& kept = musicBytes.back();
        loaded = Mix_LoadMUS_RW(SDL_RWFromConstMem(kept.data(), static_cast<int>(kept.size())), 1);
        if (!loaded) {
          SayRefused(path, Mix_GetError());
          musicBytes.pop_back();
        }
      }
      music[name] = loaded;
    }
    if (!missing.empty()) {
      problem = std::to_string(missing.size()) + " sound effect(s) missing or damaged in " +
                folder + " (first: " + missing.front() + ")";
    }
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_folder = folder;
  m_effects = std::move(effects);
  m_music = std::move(music);
  m_musicBytes = std::move(musicBytes);
  m_missing = std::move(missing);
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

void SdlOutput::StartMusicLocked() {
  Mix_HaltMusic();
  Mix_VolumeMusic(MixVolume(m_musicVolume));
  if (m_wantedMusic.empty()) return;
  // Read when the device opened; music that could not be read stays silent.
  const auto it = m_music.find(m_wantedMusic);
  if (it != m_music.end() && it->second) Mix_FadeInMusic(it->second, -1, 200);
}

}  // namespace audio
