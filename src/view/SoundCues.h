// What the view last saw of the game, to tell what changed: the sounds follow
// the changes. Read from the game only; never written back.
#pragma once

#include <string>

struct FighterWatch {
  std::string name;
  std::string action;
  int frame = 0;
  int hp = 0;
};

struct SoundWatch {
  bool valid = false;  // false until the first look
  int state = 0;
  int scene = 0;
  int hover = -1;  // the menu entry or preview highlighted, or -1
  bool paused = false;
  FighterWatch fighters[2];
  bool gameOverSounded = false;  // the current fight's end has sounded
};
