// The pictures that are not fighter strips: the stage background with its
// three animated scenes, the intro splash, the game-over banner and the two
// portraits.
#pragma once

#include "Raster.h"

namespace artgen {

inline constexpr int kSceneWidth = 750;
inline constexpr int kSceneFrameHeight = 250;
inline constexpr int kSceneFrames = 8;
inline constexpr int kSceneStride = 2000;
// Row of a scene frame on which the fighters' feet stand.
inline constexpr int kFloorRow = 235;

// One frame of one scene (0 fresh day, 1 night city, 2 candy land).
Image SceneFrame(int scene, int frame);
// "bg.bmp": the three scenes of 8 frames, one below the other.
Image Background();
// "vesk.bmp": 750 x 450.
Image Splash();
// "GameOver.bmp": 300 x 152, keyed.
Image Banner();
// "头像.bmp": 50 x 50, keyed.
Image Portrait(int fighter);

}  // namespace artgen
