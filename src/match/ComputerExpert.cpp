#include "match/ComputerExpert.h"

#include <algorithm>

#include "fighters/MyBone.h"
#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"
#include "match/GameRules.h"

namespace {

using assets::KindOf;
constexpr int kDown = assets::kKindDown;
constexpr int kGuard = assets::kKindGuard;
constexpr int kBack = assets::kKindBack;
constexpr int kForward = assets::kKindForward;
constexpr int kJump = assets::kKindJump;
constexpr int kStand = assets::kKindStand;
constexpr int kAttack1 = assets::kKindAttack1;

constexpr int kHabitTicks = 140;            // about 10 s between changes of habit
constexpr int kForgetTicks = 200;           // counts are halved this often
constexpr int kBands = 8;
constexpr int kIntervals = 32;
constexpr int kTactics = 4;
// Tuned with `vantrok --simulate` against level 4, the bots and the simple
// patterns (sim/Patterns.h).
constexpr int kSlackLead = 10;   // health ahead before it grows careless
constexpr int kSlackPerHp = 2;   // percent of carelessness per point beyond
constexpr int kSlackMax = 60;
constexpr int kGuardBase = 78;   // how surely it guards: 78..93 %
constexpr int kGuardRange = 16;
constexpr int kStrikeBase = 9;   // how surely, each tick, it takes a blow that lands first: 9..26 %
constexpr int kStrikeRange = 18;
enum Tactic { kRush = 0, kCounter = 1, kZone = 2, kLeap = 3 };
// Under the competitive rules: how much health a tick sooner is worth in
// choosing its attack.
constexpr int kTickWorth = 2;
// Under the competitive rules, where no guard tap cuts its recovery short,
// it strikes only what it is sure of, but surely (tuned with `vantrok
// --simulate --balance --rules competitive`):
constexpr int kCompWindow = 6;        // ticks ahead it looks for a blow that lands first
constexpr int kCompSharp = 1000;      // percent of its sharpness it strikes with
constexpr int kCompGuardWindow = 3;   // ticks ahead it guards a blow it sees coming
// ... and well ahead of a player (kOnTopLead health or more when it changes
// its habits), it plays below its best for that spell: it guards nothing and
// strikes at kOffSharp percent of its sharpness, so a weak player still wins
// now and then.
constexpr int kOnTopLead = 12;
constexpr int kOffSharp = 50;
constexpr int kOffIdle = 30;  // ... and lets this percent of its ticks go by

bool IsAttackKind(int kind) { return kind >= kAttack1; }
int Clamp(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

int Frames(int pick, int action) { return CMyRole::Geometry(pick, action).frames; }

// The top-left corner of `action`'s frame for a fighter of `pick` at (x, y).
CPoint Corner(int pick, int action, int x, int y, bool left) {
  const assets::StripGeometry g = CMyRole::Geometry(pick, action);
  return CPoint(left ? x : x - g.width, y - g.height);
}

struct Body {
  int pick = 0;
  int action = -1;
  int frame = 0;
  int x = 0;
  int y = 0;
  bool left = true;
};

// A frame's boxes where it stands, as the competitive rules read them: the
// right-facing frame's, mirrored inside the frame when it faces left.
bool MirroredBoxes(const Body& b, bool attack, CRect* out, int* count) {
  if (b.action < 0 || b.action >= assets::kActionCount || b.frame < 0 || b.frame >= CMyBone::kSlots) return false;
  const int facingRight = b.action - b.action % 2;
  const BoneFrame* e = Fight::Bones().Entry(b.pick + 1, facingRight * CMyBone::kSlots + b.frame);
  if (!e || e->action.IsEmpty() || e->frame != b.frame) return false;
  const assets::StripGeometry g = CMyRole::Geometry(b.pick, b.action);
  const CPoint corner = Corner(b.pick, b.action, b.x, b.y, b.left);
  const BoxSet& set = attack ? e->attack : e->body;
  *count = std::clamp(set.count, 0, 5);
  for (int i = 0; i < *count; ++i) {
    CRect r = set.boxes[i];
    if (b.action % 2 == 1) r = CRect(g.width - r.right, r.top, g.width - r.left, r.bottom);
    out[i] = r.Offset(corner.x, corner.y);
  }
  return true;
}

bool StrikesMirrored(const Body& attacker, const Body& victim) {
  CRect a[5], v[5];
  int na = 0, nv = 0;
  if (!MirroredBoxes(attacker, true, a, &na) || !MirroredBoxes(victim, false, v, &nv)) return false;
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nv; ++j) {
      if (std::max(a[i].left, v[j].left) < std::min(a[i].right, v[j].right) &&
          std::max(a[i].top, v[j].top) < std::min(a[i].bottom, v[j].bottom)) {
        return true;
      }
    }
  }
  return false;
}

