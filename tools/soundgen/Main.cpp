// Writes every sound the game plays: the effects and the music loops, as Ogg
// Vorbis files named after the sound catalogue.
//
//   vantrok_soundgen --out DIR
//
// Everything is synthesized here from code; same program, same bytes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Effects.h"
#include "OggWriter.h"
#include "audio/SoundCatalogue.h"

namespace fs = std::filesystem;
using namespace soundgen;

namespace {

constexpr float kEffectQuality = 0.5f;
constexpr float kMusicQuality = 0.3f;

bool Write(const fs::path& dir, const Sound& sound, float quality) {
  const fs::path path = dir / (sound.name + audio::kSoundExtension);
  if (WriteOgg(path.string(), sound, quality)) return true;
  std::fprintf(stderr, "vantrok_soundgen: cannot write %s\n", path.string().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: vantrok_soundgen --out DIR\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: vantrok_soundgen --out DIR\n");
    return 2;
  }
  std::error_code ec;
  fs::create_directories(out, ec);

  // Two workers share the loops (the longest work); the effects go alongside.
  const auto music = audio::AllMusic();
  std::vector<char> results(music.size() + 1, 1);
  {
    std::vector<std::jthread> workers;
    for (int w = 0; w < 2; ++w) {
      workers.emplace_back([&, w] {
        for (std::size_t m = static_cast<std::size_t>(w); m < music.size(); m += 2) {
          results[m] = Write(out, MakeMusic(music[m]), kMusicQuality);
        }
      });
    }
    bool ok = true;
    for (const Sound& s : MakeEffects()) ok = Write(out, s, kEffectQuality) && ok;
    results[music.size()] = ok;
  }
  for (char r : results) {
    if (!r) return 1;
  }
  return 0;
}
