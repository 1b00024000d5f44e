// Painting the scroll edge: a soft fade of the bar's colour, or a frosted band of the blurred,
// toned backdrop with a hairline along its inner side.

#include "vexa/plugins/glass/glass.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/theme.h"

namespace vexa::glass {

void fillGradient(ui::Painter& p, ui::Rect box, const std::array<float, 4>& radii, const ui::LinearGradient& g) {
  if (radii[0] == radii[1] && radii[1] == radii[2] && radii[2] == radii[3]) {
    p.FillGradient(box, g, radii[0]);
    return;
  }
  p.FillPathGradient(roundedPath(box, radii), g);
}

void ScrollEdge::PaintMaterial(ui::Painter& p, ui::Rect box, std::array<float, 4> radii) const {
  if (box.W <= 0 || box.H <= 0) return;
  const ui::Theme& theme = p.Theme();
  ui::Color bg = Background.A == 0 ? theme.Background : Background;
  if (!Hard) {
    ui::LinearGradient g;
    g.From = bg;
    g.From.A = softEdgeAlpha(bg);
    g.To = bg;
    g.To.A = 0;
    g.Angle = Bottom ? 0 : 180;
    fillGradient(p, box, radii, g);
    return;
  }
  edgeLevel level = hardEdgeLevel(bg, p.Scale());
  p.Effect(&blurEffect(), box, radii, level.blur, level.params);
  hairline line = edgeHairline(box, Bottom, p.Scale(), theme.Dark);
  const float square[4] = {0, 0, 0, 0};
  p.fill(line.r, square, line.c, 0, ui::Color{});
}

}  // namespace vexa::glass
