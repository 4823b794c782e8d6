/*
 * Plays a fixed list of match-ups between computer levels, bots and patterns, sums the results and
 * judges them against goals. LadderMain starts it: RunLadder hands each entry of LadderMatchUps to
 * RunMatchUp, which collects its figures from RunPairing. The finished Ladder goes to FormatLadder
 * and MissedGoals, which look results up through Find by the same ordered pair of Who values. A
 * goal whose pair is not in the list is passed over without a message, so a new goal needs its
 * match-up added there too.
 */
#include "sim/Ladder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"
#include "sim/Patterns.h"

namespace sim {

namespace {

// Leaves the other fields at their defaults. The list and the later lookups both build their Who
// values with these helpers, so they compare equal. Level 0 is the one WhoName calls classic.
Who Level(int level) {
  Who w;
  w.level = level;
  return w;
}

// Sets bot as well, because RunFight tests it before it looks at the pattern.
Who PatternOf(int pattern) {
  Who w;
  w.bot = true;
  w.pattern = pattern;
  return w;
}

Who BotOf(int kind) {
  Who w;
  w.bot = true;
  w.botKind = static_cast<BotKind>(kind);
  return w;
}

std::string Percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
  return text;
}

}  // namespace

double MatchUp::MedianSeconds() const {
  if (lengths.empty()) return 0;
  const std::size_t n = lengths.size();
  // The middle length, or the mean of the two middle ones: 100, 200, 300 and 500 ticks give 250.
  // This needs sorted lengths, which RunMatchUp leaves behind.
  const double ticks = n % 2 ? lengths[n / 2] : (lengths[n / 2 - 1] + lengths[n / 2]) / 2.0;
  return ticks * kTickMs / 1000.0;
}

// The order of the two counts: asking for b against a does not find a against b. The pointer leads
// into matchUps, so adding to that vector can leave it dangling.
const MatchUp* Ladder::Find(const Who& a, const Who& b) const {
  for (const MatchUp& m : matchUps) {
    if (m.a == a && m.b == b) return &m;
  }
  return nullptr;
}

std::vector<std::array<Who, 2>> LadderMatchUps() {
  std::vector<std::array<Who, 2>> list;
  for (int level = 2; level <= 4; ++level) list.push_back({Level(level), Level(level - 1)});
  list.push_back({Level(0), Level(4)});
  list.push_back({Level(kLevelExpert), Level(4)});
  for (int bot = 0; bot < kBotKindCount; ++bot) {
    for (int level : {1, 2, 3, 4, 0}) list.push_back({BotOf(bot), Level(level)});
    list.push_back({BotOf(bot), Level(kLevelExpert)});
  }
  for (int pattern = 0; pattern < kPatternCount; ++pattern) list.push_back({PatternOf(pattern), Level(kLevelExpert)});
  return list;
}

MatchUp RunMatchUp(const Who& a, const Who& b, int fights, std::uint32_t seed,
                   const std::function<void()>& progress, int timeoutTicks, GameRules game) {
  MatchUp m;
  m.a = a;
  m.b = b;
  // Half of the fights go to each side, at least one. An odd number loses one: 5 gives 2 a side,
  // while 1 still gives 1 a side, so two in all.
  const int perSide = std::max(1, fights / 2);
  for (int f1 = 0; f1 < assets::kFighterCount; ++f1) {
    for (int f2 = 0; f2 < assets::kFighterCount; ++f2) {
      for (int aSide = 0; aSide < 2; ++aSide) {
        const Sides who = aSide == 0 ? Sides{a, b} : Sides{b, a};
        // The same seed goes into each call, so all pairings and both sides draw the same run of
        // fight seeds.
        const PairFigures p = RunPairing(f1, f2, perSide, seed, progress, timeoutTicks, who, game);
        m.fights += p.fights;
        // RunPairing counts by player's place. When b is player 1, wins1 belongs to b, so the two
        // are swapped back here.
        m.winsA += aSide == 0 ? p.wins1 : p.wins2;
        m.winsB += aSide == 0 ? p.wins2 : p.wins1;
        m.draws += p.draws;
        m.timeouts += p.timeouts;
        m.lengths.insert(m.lengths.end(), p.lengths.begin(), p.lengths.end());
        // RunPairing stores no length for a timed-out fight. Adding timeoutTicks once for each
        // keeps them in the median; without it a match-up that mostly stalls would look short.
        m.lengths.insert(m.lengths.end(), static_cast<std::size_t>(p.timeouts), timeoutTicks);
      }
    }
  }
  std::sort(m.lengths.begin(), m.lengths.end());
  return m;
}