// Whether `attacker`'s frame strikes `victim`'s, as the combat rule tests
// (under the competitive rules, with their mirrored boxes).
bool Strikes(const Body& attacker, const Body& victim, bool mirrored = false) {
  if (attacker.pick < 0 || victim.pick < 0 || attacker.action < 0 || victim.action < 0) return false;
  if (mirrored) return StrikesMirrored(attacker, victim);
  const CPoint a = Corner(attacker.pick, attacker.action, attacker.x, attacker.y, attacker.left);
  const CPoint v = Corner(victim.pick, victim.action, victim.x, victim.y, victim.left);
  return Fight::Bones().HitTestIndex(attacker.pick + 1, attacker.action, attacker.frame, a.x, a.y,
                                     victim.pick + 1, victim.action, victim.frame, v.x, v.y);
}

class Expert {
 public:
  Expert(const Fight& fight, int player, ExpertSide& m, FightRandom& draws, FightInput* out)
      : m_fight(fight), m_player(player), m_m(m), m_draws(draws), m_out(out),
        m_me(fight.Role(player)), m_opp(fight.Role(3 - player)) {
    m_myPick = fight.Pick(player);
    m_oppPick = fight.Pick(3 - player);
    m_left = m_me.IsLeft() != FALSE;
    m_now = fight.Tick();
    m_competitive = fight.Competitive();
  }

  void Play() {
    if (m_myPick < 0 || m_oppPick < 0) return;
    if (!m_m.started) Start();
    Note();
    Learn();
    if (--m_m.habitTicks <= 0 || Failing()) ChangeHabits();
    Decide();
  }

 private:
  int Pick(int n) { return n > 0 ? m_draws.Next() % n : 0; }
  bool Hits(const Body& attacker, const Body& victim) const { return Strikes(attacker, victim, m_competitive); }
  bool Chance(int percent) { return percent > 0 && m_draws.Next() % 100 < percent; }
  void Act(int kind) { m_out->Ask(m_player, assets::ActionOf(kind, m_left)); }
  // A new action whatever it does now: as a player's guard tap frees a
  // fighter, a stand first.
  void Start(int kind) {
    if (KindOf(m_me.GetActionIndex()) != kStand) Act(kStand);
    Act(kind);
  }

  const ExpertSight* Seen(int at) const {
    if (at <= 0) return nullptr;
    const ExpertSight& s = m_m.seen[at % kExpertSeen];
    return s.at == at ? &s : nullptr;
  }

  // Free space between the fighters in a picture, as the other levels measure it.
  static int Distance(const ExpertSight& s) { return s.left ? s.myX - s.x - 100 : s.x - s.myX - 100; }
  static int Band(int distance) { return Clamp(distance / 40, 0, kBands - 1); }

  void Start() {
    m_m = ExpertSide{};
    m_m.started = 1;
    ChangeHabits();
  }

  // What this tick's picture shows, kept for later.
  void Note() {
    ExpertSight& s = m_m.seen[m_now % kExpertSeen];
    s.at = m_now;
    s.action = m_opp.GetCurStripIndex();
    s.frame = m_opp.GetShownFrame();
    s.x = m_opp.GetX();
    s.y = m_opp.GetY();
    s.left = m_opp.IsLeft() ? 1 : 0;
    const ShownState& shown = m_fight.Shown();
    s.hp = m_player == 1 ? shown.hp2 : shown.hp1;
    s.myHp = m_player == 1 ? shown.hp1 : shown.hp2;
    s.myX = m_me.GetX();
  }

