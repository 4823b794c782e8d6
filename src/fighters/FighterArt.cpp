#include "fighters/FighterArt.h"

#include <cstdint>

#include "fighters/FighterBoxes.h"
#include "graphics/AssetCatalogue.h"

namespace fighter_art {
namespace {

// Names and strip geometry come from the game's catalogue of art files, so
// the pictures, the boxes and what the game loads agree.
using assets::kFighterNames;
using assets::kKindNames;
using assets::kStrips;
static_assert(assets::kFighterCount == kFighterCount && assets::kKindCount == kKindCount);

// Bit f set: frame f strikes. One word per attack, attacks 1 to 6.
constexpr std::uint64_t Frames(std::initializer_list<int> frames) {
  std::uint64_t bits = 0;
  for (int f : frames) bits |= std::uint64_t{1} << f;
  return bits;
}
constexpr std::uint64_t Range(int first, int last) {
  std::uint64_t bits = 0;
  for (int f = first; f <= last; ++f) bits |= std::uint64_t{1} << f;
  return bits;
}

constexpr std::uint64_t kActive[kFighterCount][6] = {
    {Frames({1, 2, 8, 9, 16, 17, 18, 26}), Frames({4, 12, 18}) | Range(24, 30), Range(4, 7),
     Range(5, 12), Range(2, 8), Range(6, 11)},
    {Frames({2}), Range(3, 6), Frames({2}), Range(3, 5), Range(3, 9), Range(9, 11)},
};

bool ValidFighter(int fighter) { return fighter >= 0 && fighter < kFighterCount; }
bool ValidKind(int kind) { return kind >= 0 && kind < kKindCount; }

}  // namespace

const char* FighterName(int fighter) { return ValidFighter(fighter) ? kFighterNames[fighter] : ""; }

const char* KindName(int kind) { return ValidKind(kind) ? kKindNames[kind] : ""; }

CString ActionName(int kind, bool facingRight) {
  if (!ValidKind(kind)) return CString();
  return CString(kKindNames[kind]) + CString(facingRight ? "L" : "R");
}

StripSize Strip(int fighter, int kind) {
  if (!ValidFighter(fighter) || !ValidKind(kind)) return StripSize{0, 0, 0};
  const assets::StripGeometry& g = kStrips[fighter][kind];
  return StripSize{g.width, g.height, g.frames};
}

bool IsActiveFrame(int fighter, int kind, int frame) {
  if (!ValidFighter(fighter) || !IsAttack(kind)) return false;
  if (frame < 0 || frame >= kStrips[fighter][kind].frames) return false;
  return (kActive[fighter][kind - kAttack1] >> frame) & 1U;
}

const FrameBoxes* Boxes(int fighter, int kind, bool facingRight, int frame) {
  if (!ValidFighter(fighter) || !ValidKind(kind)) return nullptr;
  if (frame < 0 || frame >= kStrips[fighter][kind].frames) return nullptr;
  // The box data lists the blocks in table order, each "L" block followed by
  // its "R" block, every block as long as its strip.
  int offset = 0;
  for (int k = 0; k < kind; ++k) offset += 2 * kStrips[fighter][k].frames;
  if (!facingRight) offset += kStrips[fighter][kind].frames;
  const BoxData data = fighter == kVelmora ? VelmoraBoxes() : ZanthoBoxes();
  const int index = offset + frame;
  if (index >= data.count) return nullptr;
  return &data.frames[index];
}

}  // namespace fighter_art
