/*
 * Measures how evenly the game plays by running large batches of simulated fights and comparing
 * the results with goal ranges. RunBalance plays every batch through RunPairing, turns the raw
 * figures into one side's Tally, and files a BalanceLine under one of four sections while
 * report.all sums every fight. FormatBalance prints those sections with their 95% intervals, and
 * Missed decides which goals failed. BalanceMain drives the run and must set judgedByInterval
 * before formatting, because both the text and the exit status depend on it.
 */
#include "sim/Balance.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"

namespace sim {

namespace {

Who BotWho(BotKind kind) {
  Who w;
  w.bot = true;
  w.botKind = kind;
  return w;
}
Who LevelWho(int level) {
  Who w;
  w.level = level;
  return w;
}

// The tally of one side (0 player 1, 1 player 2) of a pairing's fights.
Tally SideOf(const PairFigures& p, int side) {
  Tally t;
  t.fights = p.fights;
  t.wins = side == 0 ? p.wins1 : p.wins2;
  t.losses = side == 0 ? p.wins2 : p.wins1;
  t.draws = p.draws;
  t.limits = p.timeouts;
  t.timeUps = p.timeUps;
  // Whatever neither the fight's timer nor the simulator's limit ended counts as a knock-out: 500
  // fights with 30 time-ups and 2 timeouts give 468.
  t.knockouts = p.fights - p.timeUps - p.timeouts;
  return t;
}

std::string Percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
  return text;
}

}  // namespace

void Tally::Add(const Tally& t) {
  fights += t.fights;
  wins += t.wins;
  losses += t.losses;
  draws += t.draws;
  knockouts += t.knockouts;
  timeUps += t.timeUps;
  limits += t.limits;
}

void Interval95(double p, int n, double* lo, double* hi) {
  if (n <= 0) {
    *lo = 0;
    *hi = 1;
    return;
  }
  constexpr double z = 1.959964;
  const double z2n = z * z / n;
  const double centre = (p + z2n / 2) / (1 + z2n);
  const double half = z * std::sqrt(p * (1 - p) / n + z2n / (4.0 * n)) / (1 + z2n);
  *lo = std::max(0.0, centre - half);
  *hi = std::min(1.0, centre + half);
}

std::vector<std::string> BalanceReport::Missed() const {
  std::vector<std::string> missed;
  for (const BalanceLine& l : lines) {
    if (l.Held()) continue;
    if (judgedByInterval) {
      double lo = 0, hi = 1;
      Interval95(l.value, l.tally.fights, &lo, &hi);
      // The two ranges overlap, so the result may still agree with the goal. Three wins in 4
      // fights give about 30% to 95%, which does not miss a goal of 45% to 55%.
      if (hi >= l.lo && lo <= l.hi) continue;
    }
    missed.push_back(l.what + ": " + Percent(l.value) + ", goal " + Percent(l.lo) + " to " + Percent(l.hi));
  }
  // Even one fight stopped by the simulator's limit fails the report, whatever the lines say and
  // with no allowance for a short run.
  if (all.limits > 0) {
    missed.push_back(std::to_string(all.limits) + " fights reached the simulator's limit");
  }
  return missed;
}

