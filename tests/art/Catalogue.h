// The art catalogue and box layout as the game's design gives them, typed in
// here on their own so that the tests do not read them back from the code
// under test.
#pragma once

#include <cstdint>
#include <string>

namespace catalogue {

inline constexpr const char* kFighters[2] = {"Velmora", "Zantho"};
inline constexpr const char* kKinds[12] = {"倒地",  "防御",  "后退",  "前进",
                                           "跳跃",  "站立",  "攻击1", "攻击2",
                                           "攻击3", "攻击4", "攻击5", "攻击6"};
inline constexpr int kDown = 0, kGuard = 1, kBack = 2, kForward = 3, kJump = 4, kStand = 5,
                     kAttack1 = 6;

struct Geometry {
  int width, height, frames;
};
inline constexpr Geometry kStrips[2][12] = {
    {{122, 149, 19}, {77, 97, 1}, {73, 101, 6}, {97, 104, 6}, {84, 210, 14}, {78, 94, 18},
     {163, 119, 32}, {126, 68, 34}, {185, 120, 19}, {177, 114, 18}, {172, 116, 20},
     {166, 176, 20}},
    {{150, 123, 12}, {83, 110, 1}, {58, 118, 6}, {63, 118, 6}, {87, 183, 13}, {64, 106, 10},
     {89, 105, 4}, {92, 145, 8}, {104, 73, 4}, {137, 131, 9}, {121, 196, 19}, {191, 160, 17}},
};

constexpr std::uint64_t Bits(std::initializer_list<int> frames) {
  std::uint64_t b = 0;
  for (int f : frames) b |= std::uint64_t{1} << f;
  return b;
}
constexpr std::uint64_t Span(int first, int last) {
  std::uint64_t b = 0;
  for (int f = first; f <= last; ++f) b |= std::uint64_t{1} << f;
  return b;
}
// Frames of attacks 1 to 6 that carry an attack box.
inline constexpr std::uint64_t kActive[2][6] = {
    {Bits({1, 2, 8, 9, 16, 17, 18, 26}), Bits({4, 12, 18}) | Span(24, 30), Span(4, 7), Span(5, 12),
     Span(2, 8), Span(6, 11)},
    {Bits({2}), Span(3, 6), Bits({2}), Span(3, 5), Span(3, 9), Span(9, 11)},
};
inline bool Active(int fighter, int kind, int frame) {
  if (kind < kAttack1) return false;
  return (kActive[fighter][kind - kAttack1] >> frame) & 1U;
}

inline std::string Action(int kind, bool facingRight) {
  return std::string(kKinds[kind]) + (facingRight ? "L" : "R");
}
// The path the game asks for, as LoadBitmapFile takes it.
inline std::string StripPath(int fighter, int kind, bool facingRight) {
  return std::string("images\\") + kFighters[fighter] + "\\" + Action(kind, facingRight) + ".bmp";
}

}  // namespace catalogue
