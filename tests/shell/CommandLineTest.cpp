// The command line sorted into the version, the help, the simulator or the
// game, with options in any order.
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Outcome = shell::CommandLine::Run;

// Takes the arguments by value, so the program name can go in front, where argv[0] stands, without
// changing the table. SplitOptionValues runs first and turns --fights=3 into --fights and 3, so
// SortCommandLine sees both spellings alike.
shell::CommandLine Sort(std::vector<const char*> args) {
  args.insert(args.begin(), "vantrok");
  return shell::SortCommandLine(shell::SplitOptionValues(static_cast<int>(args.size()), args.data()));
}

// With --simulate --lang=zh --fights=3 the simulator gets just --fights 3, because --lang is not
// passed on to it, while the game's list keeps --lang and its value. In these rows a help request
// wins over --simulate and a version request over --host, but a bad --lang value is an error even
// beside either request.
TEST(CommandLine, OptionsWorkInAnyOrderAndAKnownOptionIsNeverUnknown) {
  using V = std::vector<std::string>;
  // The two lists are compared just for their own outcomes, and the message part just for errors,
  // so a row leaves the fields it does not need empty.
  struct Case {
    std::vector<const char*> args;
    Outcome run;
    V simulator;       // Simulate: what the simulator gets
    V game;            // Game: the options the game's parser gets
    const char* says;  // Error: a part of the line
  } const cases[] = {
      {{"--lang=en", "--simulate"}, Outcome::Simulate, {}, {}, ""},
      {{"--lang", "en", "--simulate", "--fights", "3"}, Outcome::Simulate, {"--fights", "3"}, {}, ""},
      {{"--simulate", "--lang=zh", "--fights=3"}, Outcome::Simulate, {"--fights", "3"}, {}, ""},
      {{"--fights", "3", "--seed=7", "--simulate", "--p1", "bot:mash"},
       Outcome::Simulate, {"--fights", "3", "--seed", "7", "--p1", "bot:mash"}, {}, ""},
      {{"--ladder", "--simulate"}, Outcome::Simulate, {"--ladder"}, {}, ""},
      {{"--simulate", "--balance", "--rules=competitive", "--short", "--p1", "5"},
       Outcome::Simulate, {"--balance", "--rules", "competitive", "--short", "--p1", "5"}, {}, ""},
      // A bad value is left for the simulator to name.
      {{"--simulate", "--fights", "lots"}, Outcome::Simulate, {"--fights", "lots"}, {}, ""},
      {{"--lang=en", "--version"}, Outcome::Version, {}, {}, ""},
      {{"--host", "7000", "--version"}, Outcome::Version, {}, {}, ""},
      {{"--lang", "en", "--help"}, Outcome::Help, {}, {}, ""},
      {{"--simulate", "-h"}, Outcome::Help, {}, {}, ""},
      {{"--lang=en", "--host", "7000"}, Outcome::Game, {}, {"--lang", "en", "--host", "7000"}, ""},
      {{"--host", "--lang", "en"}, Outcome::Game, {}, {"--host", "--lang", "en"}, ""},
      {{"--fighter=Zantho", "--join", "192.0.2.1:7770", "--input-delay", "auto"},
       Outcome::Game, {}, {"--fighter", "Zantho", "--join", "192.0.2.1:7770", "--input-delay", "auto"}, ""},
      // Unknown options reach the game's parser, which names them.
      {{"--bogus"}, Outcome::Game, {}, {"--bogus"}, ""},
      {{"--fights", "3"}, Outcome::Error, {}, {}, "--fights goes with --simulate"},
      {{"--lang=en", "--ladder"}, Outcome::Error, {}, {}, "--ladder goes with --simulate"},
      {{"--simulate", "--host"}, Outcome::Error, {}, {}, "--host does not go with --simulate"},
      {{"--replay", "x.vtreplay", "--simulate"}, Outcome::Error, {}, {}, "--replay does not go with --simulate"},
      {{"--simulate", "--lang", "fr"}, Outcome::Error, {}, {}, "--lang takes zh or en, not 'fr'"},
      {{"--simulate", "--bogus"}, Outcome::Error, {}, {}, "unknown option '--bogus'"},
      {{"--lang=fr", "--help"}, Outcome::Error, {}, {}, "--lang takes zh or en, not 'fr'"},
      {{"--version", "--lang"}, Outcome::Error, {}, {}, "--lang takes zh or en, not ''"},
      {{"--lang", "EN", "--help"}, Outcome::Help, {}, {}, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    SCOPED_TRACE(line);
    const shell::CommandLine sorted = Sort(c.args);
    // Stops at a wrong outcome, since the checks below depend on it, and prints the sorter's error
    // text to show why.
    ASSERT_EQ(sorted.run, c.run) << sorted.error;
    // The simulator's list has no program name in front, unlike the game's, so it is compared
    // whole.
    if (c.run == Outcome::Simulate) {
      EXPECT_EQ(sorted.simulator, c.simulator);
    }
    if (c.run == Outcome::Game) {
      // Must hold before game[0] is read. The program name stays first in the game's list, so the
      // options are compared from the second entry on.
      ASSERT_FALSE(sorted.game.empty());
      EXPECT_EQ(sorted.game[0], "vantrok");
      EXPECT_EQ(V(sorted.game.begin() + 1, sorted.game.end()), c.game);
    }
    if (c.run == Outcome::Error) {
      EXPECT_NE(sorted.error.find(c.says), std::string::npos) << sorted.error;
      // A known option is never called unknown.
      if (std::string(c.says).rfind("unknown", 0) != 0) {
        EXPECT_EQ(sorted.error.find("unknown"), std::string::npos) << sorted.error;
      }
    }
  }
}

}  // namespace