BalanceReport RunBalance(GameRules game, int fights, std::uint32_t seed, const std::function<void()>& progress) {
  const BalanceGoals goals;
  BalanceReport report;
  report.game = game;
  report.fights = fights;
  report.seed = seed;
  const BotKind skills[3] = {BotKind::Newcomer, BotKind::Intermediate, BotKind::Good};
  auto run = [&](int f1, int f2, int n, const Sides& who) {
    // Every batch gets the same seed, so lines differ by who plays and not by the seed. Only
    // player 1's side goes into the total; adding both would count each fight twice.
    PairFigures p = RunPairing(f1, f2, n, seed, progress, kTimeoutTicks, who, game);
    report.all.Add(SideOf(p, 0));
    return p;
  };

  // Each fighter pairing, the same bot on both sides: Velmora's score.
  for (const BotKind skill : skills) {
    const Sides who{BotWho(skill), BotWho(skill)};
    BalanceLine line;
    line.section = "pairing";
    line.what = WhoName(who[0]) + " on both sides: Velmora against Zantho";
    line.tally.Add(SideOf(run(0, 1, fights, who), 0));
    // The fighters have swapped places, so side 1 is again fighter 0. The line follows one fighter
    // through both seats, which evens out any advantage of a seat, and holds twice the given
    // number of fights.
    line.tally.Add(SideOf(run(1, 0, fights, who), 1));
    line.value = line.tally.Score();
    line.lo = goals.pairingLo;
    line.hi = goals.pairingHi;
    report.lines.push_back(line);
  }

  // Player 1 against player 2, the same player on both sides, every pairing.
  std::vector<Who> players;
  for (const BotKind skill : skills) players.push_back(BotWho(skill));
  // Every computer level (a level added above 4 joins the report), then
  // classic.
  for (int level = kLevelEasiest; level <= kLevelExpert; ++level) players.push_back(LevelWho(level));
  players.push_back(LevelWho(kLevelClassic));
  for (const Who& w : players) {
    BalanceLine line;
    line.section = "sides";
    line.what = WhoName(w) + " on both sides: player 1 against player 2";
    for (int f1 = 0; f1 < assets::kFighterCount; ++f1) {
      // Player 1's side is taken each time. As every ordered pairing is played, mirror matches
      // included, each fighter sits equally often on both sides and its strength cancels out.
      for (int f2 = 0; f2 < assets::kFighterCount; ++f2) line.tally.Add(SideOf(run(f1, f2, fights, {w, w}), 0));
    }
    line.value = line.tally.Score();
    line.lo = goals.sideLo;
    line.hi = goals.sideHi;
    report.lines.push_back(line);
  }

  // Every simple pattern against the good bot and each computer level, from
  // both sides on every pairing.
  std::vector<Who> opponents{BotWho(BotKind::Good)};
  for (int level = kLevelEasiest; level <= kLevelExpert; ++level) opponents.push_back(LevelWho(level));
  opponents.push_back(LevelWho(kLevelClassic));
  // Halved because each pairing is played from both seats: 500 becomes 250 per seat, and 5 becomes
  // 2. The floor of 1 keeps a count of 1 from playing nothing.
  const int perSide = std::max(1, fights / 2);
  // One player's wins against another, from both sides on every pairing.
  auto against = [&](const Who& a, const Who& b) {
    Tally t;
    for (int f1 = 0; f1 < assets::kFighterCount; ++f1) {
      for (int f2 = 0; f2 < assets::kFighterCount; ++f2) {
        t.Add(SideOf(run(f1, f2, perSide, {a, b}), 0));
        // The players change seats, so the side read changes too and the tally stays with player
        // a.
        t.Add(SideOf(run(f1, f2, perSide, {b, a}), 1));
      }
    }
    return t;
  };
  // Casts each number from Attack1 up to kAllBotKinds to a kind, so the enum must have no gaps
  // there; a pattern added in that range joins the report by itself.
  for (int k = static_cast<int>(BotKind::Attack1); k < kAllBotKinds; ++k) {
    const Who pattern = BotWho(static_cast<BotKind>(k));
    for (const Who& opp : opponents) {
      BalanceLine line;
      line.section = "pattern";
      line.what = WhoName(pattern) + " against " + WhoName(opp);
      line.tally = against(pattern, opp);
      line.value = line.tally.Share();
      line.lo = 0;
      // The bot test comes first because BotWho leaves the level at its default, which says
      // nothing about a bot. Levels without a goal get 1.0, and the range 0 to 1 prints as "-".
      line.hi = opp.bot                      ? goals.patternOverGood
                : opp.level == 4             ? goals.patternOverLevel4
                : opp.level == kLevelExpert ? goals.patternOverExpert
                                             : 1.0;
      report.lines.push_back(line);
    }
  }

  // Level 5 against the bots and level 4, under either rule set: the first
  // player's wins, from both sides on every pairing.
  struct ExpertLine {
    Who a, b;
    double lo, hi;
  };
  const Who expert = LevelWho(kLevelExpert);
  // A bound of 0 or 1.0 leaves that end open, so the intermediate bot and classic rows are there
  // for information only.
  const ExpertLine expertLines[] = {
      {BotWho(BotKind::Newcomer), expert, goals.newcomerOverExpert, 1.0},
      {BotWho(BotKind::Intermediate), expert, 0, 1.0},
      {BotWho(BotKind::Good), expert, 0, goals.goodOverExpert},
      {expert, LevelWho(kLevelHardest), goals.expertOverLevel4, 1.0},
      {expert, LevelWho(kLevelClassic), 0, 1.0},
  };
  for (const ExpertLine& e : expertLines) {
    BalanceLine line;
    line.section = "expert";
    line.what = WhoName(e.a) + " against " + WhoName(e.b);
    line.tally = against(e.a, e.b);
    line.value = line.tally.Share();
    line.lo = e.lo;
    line.hi = e.hi;
    report.lines.push_back(line);
  }
  return report;
}

