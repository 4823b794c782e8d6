/*
 * Runs series of fights between computer levels and bots and reports wins, lengths and attack
 * figures as a text table or CSV. ParseOptions reads the arguments; RunPairing plays one pairing
 * of fighters, calling RunFight with a new seed for each fight and letting it add to one
 * PairFigures. FormatTable and FormatCsv read those figures and rely on RunPairing having sorted
 * the lengths. A Fight and its bots last for one fight, while what a learning bot knows is held by
 * RunPairing from fight to fight.
 */
#include "sim/Simulator.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"
#include "match/FightRandom.h"
#include "sim/HumanBots.h"
#include "sim/Patterns.h"

namespace sim {

namespace {

bool SameText(const std::string& a, const char* b) {
  const std::string bs(b);
  return a.size() == bs.size() &&
         std::equal(a.begin(), a.end(), bs.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A fighter's index from its name (any case) or its number 1..2.
int ParseFighter(const std::string& text) {
  for (int i = 0; i < assets::kFighterCount; ++i) {
    if (SameText(text, assets::kFighterNames[i]) || text == std::to_string(i + 1)) return i;
  }
  return -1;
}

// The whole text must be a number: 12x stops at the x and fails, as do an empty text and a value
// too large for T. With 12x the 12 has already been stored, so the value is not to be used after
// false.
template <typename T>
bool ParseNumber(const std::string& text, T* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Attack kind 1..6 of an action, or 0.
int AttackOf(const CString& action) {
  // Accepts the attack word, one digit and exactly one more character, which is not looked at.
  // Sizes are in bytes, so the word's length is taken from kAttack and not counted in characters.
  const std::string& a = action.str();
  static const std::string kAttack = "攻击";
  if (a.size() != kAttack.size() + 2 || a.compare(0, kAttack.size(), kAttack) != 0) return 0;
  const char n = a[kAttack.size()];
  return n >= '1' && n <= '6' ? n - '0' : 0;
}

bool IsGuard(const CString& action) { return action == "防御L" || action == "防御R"; }

// One computer-against-computer fight, from its seed to a knock-out or the
// time-out, with its figures added to `out`.
void RunFight(int fighter1, int fighter2, std::uint32_t seed, int timeoutTicks, const Sides& who,
              GameRules game, const std::array<Knowledge*, 2>& know, PairFigures* out) {
  FightSetup setup;
  setup.game = game;
  setup.seed = seed;
  // A bot plays a side the fight leaves to a person.
  const bool bot1 = who[0].bot;
  const bool bot2 = who[1].bot;
  setup.mode = bot1 && bot2 ? kModeTwoPlayers
               : bot1       ? kModeVsComputer
               : bot2       ? kModeComputerVsPlayer
                            : kModeDemo;
  setup.fighter1 = fighter1;
  setup.fighter2 = fighter2;
  // For a bot as player 1 against level 4, the mode above is kModeVsComputer and the levels are
  // classic and 4: a bot's side gets classic in place of a level of its own.
  setup.level = {bot1 ? kLevelClassic : who[0].level, bot2 ? kLevelClassic : who[1].level};
  Fight fight;
  fight.Begin(setup);
  std::unique_ptr<BotPlayer> bots[2];
  for (int side = 0; side < 2; ++side) {
    if (!who[side].bot) continue;
    // The pattern is tested first, since its Who is marked as a bot too. Sides count from 0 here,
    // but the bots are told player 1 or 2.
    bots[side] = who[side].pattern >= 0 ? MakePatternBot(who[side].pattern, side + 1)
                                        : MakeBot(who[side].botKind, side + 1, seed, know[side]);
  }
  // The bots hear of the end however the fight ends.
  struct Over {
    // Declared after the fight and the bots, so it is destroyed before them and FightOver finds
    // both still alive, whichever return is taken.
    std::unique_ptr<BotPlayer>* bots;
    const Fight& fight;
    ~Over() {
      for (int i = 0; i < 2; ++i) {
        if (bots[i]) bots[i]->FightOver(fight);
      }
    }
  } over{bots, fight};
  FightInput input;
  bool landed[2] = {false, false};
  // Health at the end of the last tick. Damage is measured as the fall from it, so these start
  // values must match the fighters' full health or the first tick's damage comes out wrong.
  int hp[2] = {100, 100};
  int ticksInAction[2] = {0, 0};
  for (int tick = 1; tick <= timeoutTicks; ++tick) {
    // Both bots write to this one input, so it is emptied first to keep the last tick's keys from
    // carrying over. They play before Step and so decide on the fight as the last tick left it.
    input.Clear();
    for (std::unique_ptr<BotPlayer>& bot : bots) {
      if (bot) bot->Play(fight, &input);
    }
    const FightOutcome outcome = fight.Step(input);
    for (int side = 0; side < 2; ++side) {
      const CMyRole& me = fight.Role(side + 1);
      const int attack = AttackOf(me.GetAction());
      // An action's tick count starts again with each new action: at 0 when
      // the computer asked for it late in the tick, at 1 when a key pressed
      // before the tick did.
      const int ticks = me.GetTickCount();
      // A count that has not grown means a new action: 7 followed by 1 is a new use even if the
      // same attack is repeated, 7 followed by 8 is the old one going on.
      if (attack != 0 && ticks <= ticksInAction[side]) {
        ++out->attacks[side][attack].uses;
        landed[side] = false;
      }
      // Kept for other actions too, since the next attack's count is compared with whatever came
      // before it.
      ticksInAction[side] = ticks;
    }
    for (int side = 0; side < 2; ++side) {
      const CMyRole& victim = fight.Role(2 - side);
      // Side 0 strikes Role(2), whose old health is hp[1]. hp is renewed only after this loop, so
      // both sides are measured from the same earlier tick.
      const int taken = hp[1 - side] - victim.GetHp();
      if (taken <= 0) continue;
      // Slot 0 takes damage dealt while the attacker is in no numbered attack. The reports start
      // at attack 1 and leave it out.
      const int attack = AttackOf(fight.Role(side + 1).GetAction());
      AttackFigures& f = out->attacks[side][attack];
      ++f.hits;
      f.damage += taken;
      if (IsGuard(victim.GetAction())) ++f.guarded;
      // hits counts ticks with damage, landed counts attacks: one attack that takes 4 health on
      // each of three ticks adds 3 hits, 12 damage and 1 landed.
      if (attack != 0 && !landed[side]) {
        ++f.landed;
        landed[side] = true;
      }
    }
    hp[0] = fight.Role(1).GetHp();
    hp[1] = fight.Role(2).GetHp();
    if (hp[0] == 0 || hp[1] == 0) {
      ++out->fights;
      if (hp[0] == 0 && hp[1] == 0) ++out->draws;
      else if (hp[1] == 0) ++out->wins1;
      else ++out->wins2;
      out->lengths.push_back(tick);
      return;
    }
    // The competitive rules' timer: more health wins.
    if (outcome.end == FightEnd::TimeUp) {
      ++out->fights;
      ++out->timeUps;
      const int winner = fight.Winner();
      if (winner == 1) ++out->wins1;
      else if (winner == 2) ++out->wins2;
      else ++out->draws;
      out->lengths.push_back(tick);
      return;
    }
  }
  // No length is stored for a time-out, so the lengths cover ended fights only. Wins, draws and
  // timeouts add up to fights.
  ++out->fights;
  ++out->timeouts;
}

double Median(const std::vector<int>& sorted) {
  if (sorted.empty()) return 0;
  const std::size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

std::string Percent(std::int64_t part, std::int64_t whole) {
  if (whole == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

}  // namespace

// Reads the arguments first and checks afterwards which options go together, so their order does
// not matter. On false, error holds the message and options may already hold part of the input.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the value, so the loop's own step then passes it; a still names the option for
    // the messages.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) {
        *error = "option '" + a + "' needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--fights") {
      if (!value(&v)) return false;
      if (!ParseNumber(v, &options->fights) || options->fights < 1 || options->fights > 10000000) {
        *error = "--fights wants a number from 1 to 10000000, not '" + v + "'";
        return false;
      }
      // Lets LadderMain tell a number the user gave from the default, which it replaces with 200.
      options->fightsGiven = true;
    } else if (a == "--seed") {
      if (!value(&v)) return false;
      if (!ParseNumber(v, &options->seed)) {
        *error = "--seed wants a number from 0 to 4294967295, not '" + v + "'";
        return false;
      }
    } else if (a == "--pair") {
      if (!value(&v)) return false;
      const std::size_t colon = v.find(':');
      const int f1 = colon == std::string::npos ? -1 : ParseFighter(v.substr(0, colon));
      const int f2 = colon == std::string::npos ? -1 : ParseFighter(v.substr(colon + 1));
      if (f1 < 0 || f2 < 0) {
        *error = "--pair wants two fighters as A:B (Velmora or Zantho), not '" + v + "'";
        return false;
      }
      options->pairs.push_back({f1, f2});
    } else if (a == "--csv") {
      if (!value(&v)) return false;
      options->csvFile = v;
    } else if (a == "--p1" || a == "--p2") {
      if (!value(&v)) return false;
      if (!ParseWho(v, &options->who[a == "--p1" ? 0 : 1])) {
        *error = a + " wants 1, 2, 3, 4, 5, classic, a pattern (pattern:NAME) or one of the bots (bot:mash, bot:space, "
                     "bot:guard-punish, bot:jump-in, bot:newcomer, bot:intermediate, bot:good, bot:attack1..6, bot:loop1..6, "
                     "bot:hold-guard, bot:stand-still, bot:hold-jump, bot:walk-away), not '" + v + "'";
        return false;
      }
    } else if (a == "--ladder") {
      options->ladder = true;
    } else if (a == "--balance") {
      options->balance = true;
    } else if (a == "--short") {
      options->shortRun = true;
    } else if (a == "--rules") {
      if (!value(&v)) return false;
      if (!GameRulesFromName(v.c_str(), &options->game)) {
        *error = "--rules wants classic or competitive, not '" + v + "'";
        return false;
      }
    } else {
      *error = "unknown simulator option '" + a + "'";
      return false;
    }
  }
  if (options->shortRun && !options->balance) {
    *error = "--short goes with --balance";
    return false;
  }
  // who is compared with its default, so --p1 classic, which equals it, passes as not given.
  if (options->balance && (options->ladder || options->who != Sides{} || !options->pairs.empty() ||
                           !options->csvFile.empty())) {
    *error = "--balance runs its own players on every pairing: no --ladder, --p1, --p2, --pair or --csv with it";
    return false;
  }
  if (options->ladder && (options->who != Sides{} || !options->pairs.empty() || !options->csvFile.empty())) {
    *error = "--ladder runs every level and bot on every pairing itself: no --p1, --p2, --pair or --csv with it";
    return false;
  }
  return true;
}

// Fills a local Who and copies it out on success, so a failed parse leaves the caller's value as
// it was.
bool ParseWho(const std::string& text, Who* who) {
  Who w;
  if (text == "classic") {
    *who = w;
    return true;
  }
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '5') {
    w.level = text[0] - '0';
    *who = w;
    return true;
  }
  static const std::string kBot = "bot:";
  if (text.compare(0, kBot.size(), kBot) == 0 && BotKindFromName(text.substr(kBot.size()), &w.botKind)) {
    w.bot = true;
    *who = w;
    return true;
  }
  static const std::string kPattern = "pattern:";
  if (text.compare(0, kPattern.size(), kPattern) == 0 && PatternFromName(text.substr(kPattern.size()), &w.pattern)) {
    w.bot = true;
    *who = w;
    return true;
  }
  return false;
}

std::string WhoName(const Who& who) {
  // Must come before the plain bot test: a pattern has bot set too and would be given the name of
  // a botKind it does not use.
  if (who.bot && who.pattern >= 0) return "pattern:" + PatternName(who.pattern);
  if (who.bot) return std::string("bot:") + kAllBotNames[static_cast<int>(who.botKind)];
  if (who.level == 0) return "classic";
  return "level " + std::to_string(who.level);
}

PairFigures RunPairing(int fighter1, int fighter2, int fights, std::uint32_t seed,
                       const std::function<void()>& progress, int timeoutTicks, const Sides& who,
                       GameRules game) {
  PairFigures figures;
  figures.fighter1 = fighter1;
  figures.fighter2 = fighter2;
  figures.who = who;
  figures.game = game;
  // A good bot practises against this opponent first, and keeps learning;
  // every kPracticeBlock fights another good player (a new learner) takes
  // its place, so that the figures do not hang on what one learner found.
  std::array<std::unique_ptr<Knowledge>, 2> knowledge;
  std::array<Knowledge*, 2> know{};
  const bool learners = (who[0].bot && who[0].botKind == BotKind::Good) || (who[1].bot && who[1].botKind == BotKind::Good);
  // Practice draws from a stream of its own, so counted fight i gets the same seed whether or not
  // a bot practised before it.
  FightRandom practiceSeeds(seed ^ 0x5EEDu);
  FightRandom seeds(seed);
  for (int i = 0; i < fights; ++i) {
    // True at i = 0 as well, so a learner has practised before the first counted fight.
    if (learners && i % kPracticeBlock == 0) {
      for (int side = 0; side < 2; ++side) {
        if (!who[side].bot || who[side].botKind != BotKind::Good) continue;
        knowledge[side] = std::make_unique<Knowledge>();
        // Borrowed: knowledge owns the object and frees the old one when it is replaced. No bot
        // still points to that one, as RunFight's bots go with their fight. A side without a
        // learner keeps nullptr.
        know[side] = knowledge[side].get();
        know[side]->exploring = true;
      }
      // Gives RunFight somewhere to write and is then dropped, so practice stays out of the
      // reported figures.
      PairFigures practice;
      for (int p = 0; p < kPracticeFights; ++p) {
        RunFight(fighter1, fighter2, static_cast<std::uint32_t>(practiceSeeds.Next()), timeoutTicks, who, game,
                 know, &practice);
      }
      for (Knowledge* k : know) {
        if (k) k->exploring = false;
      }
    }
    RunFight(fighter1, fighter2, static_cast<std::uint32_t>(seeds.Next()), timeoutTicks, who, game, know, &figures);
    if (progress) progress();
  }
  std::sort(figures.lengths.begin(), figures.lengths.end());
  return figures;
}

std::string FormatTable(const PairFigures& f) {
  const char* n1 = assets::kFighterNames[f.fighter1];
  const char* n2 = assets::kFighterNames[f.fighter2];
  std::ostringstream out;
  char line[256];
  if (f.who == Sides{}) {
    std::snprintf(line, sizeof line, "%s (player 1) against %s (player 2): %d fights\n", n1, n2, f.fights);
  } else {
    std::snprintf(line, sizeof line, "%s (player 1, %s) against %s (player 2, %s): %d fights\n", n1,
                  WhoName(f.who[0]).c_str(), n2, WhoName(f.who[1]).c_str(), f.fights);
  }
  out << line;
  std::snprintf(line, sizeof line, "  wins: player 1 %d (%s), player 2 %d (%s); draws %d; timeouts %d\n",
                f.wins1, Percent(f.wins1, f.fights).c_str(), f.wins2, Percent(f.wins2, f.fights).c_str(),
                f.draws, f.timeouts);
  out << line;
  if (f.game == GameRules::Competitive) {
    // Knock-outs are what is left over: 200 fights with 30 ended by the timer and 5 timed out
    // leave 165.
    std::snprintf(line, sizeof line, "  competitive rules: %d ended by knock-out, %d by the fight's timer\n",
                  f.fights - f.timeUps - f.timeouts, f.timeUps);
    out << line;
  }
  // Lengths are empty when all fights timed out, and front and back must not be called on an empty
  // vector.
  if (f.lengths.empty()) {
    out << "  length: no fight ended\n";
  } else {
    const double lo = f.lengths.front();
    const double mid = Median(f.lengths);
    const double hi = f.lengths.back();
    std::snprintf(line, sizeof line,
                  "  length (min / median / max): %.0f / %.1f / %.0f ticks = %.1f / %.1f / %.1f s\n", lo,
                  mid, hi, lo * kTickMs / 1000, mid * kTickMs / 1000, hi * kTickMs / 1000);
    out << line;
  }
  out << "  side      attack   uses   landed  landed%   hits  guarded  damage  dmg/fight\n";
  for (int side = 0; side < 2; ++side) {
    for (int attack = 1; attack <= 6; ++attack) {
      const AttackFigures& a = f.attacks[side][attack];
      // Damage per fight is divided by all fights, timed-out ones included. The casts make the
      // counters fit %lld whatever their integer type.
      std::snprintf(line, sizeof line, "  P%d %-7s  %d  %7lld  %7lld  %7s  %5lld  %7lld  %6lld  %9.2f\n",
                    side + 1, side == 0 ? n1 : n2, attack, static_cast<long long>(a.uses),
                    static_cast<long long>(a.landed), Percent(a.landed, a.uses).c_str(),
                    static_cast<long long>(a.hits), static_cast<long long>(a.guarded),
                    static_cast<long long>(a.damage),
                    f.fights ? static_cast<double>(a.damage) / f.fights : 0.0);
      out << line;
    }
  }
  return out.str();
}

std::string FormatCsv(const std::vector<PairFigures>& pairings) {
  std::ostringstream out;
  // Heading and rows are written apart and must keep the same order: 10 columns, then 2 x 6 x 5 =
  // 60 for the attacks. timeUps has no column; those fights are found among the wins and draws.
  out << "fighter1,fighter2,fights,wins1,wins2,draws,timeouts,ticks_min,ticks_median,ticks_max";
  for (int side = 1; side <= 2; ++side) {
    for (int attack = 1; attack <= 6; ++attack) {
      for (const char* what : {"uses", "landed", "hits", "guarded", "damage"}) {
        out << ",p" << side << "_attack" << attack << "_" << what;
      }
    }
  }
  out << "\n";
  for (const PairFigures& f : pairings) {
    out << assets::kFighterNames[f.fighter1] << ',' << assets::kFighterNames[f.fighter2] << ','
        << f.fights << ',' << f.wins1 << ',' << f.wins2 << ',' << f.draws << ',' << f.timeouts << ',';
    if (f.lengths.empty()) {
      // After the comma already written behind timeouts, these two leave three empty fields, so
      // the attack columns stay in place.
      out << ",,";
    } else {
      out << f.lengths.front() << ',' << Median(f.lengths) << ',' << f.lengths.back();
    }
    for (int side = 0; side < 2; ++side) {
      for (int attack = 1; attack <= 6; ++attack) {
        const AttackFigures& a = f.attacks[side][attack];
        out << ',' << a.uses << ',' << a.landed << ',' << a.hits << ',' << a.guarded << ',' << a.damage;
      }
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace sim
