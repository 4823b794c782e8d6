// The effects and the music loops, as samples ready to encode.
#pragma once

#include <string>
#include <vector>

#include "Synth.h"

namespace soundgen {

struct Sound {
  std::string name;  // the file name without ".ogg"
  int channels = 1;  // 1: left only; 2: left and right
  Buffer left, right;
};

// Every effect of the catalogue, in catalogue order.
std::vector<Sound> MakeEffects();

// The loop with the catalogue name `name` (music_menu, music_scene1..3).
Sound MakeMusic(const std::string& name);

}  // namespace soundgen
