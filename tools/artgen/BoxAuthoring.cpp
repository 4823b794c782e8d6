// Authoring the hit boxes from the drawn figures (a development aid, not
// part of the build): measures every frame and writes the box data source,
// src/fighters/FighterBoxes.cpp. Some rows are fixed by the game's design
// and are written exactly as given here; every other box is measured.
//
//   vantrok_artgen --emit-boxes src/fighters/FighterBoxes.cpp
#include "BoxAuthoring.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Poses.h"
#include "Strips.h"
#include "fighters/FighterArt.h"

namespace artgen {

namespace {

using fighter_art::FrameBoxes;

// Right and bottom lie outside the box, so the width is r - l, and a box with no width or no
// height counts as empty.
struct Box {
  int l, t, r, b;
  bool Empty() const { return r <= l || b <= t; }
};

// Bounding box of the non-key pixels.
Box Bounds(const Image& m) {
  // Starts inside out, so the first figure pixel sets all four edges: a lone pixel at (3, 5) gives
  // {3, 5, 4, 6}. With no such pixel the box stays inside out and Empty() is true.
  Box box{m.width, m.height, 0, 0};
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      if (m.At(x, y) == kKey) continue;
      box.l = std::min(box.l, x);
      box.t = std::min(box.t, y);
      box.r = std::max(box.r, x + 1);
      box.b = std::max(box.b, y + 1);
    }
  }
  return box;
}

// Share of the column's pixels, within the box only, that belong to the figure. The box must have
// some height, or this divides by zero; Trim checks that before it calls.
double ColumnFill(const Image& m, const Box& b, int x) {
  int n = 0;
  for (int y = b.t; y < b.b; ++y) n += m.At(x, y) != kKey;
  return static_cast<double>(n) / (b.b - b.t);
}
double RowFill(const Image& m, const Box& b, int y) {
  int n = 0;
  for (int x = b.l; x < b.r; ++x) n += m.At(x, y) != kKey;
  return static_cast<double>(n) / (b.r - b.l);
}

// Shrinks the box from whichever edge is emptiest until every edge line is
// at least `fill` covered: the box then lies on the body, not round it.
Box Trim(const Image& m, Box b, double fill) {
  // An empty box comes back as it is, before any share is worked out. Trimming also ends once
  // either side is down to 6 pixels, even if an edge is still too empty, so a thin limb is not
  // worn away to nothing.
  while (!b.Empty() && b.r - b.l > 6 && b.b - b.t > 6) {
    const double left = ColumnFill(m, b, b.l), right = ColumnFill(m, b, b.r - 1);
    const double top = RowFill(m, b, b.t), bottom = RowFill(m, b, b.b - 1);
    const double least = std::min({left, right, top, bottom});
    if (least >= fill) break;
    // Comparing doubles with == is exact here, as least is a copy of one of the four. Ties go to
    // left, right, then top. One line goes per pass and all shares are taken again, because a
    // shorter column or row changes the others: with shares 0.1, 0.5, 0.2, 0.4 and fill 0.3 the
    // left column goes first.
    if (least == left) {
      ++b.l;
    } else if (least == right) {
      --b.r;
    } else if (least == top) {
      ++b.t;
    } else {
      --b.b;
    }
  }
  return b;
}

// The parts are rendered for the right-facing strip; the left-facing one is its mirror image moved
// by a shift that depends on the frame. Boxes are measured after this step, so they fit the strip
// they are written for.
Image Facing(Image l, int fighter, int kind, int frame, bool right) {
  if (right) return l;
  return MirrorShifted(l, MirrorShift(fighter, kind, frame));
}

unsigned StrikerParts(Striker s) {
  switch (s) {
    case Striker::kHandNear: return kPartForeArmNear;
    case Striker::kHandFar: return kPartForeArmFar;
    case Striker::kFootNear: return kPartShinNear;
    case Striker::kFootFar: return kPartShinFar;
    case Striker::kEffect: return kPartEffects;
    // No striking limb gives an empty mask. On an active frame, Measure then finds no strike box
    // and prints a message.
    default: return 0;
  }
}

CRect R(const Box& b) { return CRect(b.l, b.t, b.r, b.b); }

