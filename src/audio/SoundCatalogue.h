// Every sound the game plays: the names the game calls them by, which are
// also their file names under sounds/ ("<name>.ogg"). The sound generator
// writes exactly these files.
#pragma once

#include <array>
#include <string>

namespace audio {

constexpr const char* kSoundFolder = "sounds";
constexpr const char* kSoundExtension = ".ogg";

// Effects.
constexpr const char* kMenuHover = "menu_hover";
constexpr const char* kMenuClick = "menu_click";
constexpr const char* kPick = "pick";
constexpr const char* kFightStart = "fight_start";
constexpr const char* kGuard = "guard";
constexpr const char* kJump = "jump";
constexpr const char* kLand = "land";
constexpr const char* kKnockDown = "knockdown";
constexpr const char* kGameOver = "game_over";
constexpr const char* kPause = "pause";
constexpr const char* kResume = "resume";

// Per fighter and attack: "swing_<fighter>_<n>" and "hit_<fighter>_<n>" with
// the fighter's lower-case name and n the attack 1..6.
constexpr int kFighterCount = 2;
constexpr int kAttackCount = 6;
constexpr const char* kFighterKeys[kFighterCount] = {"velmora", "zantho"};

inline std::string SwingSound(int fighter, int attack) {
  return std::string("swing_") + kFighterKeys[fighter] + "_" + std::to_string(attack);
}
inline std::string HitSound(int fighter, int attack) {
  return std::string("hit_") + kFighterKeys[fighter] + "_" + std::to_string(attack);
}

constexpr std::array<const char*, 11> kPlainEffects = {
    kMenuHover, kMenuClick, kPick, kFightStart, kGuard, kJump,
    kLand,      kKnockDown, kGameOver, kPause,   kResume};

// Music loops: the menus' and one per stage scene (scene 0..2).
constexpr const char* kMenuMusic = "music_menu";
constexpr std::array<const char*, 3> kSceneMusic = {"music_scene1", "music_scene2",
                                                    "music_scene3"};
// Every loop lasts at least this long.
constexpr double kMinLoopSeconds = 45.0;

// All effect names, plain ones first, then the swings and hits.
inline std::array<std::string, kPlainEffects.size() + 2 * kFighterCount * kAttackCount>
AllEffects() {
  std::array<std::string, kPlainEffects.size() + 2 * kFighterCount * kAttackCount> all;
  std::size_t i = 0;
  for (const char* e : kPlainEffects) all[i++] = e;
  for (int f = 0; f < kFighterCount; ++f) {
    for (int a = 1; a <= kAttackCount; ++a) {
      all[i++] = SwingSound(f, a);
      all[i++] = HitSound(f, a);
    }
  }
  return all;
}

inline std::array<std::string, 4> AllMusic() {
  return {kMenuMusic, kSceneMusic[0], kSceneMusic[1], kSceneMusic[2]};
}

}  // namespace audio
