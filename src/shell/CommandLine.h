// The program's command line sorted before anything runs: the version, the
// help, the fight simulator or the game, each with its own options. Options
// come in any order ("--lang en --simulate" as "--simulate --lang en"); an
// option the program knows is never called unknown: one of the simulator's
// without --simulate, or one of a match's with it, is told as such. No
// toolkit here, so that it is tested on its own.
#pragma once

#include <string>
#include <vector>

namespace shell {

// The command line with "--option=value" taken as "--option value" (for the
// options that take a value; "--host=" gives an empty port, refused as such).
std::vector<std::string> SplitOptionValues(int argc, const char* const* argv);

struct CommandLine {
  enum class Run { Game, Version, Help, Simulate, Error };
  Run run = Run::Game;
  std::vector<std::string> simulator;  // Simulate: the simulator's options, in order
  std::vector<std::string> game;       // Game: the program's name, then its options in order
  std::string error;                   // Error: one line, without the "vantrok: " prefix
};

// `args` as SplitOptionValues gives them, the program's name first.
CommandLine SortCommandLine(const std::vector<std::string>& args);

}  // namespace shell