  // Learns from each picture once it is as old as its reaction, against the
  // one before it.
  void Learn() {
    const int upTo = m_now - Age();
    for (int at = std::max(m_m.learned + 1, upTo - kExpertSeen + 2); at <= upTo; ++at) LearnFrom(at);
    m_m.learned = std::max(m_m.learned, upTo);
  }

  int Age() const { return Clamp(m_m.delay, kExpertMinDelay, kExpertSeen - 2); }

  void LearnFrom(int at) {
    const ExpertSight* cur = Seen(at);
    const ExpertSight* prev = Seen(at - 1);
    if (!cur || !prev) return;
    const int kind = KindOf(cur->action);
    const int prevKind = KindOf(prev->action);
    const int band = Band(Distance(*cur));
    const bool started = IsAttackKind(kind) && (cur->action != prev->action || cur->frame < prev->frame);
    if (started) {
      const int since = cur->at - m_m.lastStart;
      if (m_m.lastStart > 0 && since > 0) ++m_m.interval[Clamp(since, 0, kIntervals - 1)];
      m_m.lastStart = cur->at;
      m_m.lastAttack = cur->action;
      ++m_m.starts;
      ++m_m.attackNear[band];
      if (m_m.oppDownAt > 0 && cur->at - m_m.oppDownAt <= 4) ++m_m.getUpAttacks;
    }
    if (kind == kStand || kind == kForward || kind == kBack) ++m_m.standNear[band];
    // Free to act in the picture before: standing, or an action on its last frame.
    const bool ready = prevKind == kStand ||
                       ((IsAttackKind(prevKind) || prevKind == kDown) && prev->frame >= Frames(m_oppPick, prev->action) - 1);
    // An attack's last frame shows where it carried the fighter.
    if (IsAttackKind(kind) && cur->action == prev->action && cur->frame == prev->frame + 1 &&
        cur->frame >= Frames(m_oppPick, cur->action) - 1 && prev->left == cur->left) {
      m_m.shift[Clamp(kind - kAttack1, 0, 5)] = cur->left ? cur->x - prev->x : prev->x - cur->x;
    }
    if (ready) {
      ++m_m.readyTicks;
      if (started) ++m_m.readyAttacks;
    }
    if (kind == kJump && prevKind != kJump) ++m_m.jumps;
    if (kind == kForward) ++m_m.walksIn;
    if (kind == kGuard) ++m_m.guardTicks;
    if (kind == kDown) m_m.oppDownAt = cur->at;
    if (prevKind == kDown && kind != kDown) ++m_m.getUps;
    const int tactic = Clamp(m_m.tactic, 0, kTactics - 1);
    if (cur->hp < prev->hp) m_m.dealt[tactic] += prev->hp - cur->hp;
    if (cur->myHp < prev->myHp) m_m.taken[tactic] += prev->myHp - cur->myHp;
    if (cur->at % kForgetTicks == 0) Forget();
  }

  void Forget() {
    for (int& v : m_m.interval) v /= 2;
    for (int& v : m_m.attackNear) v /= 2;
    for (int& v : m_m.standNear) v /= 2;
    m_m.starts /= 2;
    m_m.jumps /= 2;
    m_m.walksIn /= 2;
    m_m.getUpAttacks /= 2;
    m_m.getUps /= 2;
    m_m.guardTicks /= 2;
    m_m.readyTicks /= 2;
    m_m.readyAttacks /= 2;
    for (int i = 0; i < kTactics; ++i) {
      m_m.dealt[i] /= 2;
      m_m.taken[i] /= 2;
    }
  }

  // The habit of the moment loses clearly: time for another.
  bool Failing() const {
    const int t = Clamp(m_m.tactic, 0, kTactics - 1);
    return m_m.taken[t] >= m_m.dealt[t] + 20;
  }

