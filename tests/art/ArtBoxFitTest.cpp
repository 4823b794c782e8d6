// The hit boxes against the pictures they belong to: read the generated
// strips as the game does and check that every body box lies on the figure
// and that every attack box catches the blow, only when it is struck.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "art/ArtFrames.h"
#include "art/Catalogue.h"
#include "fighters/MyBone.h"

namespace {

using art_test::Frames;
using art_test::LoadStrip;

// Thresholds. A body box must be at least 40% figure, and the body boxes of
// a frame must hold at least 35% of the figure (apart from what lies in the
// attack box). An attack box must hold at least 30 figure pixels, and 15% of
// its area, outside the body boxes; the frame before a blow (and the one
// after it) may hold at most 75% of that in the same place.
constexpr double kBodyOnFigure = 0.40;
constexpr double kFigureInBody = 0.35;
constexpr int kBlowPixels = 30;
constexpr double kBlowShare = 0.15;
constexpr double kWindUpShare = 0.75;

bool In(const CRect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// What a frame's boxes cover of its picture.
struct Fit {
  const Frames& strip;
  int frame;

  double BodyOnFigure(const CRect& box) const {
    long n = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) n += strip.Figure(frame, x, y);
    }
    return static_cast<double>(n) / (static_cast<long>(box.Width()) * box.Height());
  }
  double FigureInBody(const BoxSet& body, const BoxSet& attack) const {
    long all = 0, inside = 0;
    for (int y = 0; y < strip.height; ++y) {
      for (int x = 0; x < strip.width; ++x) {
        if (!strip.Figure(frame, x, y)) continue;
        if (attack.count > 0 && In(attack.boxes[0], x, y)) continue;
        ++all;
        for (int i = 0; i < body.count; ++i) {
          if (In(body.boxes[i], x, y)) {
            ++inside;
            break;
          }
        }
      }
    }
    return all > 0 ? static_cast<double>(inside) / all : 0;
  }
  // Figure pixels inside `box` that no body box covers.
  long Blow(const CRect& box, const BoxSet& body) const {
    long n = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) {
        if (!strip.Figure(frame, x, y)) continue;
        bool onBody = false;
        for (int i = 0; i < body.count; ++i) onBody = onBody || In(body.boxes[i], x, y);
        n += !onBody;
      }
    }
    return n;
  }
  bool BodyFits(const BoxSet& body, const BoxSet& attack) const {
    for (int i = 0; i < body.count; ++i) {
      if (BodyOnFigure(body.boxes[i]) < kBodyOnFigure) return false;
    }
    return body.count == 0 || FigureInBody(body, attack) >= kFigureInBody;
  }
  bool BlowFits(const CRect& box, const BoxSet& body) const {
    const long n = Blow(box, body);
    return n >= kBlowPixels && n >= kBlowShare * box.Width() * box.Height();
  }
};

class ArtBoxFit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_bone = std::make_unique<CMyBone>(); }
  static void TearDownTestSuite() {
    s_bone.reset();
    s_strips.clear();
  }
  static const Frames& Strip(int fighter, int kind, bool right) {
    const auto key = std::make_tuple(fighter, kind, right);
    auto it = s_strips.find(key);
    if (it == s_strips.end()) it = s_strips.emplace(key, LoadStrip(fighter, kind, right)).first;
    return it->second;
  }
  static const BoneFrame& Entry(int fighter, int kind, bool right, int frame) {
    return *s_bone->Entry(fighter + 1, (2 * kind + (right ? 0 : 1)) * CMyBone::kSlots + frame);
  }

  static std::unique_ptr<CMyBone> s_bone;
  static std::map<std::tuple<int, int, bool>, Frames> s_strips;
};
std::unique_ptr<CMyBone> ArtBoxFit::s_bone;
std::map<std::tuple<int, int, bool>, Frames> ArtBoxFit::s_strips;

std::string Name(int fighter, int kind, bool right, int frame) {
  return std::string(catalogue::kFighters[fighter]) + " " + catalogue::Action(kind, right) +
         " frame " + std::to_string(frame);
}

