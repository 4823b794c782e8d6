// Hit boxes over the fighters, as training help: the body boxes (where a
// fighter can be struck) in blue and the attack boxes (where its blow lands)
// in red, of the frame each fighter shows, where it shows it.
#include <algorithm>

#include "fighters/MyBone.h"
#include "graphics/AssetCatalogue.h"
#include "view/VantrokView.h"

namespace {

constexpr std::uint32_t kBodyColour = 0x0000FF;
constexpr std::uint32_t kAttackColour = 0xFF0000;
constexpr int kLine = 2;  // outline thickness, inside the box

void Outline(Surface& s, const CRect& box, std::uint32_t colour) {
  const CRect r = box.Intersect(s.Bounds());
  if (r.IsRectEmpty()) return;
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint32_t* row = s.Row(y);
    const bool edgeRow = y < box.top + kLine || y >= box.bottom - kLine;
    for (int x = r.left; x < r.right; ++x) {
      if (edgeRow || x < box.left + kLine || x >= box.right - kLine) row[x] = colour;
    }
  }
}

}  // namespace

void CVantrokView::DrawHitBoxes() {
  Surface* surface = m_memDC.GetSurface();
  if (!surface) return;
  const CMyBone& bone = Fight::Bones();
  auto draw = [&](const CMyRole& role, int pick) {
    if (!role.ShownVisible()) return;
    const int table = pick == 0 ? 1 : pick == 1 ? 2 : 0;
    if (table == 0) return;
    const int strip = role.GetCurStripIndex();
    if (role.GetCurStripSet() < 0 || strip < 0 || strip >= assets::kActionCount) return;
    const CString action = assets::kActionNames[strip];
    const CPoint at = role.GetShownCorner();
    const int frame = role.GetShownFrame();
    const BoxSet body = table == 1 ? bone.GetBodyBoxes1(action, frame, at.x, at.y)
                                   : bone.GetBodyBoxes2(action, frame, at.x, at.y);
    const BoxSet attack = table == 1 ? bone.GetAttackBoxes1(action, frame, at.x, at.y)
                                     : bone.GetAttackBoxes2(action, frame, at.x, at.y);
    for (int i = 0; i < body.count; ++i) Outline(*surface, body.boxes[i], kBodyColour);
    for (int i = 0; i < attack.count; ++i) Outline(*surface, attack.boxes[i], kAttackColour);
  };
  draw(m_fight.Role(1), m_fight.Pick(1));
  draw(m_fight.Role(2), m_fight.Pick(2));
  surface->Touch();
}