  void ChangeHabits() {
    // A tactic that fared well is taken again more readily.
    int weights[kTactics];
    int total = 0;
    for (int i = 0; i < kTactics; ++i) {
      weights[i] = Clamp(20 + m_m.dealt[i] - m_m.taken[i], 5, 60);
      if (i == m_m.tactic && Failing()) weights[i] = 1;
      total += weights[i];
    }
    int pick = Pick(total);
    int tactic = 0;
    while (tactic < kTactics - 1 && pick >= weights[tactic]) pick -= weights[tactic++];
    m_m.tactic = tactic;
    m_m.delay = kExpertMinDelay + Pick(2);
    m_m.guardSkill = kGuardBase + Pick(kGuardRange);
    m_m.aggression = tactic == kRush ? 70 + Pick(30) : tactic == kCounter ? 15 + Pick(30) : 40 + Pick(40);
    m_m.jumpIns = tactic == kLeap ? 20 + Pick(20) : Pick(6);
    m_m.retreat = tactic == kZone ? 30 + Pick(40) : Pick(15);
    m_m.cancel = 60 + Pick(41);
    m_m.sharpness = kStrikeBase + Pick(kStrikeRange);
    m_m.getUp = Pick(3);
    m_m.habitTicks = kHabitTicks / 2 + Pick(kHabitTicks);
    // Under the competitive rules, well ahead as the health bars show, it
    // plays below its best for this spell.
    const ShownState& shown = m_fight.Shown();
    const int lead = m_player == 1 ? shown.hp1 - shown.hp2 : shown.hp2 - shown.hp1;
    m_m.offForm = m_competitive && lead >= kOnTopLead ? 1 : 0;
    if (m_m.taken[tactic] > 0 || m_m.dealt[tactic] > 0) {
      m_m.taken[tactic] /= 2;
      m_m.dealt[tactic] /= 2;
    }
  }

  // The opponent's body `ahead` ticks after the picture `s`, as far as the
  // picture tells: an action under way goes on, a walk or a jump keeps its
  // pace, anything over stands.
  Body OppAt(const ExpertSight& s, const ExpertSight* before, int ahead) const {
    Body b;
    b.pick = m_oppPick;
    b.left = s.left != 0;
    b.y = s.y;
    b.x = s.x;
    const int kind = KindOf(s.action);
    // An attack it expects (going on, or the next of a habit), or none.
    if (OppAttackAt(s, s.at + ahead, &b)) return b;
    if (IsAttackKind(kind)) {
      b.action = assets::ActionOf(kStand, b.left);
      b.frame = 0;
      if (s.frame + 1 + ahead >= Frames(m_oppPick, s.action)) b.x += ShiftOf(s);
      return b;
    }
    if (before && (kind == kForward || kind == kBack || kind == kJump)) {
      b.x += (s.x - before->x) * ahead;
    }
    const int frames = Frames(m_oppPick, s.action);
    const int frame = s.frame + 1 + ahead;
    if (s.action >= 0 && (kind == kGuard || kind == kForward || kind == kBack || kind == kJump ||
                          (frames > 0 && frame < frames))) {
      b.action = s.action;
      b.frame = frames > 0 ? (kind == kGuard ? 0 : frame % frames) : 0;
    } else {
      b.action = assets::ActionOf(kStand, b.left);
      b.frame = 0;
    }
    return b;
  }

  Body MyStand() const {
    Body b;
    b.pick = m_myPick;
    b.action = assets::ActionOf(kStand, m_left);
    b.x = m_me.GetX();
    b.y = m_me.GetY();
    b.left = m_left;
    return b;
  }

  // The rhythm of the opponent's attacks, when it has one: its period.
  int Rhythm() const {
    int best = 0;
    int total = 0;
    for (int i = 1; i < kIntervals - 1; ++i) {
      total += m_m.interval[i];
      if (m_m.interval[i] > m_m.interval[best]) best = i;
    }
    if (best == 0 || m_m.interval[best] < 3 || m_m.interval[best] * 10 < total * 5) return 0;
    return best;
  }