std::string FormatBalance(const BalanceReport& r) {
  std::ostringstream out;
  char line[320];
  std::snprintf(line, sizeof line,
                "Balance report, %s rules: %d fights per pairing of fighters and line (split over both sides for "
                "the patterns), seed %u; 95%% intervals\n",
                GameRulesName(r.game), r.fights, static_cast<unsigned>(r.seed));
  out << line;
  const char* titles[][2] = {
      {"pairing", "\nEach fighter pairing, the same bot on both sides (Velmora's score; a draw counts half)\n"},
      {"sides", "\nPlayer 1 against player 2, the same player on both sides, all four pairings (player 1's score)\n"},
      {"pattern", "\nSimple patterns against the good bot and each computer level (the pattern's wins)\n"},
      {"expert", "\nLevel 5 (the expert) against the bots (the good bot practises 100 fights against it first) and "
                 "against level 4 and classic (the first player's wins)\n"},
  };
  for (const auto& [section, title] : titles) {
    out << title;
    out << "  line                                                   share   95% interval     fights   KO  time limit  goal\n";
    for (const BalanceLine& l : r.lines) {
      // A line whose section has no entry in titles is never printed, though Missed still judges
      // it.
      if (l.section != section) continue;
      double lo = 0, hi = 1;
      Interval95(l.value, l.tally.fights, &lo, &hi);
      std::string goal = "-";
      // A range of 0.45 to 0.55 reads "45.0%..55.0%", and one of 0 to 0.4 reads "<= 40.0%". Held
      // takes no account of the interval, so a short run can show MISSED here for a line that the
      // closing list leaves out.
      if (l.lo > 0 || l.hi < 1) {
        goal = (l.lo > 0 ? Percent(l.lo) + ".." : std::string("<= ")) + Percent(l.hi) + (l.Held() ? " held" : " MISSED");
      }
      std::snprintf(line, sizeof line, "  %-53s %6s  [%6s, %6s]  %6d %5d %5d %5d  %s\n", l.what.c_str(),
                    Percent(l.value).c_str(), Percent(lo).c_str(), Percent(hi).c_str(), l.tally.fights,
                    l.tally.knockouts, l.tally.timeUps, l.tally.limits, goal.c_str());
      out << line;
    }
  }
  std::snprintf(line, sizeof line,
                "\nHow the %d fights ended: %d by knock-out, %d by the fight's timer, %d at the simulator's limit\n",
                r.all.fights, r.all.knockouts, r.all.timeUps, r.all.limits);
  out << line;
  const std::vector<std::string> missed = r.Missed();
  if (r.judgedByInterval) out << "(a short run: a goal counts as missed when its whole 95% interval misses it)\n";
  if (missed.empty()) out << "every goal held\n";
  for (const std::string& m : missed) out << "goal missed: " << m << "\n";
  return out.str();
}

int BalanceMain(const Options& options) {
  // An explicit count wins over the short run's 2 and the usual 500.
  const int fights = options.fightsGiven ? options.fights : options.shortRun ? 2 : 500;
  // The counter rewrites its line with carriage returns, so it is shown only when stderr is a
  // terminal and stays out of redirected logs.
  const bool showProgress = ::isatty(STDERR_FILENO) != 0;
  int done = 0;
  BalanceReport report = RunBalance(options.game, fights, options.seed, [&] {
    ++done;
    if (showProgress && done % 256 == 0) {
      std::fprintf(stderr, "\r%d fights", done);
      std::fflush(stderr);
    }
  });
  // Blanks the counter with 40 spaces and returns to the line's start, so the report does not
  // begin behind leftover digits.
  if (showProgress) std::fprintf(stderr, "\r%40s\r", "");
  // Follows the short-run option even when a count was given as well.
  report.judgedByInterval = options.shortRun;
  std::printf("%s", FormatBalance(report).c_str());
  // The exit status lets a script tell the outcome: 0 when nothing was missed, 1 otherwise.
  return report.Missed().empty() ? 0 : 1;
}

}  // namespace sim
