// Every picture the game reads: paths, names and frame geometry.
#pragma once

#include <array>
#include <string_view>

namespace assets {

constexpr int kFighterCount = 2;
constexpr int kActionCount = 24;  // 12 kinds, each "L" then "R"
constexpr int kKindCount = 12;

constexpr const char* kFighterNames[kFighterCount] = {"Velmora", "Zantho"};

// The index of the fighter called `name`, or -1 for none of the game's.
constexpr int FighterIndex(std::string_view name) {
  for (int i = 0; i < kFighterCount; ++i) {
    if (name == kFighterNames[i]) return i;
  }
  return -1;
}
// The name of fighter `index`, or "" for none.
constexpr const char* FighterName(int index) {
  return index >= 0 && index < kFighterCount ? kFighterNames[index] : "";
}

// Kinds in strip order; the action name is the kind followed by "L" or "R".
constexpr const char* kKindNames[kKindCount] = {"倒地", "防御", "后退", "前进", "跳跃", "站立",
                                                "攻击1", "攻击2", "攻击3", "攻击4", "攻击5", "攻击6"};

// Action kinds in strip order: an action's index is its kind * 2, plus 1 for
// its "R" form.
constexpr int kKindDown = 0;
constexpr int kKindGuard = 1;
constexpr int kKindBack = 2;
constexpr int kKindForward = 3;
constexpr int kKindJump = 4;
constexpr int kKindStand = 5;
constexpr int kKindAttack1 = 6;  // attacks 1..6 are kinds 6..11
constexpr int KindOf(int action) { return action >= 0 ? action / 2 : -1; }
constexpr int ActionOf(int kind, bool left) { return kind * 2 + (left ? 0 : 1); }

// The 24 action names in strip order.
constexpr const char* kActionNames[kActionCount] = {
    "倒地L",  "倒地R",  "防御L",  "防御R",  "后退L",  "后退R",  "前进L",  "前进R",
    "跳跃L",  "跳跃R",  "站立L",  "站立R",  "攻击1L", "攻击1R", "攻击2L", "攻击2R",
    "攻击3L", "攻击3R", "攻击4L", "攻击4R", "攻击5L", "攻击5R", "攻击6L", "攻击6R"};

struct StripGeometry {
  int width;
  int height;
  int frames;
};

// Frame geometry of each kind, per fighter (the L and R strips of a kind match).
constexpr StripGeometry kStrips[kFighterCount][kKindCount] = {
    // Velmora
    {{122, 149, 19}, {77, 97, 1}, {73, 101, 6}, {97, 104, 6}, {84, 210, 14}, {78, 94, 18},
     {163, 119, 32}, {126, 68, 34}, {185, 120, 19}, {177, 114, 18}, {172, 116, 20},
     {166, 176, 20}},
    // Zantho
    {{150, 123, 12}, {83, 110, 1}, {58, 118, 6}, {63, 118, 6}, {87, 183, 13}, {64, 106, 10},
     {89, 105, 4}, {92, 145, 8}, {104, 73, 4}, {137, 131, 9}, {121, 196, 19}, {191, 160, 17}},
};

// Fighter f's strip for action a (0..23).
constexpr StripGeometry Strip(int fighter, int action) { return kStrips[fighter][action / 2]; }

// Overlays and backgrounds: slot of the view, path, name, frame size, frames,
// band size, delay and place.
struct BackgroundEntry {
  const char* path;
  const char* name;
  int width, height, frames;
  int drawWidth, drawHeight;
  int delay;
  int x, y;
};

constexpr std::array<BackgroundEntry, 4> kBackgrounds = {{
    {"images\\背景\\bg.bmp", "背景", 750, 250, 8, 550, 250, 1, 100, 100},
    {"images\\Velmora\\站立L.bmp", "站立L", 78, 94, 18, 0, 0, 1, 200, 156},
    {"images\\Zantho\\站立R.bmp", "站立R", 64, 106, 10, 0, 0, 1, 450, 144},
    {"images\\背景\\GameOver.bmp", "GameOver", 300, 152, 1, 0, 0, 1, 225, 150},
}};

constexpr const char* kSplashPath = "images\\背景\\vesk.bmp";
constexpr const char* kPortraitPaths[kFighterCount] = {"images\\Velmora\\头像.bmp",
                                                       "images\\Zantho\\头像.bmp"};

}  // namespace assets