Ladder RunLadder(int fights, std::uint32_t seed, const std::function<void()>& progress, int timeoutTicks,
                 GameRules game) {
  Ladder ladder;
  ladder.fights = fights;
  ladder.seed = seed;
  for (const auto& [a, b] : LadderMatchUps()) {
    ladder.matchUps.push_back(RunMatchUp(a, b, fights, seed, progress, timeoutTicks, game));
  }
  return ladder;
}

// Shares are compared unrounded but printed to one decimal, so a level at 64.96 % misses a goal of
// 65 % although the message shows 65.0% twice.
std::vector<std::string> MissedGoals(const Ladder& ladder, const LadderGoals& goals) {
  std::vector<std::string> missed;
  for (int level = 2; level <= 4; ++level) {
    const MatchUp* m = ladder.Find(Level(level), Level(level - 1));
    if (m && m->ShareA() < goals.levelOverBelow) {
      missed.push_back("level " + std::to_string(level) + " wins " + Percent(m->ShareA()) + " against level " +
                       std::to_string(level - 1) + ", under " + Percent(goals.levelOverBelow));
    }
  }
  // The message names kind 0 as bot:mash, so it is right only while that bot stays first in
  // BotKind.
  if (const MatchUp* m = ladder.Find(BotOf(0), Level(1)); m && m->ShareA() < goals.mashOverLevel1) {
    missed.push_back("bot:mash wins " + Percent(m->ShareA()) + " against level 1, under " +
                     Percent(goals.mashOverLevel1));
  }
  // Shares of 10 or 15 % mean little over a handful of fights.
  auto judged = [&](const MatchUp* m) { return m && m->fights >= goals.expertGoalFights; };
  // fights covers the four pairings and both sides together. With --fights 24 that is 12 x 8 = 96,
  // below the default of 100 and not judged; --fights 26 gives 104 and is.
  if (const MatchUp* m = ladder.Find(Level(kLevelExpert), Level(4)); judged(m) && m->ShareA() < goals.expertOverHardest) {
    missed.push_back("level 5 wins " + Percent(m->ShareA()) + " against level 4, under " +
                     Percent(goals.expertOverHardest));
  }
  if (const MatchUp* m = ladder.Find(BotOf(0), Level(kLevelExpert)); judged(m) && m->ShareA() < goals.mashOverExpert) {
    missed.push_back("bot:mash wins " + Percent(m->ShareA()) + " against level 5, under " +
                     Percent(goals.mashOverExpert));
  }
  for (int pattern = 0; pattern < kPatternCount; ++pattern) {
    const MatchUp* m = ladder.Find(PatternOf(pattern), Level(kLevelExpert));
    if (judged(m) && m->ShareA() > goals.patternOverExpert) {
      missed.push_back(WhoName(PatternOf(pattern)) + " wins " + Percent(m->ShareA()) + " against level 5, over " +
                       Percent(goals.patternOverExpert));
    }
  }
  for (int bot = 0; bot < kBotKindCount; ++bot) {
    const MatchUp* classic = ladder.Find(BotOf(bot), Level(0));
    if (classic && classic->ShareA() > goals.botOverClassic) {
      missed.push_back(WhoName(BotOf(bot)) + " wins " + Percent(classic->ShareA()) + " against classic, over " +
                       Percent(goals.botOverClassic));
    }
    const MatchUp* easiest = ladder.Find(BotOf(bot), Level(1));
    // A median of exactly the limit is already a miss.
    if (easiest && easiest->MedianSeconds() >= goals.level1MedianSeconds) {
      char text[160];
      std::snprintf(text, sizeof text, "%s against level 1: median fight %.1f s, not under %.0f s",
                    WhoName(BotOf(bot)).c_str(), easiest->MedianSeconds(), goals.level1MedianSeconds);
      missed.push_back(text);
    }
  }
  return missed;
}