  // How far the attack of the picture carries the opponent as it ends.
  int ShiftOf(const ExpertSight& s) const {
    const int kind = KindOf(s.action);
    if (!IsAttackKind(kind)) return 0;
    const int shift = Clamp(m_m.shift[Clamp(kind - kAttack1, 0, 5)], -200, 200);
    return s.left ? shift : -shift;
  }

  // Whether the opponent attacks the moment it can.
  bool Eager() const { return m_m.readyTicks >= 4 && m_m.readyAttacks * 10 >= m_m.readyTicks * 6; }

  // The opponent's attack frame that strikes at tick `t` as far as it can
  // tell: the attack of the picture going on, the next blow of its rhythm,
  // or of its habit of attacking the moment it can. False for none.
  bool OppAttackAt(const ExpertSight& s, int t, Body* opp) const {
    opp->pick = m_oppPick;
    opp->x = s.x;
    opp->y = s.y;
    opp->left = s.left != 0;
    const int seenKind = KindOf(s.action);
    if (Eager() && m_m.lastAttack >= 0 && (seenKind == kStand || IsAttackKind(seenKind))) {
      // The tick after the picture's attack ends (or after the picture).
      int start = s.at + 1;
      if (IsAttackKind(seenKind)) {
        start = s.at + Frames(m_oppPick, s.action) - s.frame;
        // The attack of the picture carries it forward as it ends.
        if (t >= start) opp->x += ShiftOf(s);
      }
      if (t >= start) {
        const int action = assets::ActionOf(KindOf(m_m.lastAttack), s.left != 0);
        const int frame = t - start + 1;
        if (frame < Frames(m_oppPick, action)) {
          opp->action = action;
          opp->frame = frame;
          return true;
        }
        return false;
      }
    }
    const int period = Rhythm();
    // A rhythm cuts each attack short at its next blow.
    int cut = 1 << 20;
    if (period > 0 && m_m.lastAttack >= 0 && m_m.lastStart > 0) {
      cut = period + 1;
      const int action = assets::ActionOf(KindOf(m_m.lastAttack), s.left != 0);
      // The latest start of the rhythm at or before t.
      int start = m_m.lastStart;
      if (t > start) start += (t - start) / period * period;
      if (start > s.at && start <= t) {
        // A press shows the attack's first frame and strikes with its second.
        const int frame = t - start + 1;
        if (frame >= std::min(Frames(m_oppPick, action), cut)) return false;
        opp->action = action;
        opp->frame = frame;
        return true;
      }
    }
    if (!IsAttackKind(KindOf(s.action))) return false;
    const int frame = s.frame + 1 + (t - s.at);
    if (frame >= std::min(Frames(m_oppPick, s.action), cut)) return false;
    opp->action = s.action;
    opp->frame = frame;
    return true;
  }

  // Whether the opponent strikes `me` (its body at tick now + k) at any tick
  // from now to now + window; `body(k)` gives the body.
  template <typename BodyAt>
  bool Threat(const ExpertSight& s, int window, BodyAt body) const {
    Body opp;
    for (int k = 0; k <= window; ++k) {
      if (OppAttackAt(s, m_now + k, &opp) && Hits(opp, body(k))) return true;
    }
    return false;
  }

  bool ThreatStanding(const ExpertSight& s, int window) const {
    const Body me = MyStand();
    return Threat(s, window, [&](int) { return me; });
  }

  bool ThreatWalking(const ExpertSight& s, int window) const {
    Body me = MyStand();
    const int step = m_left ? CMyRole::kWalkStep : -CMyRole::kWalkStep;
    const int x = m_me.GetX();
    return Threat(s, window, [&](int k) {
      me.x = x + step * (k + 1);
      return me;
    });
  }

