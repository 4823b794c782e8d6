#include "shell/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace shell {

namespace {

// The simulator's options, and which of them take a value.
constexpr const char* kSimulatorWithValue[] = {"--fights", "--seed", "--pair", "--csv", "--p1", "--p2", "--rules"};
constexpr const char* kSimulatorAlone[] = {"--ladder", "--balance", "--short"};
// The game's options of a window or a match, and which take a value
// (--host's port may be left out).
constexpr const char* kGameWithValue[] = {"--lang",  "--replay", "--join", "--input-delay", "--spectate",
                                          "--lobby", "--room",   "--fighter"};
constexpr const char* kGameAlone[] = {"--create"};

template <std::size_t N>
bool In(const char* const (&names)[N], const std::string& a) {
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return a == n; });
}

// The next argument as an option's value: there, and not another option.
bool HasValue(const std::vector<std::string>& args, std::size_t i) {
  return i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
}

}  // namespace

std::vector<std::string> SplitOptionValues(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const std::size_t eq = a.find('=');
    bool split = false;
    if (i > 0 && a.rfind("--", 0) == 0 && eq != std::string::npos) {
      const std::string name = a.substr(0, eq);
      split = In(kSimulatorWithValue, name) || In(kGameWithValue, name) || name == "--host";
    }
    if (split) {
      args.push_back(a.substr(0, eq));
      args.push_back(a.substr(eq + 1));
    } else {
      args.push_back(a);
    }
  }
  return args;
}

CommandLine SortCommandLine(const std::vector<std::string>& args) {
  CommandLine out;
  if (!args.empty()) out.game.push_back(args[0]);
  bool simulate = false;
  bool version = false;
  bool help = false;
  std::string firstSimulatorOption;
  std::string firstMatchOption;
  std::string language;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--simulate") {
      simulate = true;
    } else if (a == "--version") {
      version = version || !help;
    } else if (a == "--help" || a == "-h") {
      help = help || !version;
    } else if (In(kSimulatorWithValue, a) || In(kSimulatorAlone, a)) {
      if (firstSimulatorOption.empty()) firstSimulatorOption = a;
      out.simulator.push_back(a);
      if (In(kSimulatorWithValue, a) && HasValue(args, i)) out.simulator.push_back(args[++i]);
    } else {
      // The game's own (or one it does not know, which its parser names).
      const bool withValue = In(kGameWithValue, a);
      const bool known = withValue || In(kGameAlone, a) || a == "--host";
      if (known && a != "--lang" && firstMatchOption.empty()) firstMatchOption = a;
      out.game.push_back(a);
      const bool hostPort = a == "--host" && i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-');
      if ((withValue && HasValue(args, i)) || hostPort) {
        if (a == "--lang") language = args[i + 1];
        out.game.push_back(args[++i]);
      }
    }
  }
  auto fail = [&](std::string why) {
    out.run = CommandLine::Run::Error;
    out.error = std::move(why);
    return out;
  };
  // The language is checked first, whatever runs ("--lang=fr --help" too).
  std::string lower = language;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool langGiven = std::find(out.game.begin(), out.game.end(), "--lang") != out.game.end();
  if (langGiven && lower != "zh" && lower != "en") return fail("--lang takes zh or en, not '" + language + "'");
  if (version || help) {
    out.run = version ? CommandLine::Run::Version : CommandLine::Run::Help;
    return out;
  }
  if (!simulate) {
    if (!firstSimulatorOption.empty()) {
      return fail(firstSimulatorOption + " goes with --simulate (the fight simulator), e.g. vantrok --simulate " +
                  firstSimulatorOption + (In(kSimulatorWithValue, firstSimulatorOption) ? " ..." : ""));
    }
    return out;
  }
  if (!firstMatchOption.empty()) {
    return fail(firstMatchOption + " does not go with --simulate: the simulator opens no window and plays no match");
  }
  // The language is the only option of the game's the simulator takes: its
  // figures are the same in both.
  for (std::size_t i = 1; i < out.game.size(); ++i) {
    const std::string& a = out.game[i];
    if (a == "--lang") continue;
    if (i > 1 && out.game[i - 1] == "--lang" && a == language) continue;
    return fail("unknown option '" + a + "' (try --help)");
  }
  out.run = CommandLine::Run::Simulate;
  return out;
}

}  // namespace shell