std::string FormatLadder(const Ladder& ladder, const LadderGoals& goals) {
  std::ostringstream out;
  char line[512];
  std::snprintf(line, sizeof line,
                "Computer levels and player bots: %d fights per pairing of fighters and match-up "
                "(half with each side as player 1), seed %u\n\n",
                ladder.fights, static_cast<unsigned>(ladder.seed));
  out << line;
  out << "  A                 B            fights   wins A           wins B           draws  timeouts  median\n";
  for (const MatchUp& m : ladder.matchUps) {
    std::snprintf(line, sizeof line, "  %-16s  %-11s  %6d   %5d (%6s)   %5d (%6s)   %5d  %8d  %5.1f s\n",
                  WhoName(m.a).c_str(), WhoName(m.b).c_str(), m.fights, m.winsA, Percent(m.ShareA()).c_str(),
                  m.winsB, Percent(m.ShareB()).c_str(), m.draws, m.timeouts, m.MedianSeconds());
    out << line;
  }
  // The bots' share of wins against every level, at a glance.
  out << "\n  bot wins          level 1  level 2  level 3  level 4  classic  level 5\n";
  for (int bot = 0; bot < kBotKindCount; ++bot) {
    std::snprintf(line, sizeof line, "  %-16s", WhoName(BotOf(bot)).c_str());
    out << line;
    // Same order as the column heads above, with classic (level 0) between levels 4 and 5.
    for (int level : {1, 2, 3, 4, 0, kLevelExpert}) {
      const MatchUp* m = ladder.Find(BotOf(bot), Level(level));
      std::snprintf(line, sizeof line, "  %7s", m ? Percent(m->ShareA()).c_str() : "-");
      out << line;
    }
    out << "\n";
  }
  const std::vector<std::string> missed = MissedGoals(ladder, goals);
  out << "\n";
  if (missed.empty()) {
    std::snprintf(line, sizeof line,
                  "goals held: each level wins >= %.0f%% against the one below, bot:mash >= %.0f%% against "
                  "level 1, every bot <= %.0f%% against classic, median fight against level 1 < %.0f s; level 5 "
                  ">= %.0f%% against level 4, bot:mash >= %.0f%% against level 5, every pattern <= %.0f%% against "
                  "level 5\n",
                  100 * goals.levelOverBelow, 100 * goals.mashOverLevel1, 100 * goals.botOverClassic,
                  goals.level1MedianSeconds, 100 * goals.expertOverHardest, 100 * goals.mashOverExpert,
                  100 * goals.patternOverExpert);
    out << line;
  }
  for (const std::string& m : missed) out << "goal missed: " << m << "\n";
  return out.str();
}

int LadderMain(const Options& options) {
  const int fights = options.fightsGiven ? options.fights : 200;
  const bool showProgress = ::isatty(STDERR_FILENO) != 0;
  // Must equal the number of progress calls: match-ups, times pairings, times two sides, times the
  // fights a side as RunMatchUp works them out. If the two drift apart, the counter does not end
  // on total and its line is not cleared. Practice fights make no progress call.
  const int total = static_cast<int>(LadderMatchUps().size()) * assets::kFighterCount *
                    assets::kFighterCount * 2 * std::max(1, fights / 2);
  int done = 0;
  const Ladder ladder = RunLadder(fights, options.seed, [&] {
    ++done;
    if (showProgress && (done % 64 == 0 || done == total)) {
      std::fprintf(stderr, "\r%d/%d fights", done, total);
      if (done == total) std::fprintf(stderr, "\r%40s\r", "");
      std::fflush(stderr);
    }
  }, kTimeoutTicks, options.game);
  std::printf("%s", FormatLadder(ladder).c_str());
  // Judged by the same default goals as the printed table, so the exit code agrees with its list
  // of missed goals.
  return MissedGoals(ladder).empty() ? 0 : 1;
}

}  // namespace sim