  // Its attack n begun now: the tick (from now) of its first blow, when it
  // lands within `window` ticks before any blow of the opponent's; -1 else.
  int SafeStrike(const ExpertSight& s, const ExpertSight* before, int age, int n, int window) const {
    Body mine;
    mine.pick = m_myPick;
    mine.action = assets::ActionOf(kAttack1 + n - 1, m_left);
    mine.x = m_me.GetX();
    mine.y = m_me.GetY();
    mine.left = m_left;
    const int frames = Frames(m_myPick, mine.action);
    Body opp;
    for (int k = 0; k <= window && k < frames; ++k) {
      mine.frame = k;
      const bool hit = Hits(mine, OppAt(s, before, age + k));
      // Both blows of one tick land.
      const bool struck = OppAttackAt(s, m_now + k, &opp) && Hits(opp, mine);
      // Under the competitive rules a trade with a player who repeats the
      // attack the moment it can is worth taking: the repeat does a quarter
      // of its damage.
      if (hit) return struck && !(m_competitive && Eager()) ? -1 : k;
      if (struck) return -1;
    }
    return -1;
  }

  // Its best attack now, 0 for none; prefers the soonest, then the one that
  // knocks down.
  int BestAttack(const ExpertSight& s, const ExpertSight* before, int age, int window) const {
    int best = 0;
    int bestTick = window + 1;
    int bestScore = 1 << 20;
    for (int n = 1; n <= 6; ++n) {
      const int k = SafeStrike(s, before, age, n, window);
      if (k < 0 || k > window) continue;
      if (!m_competitive) {
        if (k < bestTick) {
          best = n;
          bestTick = k;
        }
        continue;
      }
      // Under the competitive rules the attack that struck last does a
      // quarter of its damage for a while: another that lands about as soon
      // is worth more.
      const int side = m_player - 1;
      const RulesState& rules = m_fight.RulesNow();
      const bool stale = rules.lastAttack[side] == n && m_now + k - rules.lastStrike[side] <= competitive::kRepeatTicks;
      const int damage = competitive::kDamage[m_myPick == 1 ? 1 : 0][n] / (stale ? 4 : 1);
      const int score = k * kTickWorth - damage;
      if (score < bestScore) {
        best = n;
        bestScore = score;
      }
    }
    return best;
  }

  // Whether its own attack under way can still strike.
  bool AttackStillStrikes(const ExpertSight& s, const ExpertSight* before, int age) const {
    Body mine;
    mine.pick = m_myPick;
    mine.action = m_me.GetActionIndex();
    mine.x = m_me.GetX();
    mine.y = m_me.GetY();
    mine.left = m_left;
    const int frames = Frames(m_myPick, mine.action);
    for (int k = 0; k < 14; ++k) {
      mine.frame = m_me.GetFrameIndex() + k;
      if (mine.frame >= frames) return false;
      if (Hits(mine, OppAt(s, before, age + k))) return true;
    }
    return false;
  }

  // Whether the opponent stood its ground over the pictures it has.
  bool OppStill(const ExpertSight& s) const {
    for (int i = 1; i <= 3; ++i) {
      const ExpertSight* p = Seen(s.at - i);
      if (!p || p->x != s.x) return false;
    }
    return true;
  }