// The rows fixed by the design, exactly as the game's tables hold them.
bool Fixed(int fighter, int kind, bool right, int frame, FrameBoxes* out) {
  using namespace fighter_art;
  *out = FrameBoxes{0, {}, 0, {}};
  // True means that the row is final, even with no boxes in it; false sends the caller on to
  // measure the frame.
  if (kind == kDown) return true;  // no boxes at all on the floor
  if (fighter == kVelmora) {
    switch (kind) {
      case kStand:
        *out = {2, {CRect(25, 0, 55, 70), CRect(0, 70, 78, 94)}, 0, {}};
        return true;
      case kGuard:
        out->bodyCount = 1;
        out->body[0] = right ? CRect(15, 0, 50, 95) : CRect(35, 0, 75, 95);
        return true;
      case kAttack4: {
        // The body box holds for the whole attack; only frames 5 to 12 can hit.
        const bool active = frame >= 5 && frame <= 12;
        out->bodyCount = 1;
        out->body[0] = right ? CRect(20, 0, 80, 114) : CRect(100, 0, 160, 114);
        out->attackCount = active ? 1 : 0;
        if (active) out->attack = right ? CRect(60, 70, 160, 80) : CRect(20, 70, 115, 80);
        return true;
      }
      case kJump: {
        static const CRect kPath[14] = {
            {30, 140, 60, 210}, {30, 70, 60, 210}, {30, 40, 60, 170}, {20, 40, 70, 100},
            {0, 30, 70, 70},    {30, 0, 60, 60},   {30, 0, 60, 60},   {20, 20, 80, 55},
            {20, 30, 80, 60},   {30, 40, 60, 100}, {30, 50, 60, 170}, {30, 80, 60, 210},
            {30, 140, 60, 210}, {30, 120, 60, 210}};
        out->bodyCount = 1;
        // The table has 14 rows and no bounds check, so frame must be 0 to 13. Both facings share
        // the same rows.
        out->body[0] = kPath[frame];
        return true;
      }
      default: return false;
    }
  }
  // Reached by any fighter other than kVelmora, so a further one would get these rows too.
  switch (kind) {
    case kStand:
      *out = {2, {CRect(15, 0, 55, 70), CRect(0, 70, 64, 106)}, 0, {}};
      return true;
    case kGuard:
      out->bodyCount = 1;
      out->body[0] = CRect(20, 0, 65, 109);
      return true;
    case kAttack1:
      if (right) {
        *out = {2, {CRect(15, 0, 55, 70), CRect(0, 70, 64, 105)}, 0, {}};
        if (frame == 2) {
          out->attackCount = 1;
          out->attack = CRect(20, 15, 89, 30);
        }
      } else {
        out->bodyCount = 1;
        // The left-facing body narrows from 80 to 70 to 65 on its right edge; frames from 2 on
        // keep the last width.
        out->body[0] = frame == 0 ? CRect(30, 0, 80, 105)
                       : frame == 1 ? CRect(30, 0, 70, 105)
                                    : CRect(30, 0, 65, 105);
        if (frame == 2) {
          out->attackCount = 1;
          out->attack = CRect(0, 15, 55, 30);
        }
      }
      return true;
    case kAttack6:
      // Only these three frames are fixed, and frame - 9 turns them into rows 0 to 2. The rest of
      // the attack is measured.
      if (frame >= 9 && frame <= 11) {
        static const CRect kL[3] = {{110, 20, 185, 50}, {110, 45, 185, 80}, {123, 70, 183, 110}};
        static const CRect kR[3] = {{5, 20, 80, 50}, {0, 45, 80, 80}, {10, 70, 65, 110}};
        out->bodyCount = 1;
        out->body[0] = right ? CRect(90, 5, 130, 85) : CRect(55, 5, 100, 85);
        out->attackCount = 1;
        // The right-facing strip takes kL and the left-facing one kR: the boxes from x = 110 on
        // lie ahead of the right-facing body at 90 to 130.
        out->attack = right ? kL[frame - 9] : kR[frame - 9];
        return true;
      }
      return false;
    default: return false;
  }
}

