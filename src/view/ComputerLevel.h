// The computer's level the player chose (Options > 电脑难度), kept in the
// settings file as "computer.level" = 1..5 or classic.
#pragma once

#include <string>

namespace settings {
class Settings;
}

inline constexpr const char* kComputerLevelKey = "computer.level";

// The level kept in `file`: 1..5, or kLevelClassic when the key is absent.
// Any other value gives classic too, with one line about it in `*problem`.
int LoadComputerLevel(const settings::Settings& file, std::string* problem);
void SaveComputerLevel(settings::Settings& file, int level);

// The menu's label of a level (Options > 电脑难度), in the player's language:
// 1 says it is the easiest, 经典 that it is the classic computer, the
// hardest; 2 to 4 are their numbers, 5 its number and 专家 (the expert).
std::string ComputerLevelLabel(int level);