  void Decide() {
    const int age = Age();
    const ExpertSight* s = Seen(m_now - age);
    if (!s) return;
    const ExpertSight* before = Seen(m_now - age - 1);
    const int myKind = KindOf(m_me.GetActionIndex());
    const int oppKind = KindOf(s->action);
    const int distance = m_left ? s->x - m_me.GetX() - 100 : m_me.GetX() - s->x - 100;

    // Down: up again after a moment of its habit.
    if (myKind == kDown) {
      // Up into its guard at once when a blow is on its way.
      const bool threat = ThreatStanding(*s, 2);
      if (++m_m.downTicks > m_m.getUp || threat) {
        m_m.downTicks = 0;
        Act(kStand);
        if (threat) Act(kGuard);
      }
      return;
    }
    m_m.downTicks = 0;

    // Well ahead against a player with no rhythm it has read, it grows
    // careless: it now and then lets a tick go by, and guards less surely.
    const int lead = s->myHp - s->hp;
    const int slack = lead > kSlackLead && Rhythm() == 0 ? std::min(kSlackMax, (lead - kSlackLead) * kSlackPerHp) : 0;
    if (Chance(slack)) return;
    if (m_competitive && m_m.offForm && Chance(kOffIdle)) return;

    // Its own attack: let it strike, then cut its recovery short.
    if (IsAttackKind(myKind)) {
      if (AttackStillStrikes(*s, before, age)) return;
      if (!Chance(m_m.cancel)) return;
    }
    if (myKind == kJump && m_me.GetTickCount() < 4) return;

    // A blow of its own that lands first.
    const bool rhythmic = Rhythm() > 0;
    const int window = oppKind == kGuard ? 3 : rhythmic && OppStill(*s) ? 12 : m_competitive ? kCompWindow : 2;
    const int attack = BestAttack(*s, before, age, window);
    // Against a player it has not read it waits for its moment, and misses some.
    const int sure = rhythmic || Eager() || m_m.starts < 3 ? 100
                     : m_competitive && m_m.offForm ? m_m.sharpness * kOffSharp / 100 * (100 - slack) / 100
                     : m_competitive && slack == 0  ? std::min(100, m_m.sharpness * kCompSharp / 100)
                                                    : m_m.sharpness * (100 - slack) / 100;
    if (attack != 0 && Chance(sure) && (oppKind != kGuard || Chance(m_m.aggression / 2 + 10))) {
      Start(kAttack1 + attack - 1);
      return;
    }

    // A blow coming: guard it (most of the time).
    if (ThreatStanding(*s, m_competitive ? kCompGuardWindow : 2)) {
      if (myKind == kGuard) return;
      if (!m_m.offForm && Chance(m_m.guardSkill - slack)) Start(kGuard);
      return;
    }
    // The guard dropped once the blow is over.
    if (myKind == kGuard) Act(kStand);

    // Out of reach. Keep out of where the player likes to strike from.
    const int nextBand = Band(distance - 40);
    const int hazard = m_m.standNear[nextBand] > 0 ? 100 * m_m.attackNear[nextBand] / (m_m.standNear[nextBand] + 1) : 0;
    // Room behind it to give ground in.
    const int room = m_left ? m_me.GetX() - CMyRole::kLeftLimit : CMyRole::kRightLimit - m_me.GetX();
    const bool canRetreat = room > 40;
    if (ThreatWalking(*s, 4)) {
      // Walking in would meet a blow: wait for it to end, or give ground.
      if (canRetreat && Chance(m_m.retreat)) Start(kBack);
      else if (myKind != kStand && myKind != kGuard) Act(kStand);
      return;
    }
    if (!IsAttackKind(oppKind) && hazard > 25 && Chance(100 - m_m.aggression)) {
      if (canRetreat && Chance(m_m.retreat + 10)) Start(kBack);
      else if (myKind == kForward) Act(kStand);
      return;
    }
    if (myKind == kForward || myKind == kBack) {
      if (m_me.GetTickCount() < 2) return;
    }
    if (distance > 60 && distance < 260 && Chance(m_m.jumpIns / 4)) {
      m_out->Steer(m_player, !m_left, m_left);
      Start(kJump);
      return;
    }
    // Never through the opponent: too close to strike, it makes room.
    if (distance < 10 && canRetreat && oppKind == kGuard) Start(kBack);
    else if (IsAttackKind(oppKind) || Chance(std::max(m_m.aggression, 30))) Start(kForward);
    else if (myKind != kStand) Act(kStand);
  }

  const Fight& m_fight;
  int m_player;
  ExpertSide& m_m;
  FightRandom& m_draws;
  FightInput* m_out;
  const CMyRole& m_me;
  const CMyRole& m_opp;
  int m_myPick = 0;
  int m_oppPick = 0;
  bool m_left = true;
  int m_now = 0;
  bool m_competitive = false;
};

}  // namespace

void ExpertMoves(const Fight& fight, int player, ExpertSide& memory, FightRandom& draws, FightInput* out) {
  if (player != 1 && player != 2) return;
  Expert(fight, player, memory, draws, out).Play();
}
