// What the screen tells of the match: who won on the game-over screen, the
// round's announcement in its middle and the timer of the best of three. In
// the player's language.
#pragma once

#include <string>

#include "match/Fight.h"

namespace match_text {

// The name of a side as the mode has it: "电脑" for a side the computer
// plays, else "Player 1" or "Player 2".
std::string SideName(int player, int mode);

struct GameOverTexts {
  std::string headline;  // "K.O." or "Time"; empty when the fight was left (Esc)
  std::string side;      // the winner's side ("Player 1", "电脑"...); empty for a draw
  std::string result;    // "Velmora 胜", or "平局" for a draw; empty when nobody won
};
// Once the fight is over: how it ended and who won.
GameOverTexts GameOver(const Fight& fight);

// The big text in the middle of a best of three: "K.O." or "Time" while the
// fight pauses after a round, "Round 2" or "Final Round" before the next one
// starts; empty otherwise.
std::string Announcement(const Fight& fight);

// The round's timer in whole seconds, rounded up: 99 when a round starts,
// 0 at time-out.
int SecondsLeft(const Fight& fight);

}  // namespace match_text