// Fixed rows win and are returned without looking at the drawing. Otherwise the body and the
// striking limb are rendered apart, so that a stretched limb does not widen the body box.
FrameBoxes Measure(int fighter, int kind, bool right, int frame) {
  FrameBoxes fb{0, {}, 0, {}};
  if (Fixed(fighter, kind, right, frame, &fb)) return fb;
  const Pose pose = FramePose(fighter, kind, frame);
  // The body: head, trunk and legs, without the limb that strikes.
  unsigned core = kPartHead | kPartTorso | kPartLegNear | kPartLegFar;
  // Only legs need taking out, since the core has no arms in it to begin with.
  if (pose.strike == Striker::kFootNear) core &= ~kPartLegNear;
  if (pose.strike == Striker::kFootFar) core &= ~kPartLegFar;
  const Image body = Facing(RenderParts(fighter, kind, frame, core), fighter, kind, frame, right);
  const Box b = Trim(body, Bounds(body), 0.3);
  if (!b.Empty()) {
    fb.bodyCount = 1;
    fb.body[0] = R(b);
  }
  if (fighter_art::IsActiveFrame(fighter, kind, frame)) {
    const Image strike = Facing(RenderParts(fighter, kind, frame, StrikerParts(pose.strike)),
                                fighter, kind, frame, right);
    // The limit is lower than the body's 0.3, so sparse edges of the strike stay in its box.
    const Box a = Trim(strike, Bounds(strike), 0.12);
    if (!a.Empty()) {
      fb.attackCount = 1;
      fb.attack = R(a);
    } else {
      // The run goes on and the row is written without an attack box, so this message is the only
      // sign of it.
      std::fprintf(stderr, "no striking part drawn: %s %s frame %d\n",
                   fighter_art::FighterName(fighter),
                   fighter_art::ActionName(kind, right).str().c_str(), frame);
    }
  }
  return fb;
}

std::string Rect(const CRect& r) {
  // Four ints of up to 11 characters, 8 for braces and separators and the closing zero make 53, so
  // 64 is enough.
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%d, %d, %d, %d}", r.left, r.top, r.right, r.bottom);
  return buf;
}

}  // namespace

// Returns the whole source as text and writes no file. The rows carry no key of their own: a row
// is found by its place, in the order fighter, kind, right before left, frame, so code that looks
// boxes up has to count in that same order.
std::string EmitBoxSource() {
  using namespace fighter_art;
  std::string out =
      "// Body and attack boxes of every frame of both fighters, in frame\n"
      "// coordinates of the strips (left, top, right, bottom; right and bottom\n"
      "// outside the box). Measured from the drawn figures by the art generator\n"
      "// (vantrok_artgen --emit-boxes), with the designed rows written in as\n"
      "// they are; checked against the pictures by the art tests.\n"
      "#include \"fighters/FighterBoxes.h\"\n\n#include <iterator>\n\n"
      "namespace fighter_art {\n\nnamespace {\n";
  for (int fighter = 0; fighter < kFighterCount; ++fighter) {
    out += std::string("\nconst FrameBoxes k") + FighterName(fighter) + "Frames[] = {\n";
    for (int kind = 0; kind < kKindCount; ++kind) {
      for (bool right : {true, false}) {
        out += "    // " + ActionName(kind, right).str() + "\n";
        for (int f = 0; f < Strip(fighter, kind).frames; ++f) {
          const FrameBoxes fb = Measure(fighter, kind, right, f);
          std::string body = "{";
          // Both body slots are written even when unused, to keep the attack fields in their
          // place. The standing row of kVelmora becomes {2, {{25, 0, 55, 70}, {0, 70, 78, 94}}, 0,
          // {}}.
          for (int i = 0; i < 2; ++i) {
            body += i < fb.bodyCount ? Rect(fb.body[i]) : std::string("{}");
            if (i == 0) body += ", ";
          }
          body += "}";
          out += "    {" + std::to_string(fb.bodyCount) + ", " + body + ", " +
                 std::to_string(fb.attackCount) + ", " +
                 (fb.attackCount ? Rect(fb.attack) : std::string("{}")) + "},\n";
        }
      }
    }
    out += "};\n";
  }
  // The array names are spelled out here but built from FighterName above, so both must agree or
  // the generated source does not compile. A further fighter would need its own function added
  // here.
  out +=
      "\n}  // namespace\n\n"
      "BoxData VelmoraBoxes() {\n"
      "  return {kVelmoraFrames, static_cast<int>(std::size(kVelmoraFrames))};\n}\n"
      "BoxData ZanthoBoxes() {\n"
      "  return {kZanthoFrames, static_cast<int>(std::size(kZanthoFrames))};\n}\n\n"
      "}  // namespace fighter_art\n";
  return out;
}

}  // namespace artgen
