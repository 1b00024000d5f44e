// The inspector's highlight: margin, border, padding and content boxes of the element it
// points at, and the tooltip beside it. Nothing of it reaches the panel: it is clipped to the
// application area.

#include "vexa/ui/inspector_highlight.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vexa/ui/engine.h"
#include "vexa/ui/inspector.h"
#include "vexa/ui/inspector_panel.h"
#include "vexa/ui/key.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/node.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/path.h"
#include "vexa/ui/transform.h"

namespace vexa::ui {

namespace {

// Paints the box model of one element as nested translucent rings, then a tooltip beside it.
// paintHighlight chooses the element, clips to the application area and draws the rings under the
// element's own transform. It then hands the margin box, taken to window coordinates, to
// paintTooltip. The tooltip collects its rows and measures them before it draws, because its size
// and place depend on the widest label and value. The painter's clip, opacity and transform are
// saved first and put back afterwards.
constexpr Color hiMargin{246, 178, 107, 168}, hiBorder{255, 229, 153, 168}, hiPadding{147, 196, 125, 140},
    hiContent{111, 168, 220, 168};
constexpr Color tipText{0x20, 0x21, 0x24, 255}, tipLabel{0x5f, 0x63, 0x68, 255}, tipName{0x88, 0x12, 0x80, 255},
    tipKey{0x1a, 0x1a, 0xa6, 255}, tipBg{255, 255, 255, 255}, tipOutline{0xd0, 0xd0, 0xd0, 255},
    tipSeparator{0xe0, 0xe0, 0xe0, 255}, tipYes{0x18, 0x80, 0x38, 255}, tipSample{0xc0, 0xc0, 0xc0, 255},
    tipShadow{0, 0, 0, 77};
constexpr float tipSize = 11;

struct tipRow {
  std::string label, value;
  Color color;
  bool sample = false;
};

const float square[4] = {0, 0, 0, 0};

void plainFill(Painter& p, Rect r, Color c) { p.fill(r, square, c, 0, Color{}); }

Span span(std::string text, Color c, int weight = 400) {
  Span s;
  s.Text = std::move(text);
  s.Size = tipSize;
  s.Weight = weight;
  s.Color = c;
  return s;
}

// An infinite margin counts as zero, which keeps the margin box finite: left infinite and right 10
// around a width of 100 give 110.
float margin(float v) { return std::isinf(v) ? 0 : v; }

}  // namespace

// Starts at e itself and climbs the parent links to the root, so a null e gives false.
bool disabledAbove(const node* e) {
  for (; e; e = e->parent) {
    if (e->flags & flagDisabled) return true;
  }
  return false;
}

// Top and bottom strips take the full outer width, left and right ones only the inner height, so
// no corner is painted twice. Outer 100 × 50 with inner 80 × 40 at (10, 5) gives two strips of 100
// × 5 and two of 10 × 40.
void ring(Painter& p, Rect outer, Rect inner, Color c) {
  // With a negative inner height the top and bottom strips would overlap and the translucent
  // colour would show twice, so an empty inner box fills the outer one in one piece.
  if (inner.W <= 0 || inner.H <= 0) {
    plainFill(p, outer, c);
    return;
  }
  float ob = outer.Y + outer.H, ib = inner.Y + inner.H, orr = outer.X + outer.W, ir = inner.X + inner.W;
  plainFill(p, Rect{outer.X, outer.Y, outer.W, inner.Y - outer.Y}, c);
  plainFill(p, Rect{outer.X, ib, outer.W, ob - ib}, c);
  plainFill(p, Rect{outer.X, inner.Y, inner.X - outer.X, inner.H}, c);
  plainFill(p, Rect{ir, inner.Y, orr - ir, inner.H}, c);
}

void paintHighlight(engine& rt, Painter& p, float height) {
  const node* e = rt.insp.hoverElem;
  // Without a hovered element in this frame (none, or one that is gone) the selection shows
  // while the tree has the keyboard focus.
  if (!e) {
    const inspPanel* panel = panelOf(rt);
    // A listID of 0 means the tree has not been built; without that test it would match a focus of
    // 0, which is no focus.
    if (panel && panel->listID != 0 && rt.focused == panel->listID) e = rt.insp.selElem;
  }
  if (!e || e->leaving) return;
  Rect savedClip = p.clip;
  float savedOpacity = p.opacity;
  p.pushClip(Rect{0, 0, rt.insp.appW, height}, square);
  p.opacity = 1;

  const float* m = e->ls.margin;
  const float* b = e->ls.border;
  Rect B{e->x, e->y, e->w, e->h};
  float ml = margin(m[sideLeft]), mt = margin(m[sideTop]), mr = margin(m[sideRight]), mb = margin(m[sideBottom]);
  // A box at (20, 48) of 100 × 60 with a top margin of 8 and a border of 2 gives M = (20, 40, 100,
  // 68) and P = (22, 50, 96, 56).
  Rect M{B.X - ml, B.Y - mt, B.W + ml + mr, B.H + mt + mb};
  Rect P{B.X + b[sideLeft], B.Y + b[sideTop], B.W - b[sideLeft] - b[sideRight], B.H - b[sideTop] - b[sideBottom]};
  Rect C = contentBox(e);

  Affine saved = p.transform;
  // The boxes are in layout coordinates and e->world takes them to the window. The old transform
  // returns before the tooltip, which would otherwise turn or scale with the element.
  p.transform = e->world;
  ring(p, M, B, hiMargin);
  ring(p, B, P, hiBorder);
  ring(p, P, C, hiPadding);
  plainFill(p, C, hiContent);
  p.transform = saved;

  paintTooltip(rt, p, e, transformRect(e->world, M), height);

  scene::Op pop;
  pop.Kind = scene::OpPopClip;
  p.add(pop);
  p.clip = savedClip;
  p.opacity = savedOpacity;
}

void paintTooltip(engine& rt, Painter& p, const node* e, Rect box, float height) {
  const inspector& in = rt.insp;
  std::vector<tipRow> rows;
  if (e->ls.kind == kindText || e->ls.kind == kindIcon) {
    textStyle ts = resolvedText(e);
    rows.push_back({"Color", colorText(ts.color), ts.color, true});
    rows.push_back({"Font", pxText(ts.size) + " " + (ts.family.empty() ? "system-ui" : ts.family), {}, false});
  }
  if (e->fill == fillColor && e->bg.A != 0) rows.push_back({"Background", colorText(e->bg), e->bg, true});
  if (auto [pad, any] = edgesCSS(e->ls.pad); any) rows.push_back({"Padding", pad, {}, false});
  if (auto [mar, any] = edgesCSS(e->ls.margin); any) rows.push_back({"Margin", mar, {}, false});
  // Rows before n are styles and the three pushed next are accessibility facts. The drawing code
  // reads them as rows[n] to rows[n + 2], so their order matters.
  size_t n = rows.size();
  std::string name = e->label;
  if (name.empty() && e->ls.kind == kindText) name = clip(e->ls.text, 40);
  bool focusable = (e->flags & flagFocusable) && !disabledAbove(e);
  rows.push_back({"Name", name, {}, false});
  rows.push_back({"Role", accessibleRole(e).first, {}, false});
  rows.push_back({"Keyboard-focusable", focusable ? "✓" : "⊘", {}, false});

  std::vector<Span> header{span(elementName(e), tipName, 600)};
  if (const storedKey* k = in.keys.find(e->id)) {
    ElementKey v = k->view();
    std::string plain = v.kind() == ElementKey::kText ? std::string(v.text()) : v.literal();
    header.push_back(span("#" + clip(plain, 24), tipKey));
  }
  std::vector<Span> size{span(num(e->w) + " × " + num(e->h), tipLabel)};
  // Plain variables: the row painter below captures the line height.
  std::pair<float, float> hsize = p.MeasureText(header, 0);
  float hw = hsize.first, h0 = hsize.second;
  float sw = p.MeasureText(size, 0).first;
  float lw = 0, vw = 0;
  for (const tipRow& r : rows) {
    lw = std::max(lw, p.MeasureText({span(r.label, tipLabel)}, 0).first);
    // The 14 is the colour sample of 10 and a gap of 4, the same step the row painter takes.
    vw = std::max(vw, p.MeasureText({span(r.value, tipText)}, 0).first + (r.sample ? 14 : 0));
  }
  float L = h0 + 4;
  float content = std::max({hw + 16 + sw, lw + 16 + vw, 160.0f});
  float W = std::min(content + 16, std::max(in.appW - 8, 100.0f));
  // The five extra lines are the header, the ACCESSIBILITY heading and its three rows. The 21 is 8
  // above, 9 for the separator and 4 below, which joins the 4 of spacing in the last line.
  float H = (static_cast<float>(n) + 5) * L + 21;

  // The outer max lets the left edge win when the area is narrow. With appW 400, W 176 and box.X
  // 300, X becomes 220.
  float X = std::max(4.0f, std::min(box.X, in.appW - W - 4));
  // Above the element comes first, then below, then over it. With box.Y 20, box.H 270, H 150 and a
  // height of 300, above gives -137 and below 297, so Y ends at 24.
  float Y = box.Y - H - 7;
  bool down = Y >= 4;
  if (!down) {
    Y = box.Y + box.H + 7;
    if (Y + H > height - 4) Y = std::max(4.0f, box.Y + 4);
  }
  float T = std::max(X + 10, std::min(box.X + 12, X + W - 10));

  Rect tip{X, Y, W, H};
  const float round[4] = {4, 4, 4, 4};
  p.shadow(tip, round, shadow{0, 2, 8, 0, tipShadow, false});
  p.fill(tip, round, tipBg, 0, Color{});
  p.fill(tip, round, Color{}, 1, tipOutline);
  Path arrow;
  // The arrow's base reaches half a pixel into the body, so no gap shows between the two fills.
  if (down) {
    arrow.MoveTo(T - 7, Y + H - 0.5f).LineTo(T, Y + H + 6.5f).LineTo(T + 7, Y + H - 0.5f).Close();
  } else {
    arrow.MoveTo(T - 7, Y + 0.5f).LineTo(T, Y - 6.5f).LineTo(T + 7, Y + 0.5f).Close();
  }
  p.FillPath(arrow, tipBg);

  float x0 = X + 8, y = Y + 8;
  p.RichText(header, x0, y, 0);
  p.RichText(size, X + W - 8 - sw, y, 0);
  y += L;
  auto row = [&](const tipRow& r, Color valueColor) {
    p.RichText({span(r.label, tipLabel)}, x0, y, 0);
    // Values share one left edge, set by the widest of them, so they line up as a column.
    float vx = X + W - 8 - vw;
    if (r.sample) {
      Rect s{vx, y + (h0 - 10) / 2, 10, 10};
      p.fill(s, square, r.color, 0, Color{});
      p.fill(s, square, Color{}, 1, tipSample);
      vx += 14;
    }
    p.RichText({span(r.value, valueColor)}, vx, y, 0);
    y += L;
  };
  for (size_t i = 0; i < n; i++) row(rows[i], tipText);
  plainFill(p, Rect{x0, y + 3, W - 16, 1}, tipSeparator);
  y += 9;
  p.RichText({span("ACCESSIBILITY", tipLabel, 600)}, x0, y, 0);
  y += L;
  row(rows[n], tipText);
  row(rows[n + 1], tipText);
  row(rows[n + 2], focusable ? tipYes : tipLabel);
}

}  // namespace vexa::ui