TEST_F(ArtBoxFit, BodyBoxesLieOnTheFigure) {
  for (int fighter = 0; fighter < 2; ++fighter) {
    for (int kind = 0; kind < 12; ++kind) {
      for (bool right : {true, false}) {
        const Frames& s = Strip(fighter, kind, right);
        ASSERT_TRUE(s.Loaded()) << catalogue::StripPath(fighter, kind, right);
        for (int f = 0; f < s.count; ++f) {
          const BoneFrame& e = Entry(fighter, kind, right, f);
          const Fit fit{s, f};
          for (int i = 0; i < e.body.count; ++i) {
            EXPECT_GE(fit.BodyOnFigure(e.body.boxes[i]), kBodyOnFigure)
                << Name(fighter, kind, right, f) << " body box " << i;
          }
          if (e.body.count > 0) {
            EXPECT_GE(fit.FigureInBody(e.body, e.attack), kFigureInBody)
                << Name(fighter, kind, right, f);
          }
        }
      }
    }
  }
}

TEST_F(ArtBoxFit, AttackBoxesCatchTheBlowOnlyWhenItStrikes) {
  for (int fighter = 0; fighter < 2; ++fighter) {
    for (int kind = catalogue::kAttack1; kind < 12; ++kind) {
      for (bool right : {true, false}) {
        const Frames& s = Strip(fighter, kind, right);
        ASSERT_TRUE(s.Loaded());
        for (int f = 0; f < s.count; ++f) {
          const BoneFrame& e = Entry(fighter, kind, right, f);
          if (e.attack.count == 0) continue;
          const CRect& box = e.attack.boxes[0];
          const Fit strike{s, f};
          EXPECT_TRUE(strike.BlowFits(box, e.body))
              << Name(fighter, kind, right, f) << ": " << strike.Blow(box, e.body)
              << " figure pixels outside the body";
          // Just before a run of striking frames, and just after it, the
          // limb or effect is not yet (or no longer) out there.
          const long blow = strike.Blow(box, e.body);
          for (int other : {f - 1, f + 1}) {
            if (other < 0 || other >= s.count) continue;
            const BoneFrame& o = Entry(fighter, kind, right, other);
            if (o.attack.count > 0) continue;
            const Fit near{s, other};
            EXPECT_LT(near.Blow(box, o.body), kWindUpShare * blow)
                << Name(fighter, kind, right, f) << " against frame " << other;
          }
        }
      }
    }
  }
}

// Boxes put down carelessly do not pass the same checks.
TEST_F(ArtBoxFit, CarelessBoxesAreCaught) {
  struct Careless {
    int fighter, kind;
    bool right;
    int frame;
    bool attack;  // the box replaces the attack box, else the first body box
    CRect box;
  };
  const Careless kCareless[] = {
      // Velmora's leap: the apex box left on the floor.
      {0, catalogue::kJump, true, 5, false, CRect(30, 150, 60, 210)},
      // Velmora's flying kick: a body box the size of the frame.
      {0, catalogue::kAttack1 + 4, true, 5, false, CRect(0, 0, 172, 116)},
      // Zantho's stand: the upper body box slid off the figure.
      {1, catalogue::kStand, true, 0, false, CRect(0, 0, 15, 70)},
      // Velmora's front kick: the attack box behind her.
      {0, catalogue::kAttack1, true, 8, true, CRect(0, 58, 30, 70)},
      // Zantho's leaping slash: the attack box dropped to the floor.
      {1, catalogue::kAttack1 + 5, true, 10, true, CRect(110, 120, 185, 155)},
      // Velmora's stream: the box at head height instead of knee height.
      {0, catalogue::kAttack1 + 3, true, 8, true, CRect(60, 10, 160, 20)},
  };
  for (const Careless& c : kCareless) {
    const Frames& s = Strip(c.fighter, c.kind, c.right);
    ASSERT_TRUE(s.Loaded());
    const BoneFrame& e = Entry(c.fighter, c.kind, c.right, c.frame);
    const Fit fit{s, c.frame};
    SCOPED_TRACE(Name(c.fighter, c.kind, c.right, c.frame));
    if (c.attack) {
      ASSERT_TRUE(fit.BlowFits(e.attack.boxes[0], e.body));
      EXPECT_FALSE(fit.BlowFits(c.box, e.body));
    } else {
      ASSERT_TRUE(fit.BodyFits(e.body, e.attack));
      BoxSet careless = e.body;
      careless.boxes[0] = c.box;
      EXPECT_FALSE(fit.BodyFits(careless, e.attack));
    }
  }
}

}  // namespace
