#pragma once

// Painting in tests: a window that paints every frame into its scene with the small text
// system of faketext_test.h, and op tables compared field by field with the first difference
// printed.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "vexa/internal/raster/raster.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace vexa::ui::testing {

// A window whose frames paint into a scene at a scale.
class paintWindow : public window {
 public:
  explicit paintWindow(View v, float width = 400, float height = 300, float sc = 1) : window(std::move(v), width, height), scale(sc) {
    installPainter(rt);
    paintOf(rt).text = &text;
    // The cases count their own ops and measure in 14-point text: the root's background
    // stays clear and its font size is fixed, whatever the theme says.
    view = [this, inner = std::move(view)](Context& ctx) {
      rt.c.root->bg = Color{};
      rt.c.root->ts.size = 14;
      if (inner) inner(ctx);
    };
    paint = [this] { paintFrame(rt, scene, rt.c.root, w, h, scale); };
  }
  fakeText text;
  scene::Scene scene;
  float scale;
  paintRecord& rec() { return paintOf(rt); }
  Painter& painter() { return rec().painter; }

  // The frame drawn by the CPU renderer, as RGBA rows.
  std::vector<uint8_t> render() {
    raster::Image img;
    img.Resize(scene.Width, scene.Height);
    raster::Render(img, scene);
    return img.RGBA();
  }
};

// One expected op: the fields that matter for a case, compared with a tolerance of 0.01.
struct opRow {
  scene::Kind kind = scene::OpFill;
  scene::Rect rect{};
  scene::Radii radii{};
  scene::Color color{};
  scene::Paint paint = scene::PaintSolid;
  scene::Radii border{};
  float opacity = 1;
  scene::Affine transform{};
};

inline std::string describe(const scene::Op& o) {
  std::ostringstream s;
  s << "kind " << int(o.Kind) << " rect (" << o.Rect.X << ", " << o.Rect.Y << ", " << o.Rect.W << ", " << o.Rect.H
    << ") radii (" << o.Radii[0] << ", " << o.Radii[1] << ", " << o.Radii[2] << ", " << o.Radii[3] << ") colour ("
    << int(o.Color.R) << ", " << int(o.Color.G) << ", " << int(o.Color.B) << ", " << int(o.Color.A) << ") paint "
    << int(o.Paint) << " border (" << o.Border[0] << ", " << o.Border[1] << ", " << o.Border[2] << ", " << o.Border[3]
    << ") opacity " << o.Alpha();
  if (o.Transform.Set) {
    s << " transform (" << o.Transform.A << ", " << o.Transform.B << ", " << o.Transform.C << ", " << o.Transform.D << ", "
      << o.Transform.X << ", " << o.Transform.Y << ", " << o.Transform.G << ", " << o.Transform.H << ")";
  }
  return s.str();
}

inline bool near(float a, float b) { return std::fabs(a - b) <= 0.01f; }

inline bool matches(const scene::Op& o, const opRow& w) {
  auto same4 = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return near(a[0], b[0]) && near(a[1], b[1]) && near(a[2], b[2]) && near(a[3], b[3]);
  };
  return o.Kind == w.kind && near(o.Rect.X, w.rect.X) && near(o.Rect.Y, w.rect.Y) && near(o.Rect.W, w.rect.W) &&
         near(o.Rect.H, w.rect.H) && same4(o.Radii, w.radii) && o.Color == w.color && o.Paint == w.paint &&
         same4(o.Border, w.border) && near(o.Alpha(), w.opacity) && o.Transform.Set == w.transform.Set &&
         (!w.transform.Set || (near(o.Transform.A, w.transform.A) && near(o.Transform.B, w.transform.B) &&
                               near(o.Transform.C, w.transform.C) && near(o.Transform.D, w.transform.D) &&
                               near(o.Transform.X, w.transform.X) && near(o.Transform.Y, w.transform.Y) &&
                               near(o.Transform.G, w.transform.G) && near(o.Transform.H, w.transform.H)));
}

// The ops from `from` on equal the table; the first op that differs is printed.
inline ::testing::AssertionResult opsAre(const scene::Scene& s, size_t from, const std::vector<opRow>& want) {
  size_t have = s.Ops.size() > from ? s.Ops.size() - from : 0;
  for (size_t i = 0; i < want.size() && i < have; i++) {
    const scene::Op& o = s.Ops[from + i];
    if (!matches(o, want[i])) {
      scene::Op w;
      w.Kind = want[i].kind, w.Rect = want[i].rect, w.Radii = want[i].radii, w.Color = want[i].color;
      w.Paint = want[i].paint, w.Border = want[i].border, w.Opacity = want[i].opacity, w.Transform = want[i].transform;
      return ::testing::AssertionFailure() << "op " << i << " is\n  " << describe(o) << "\nwanted\n  " << describe(w);
    }
  }
  if (have != want.size()) {
    std::ostringstream m;
    m << have << " ops where " << want.size() << " were wanted";
    for (size_t i = want.size(); i < have; i++) m << "\n  extra: " << describe(s.Ops[from + i]);
    return ::testing::AssertionFailure() << m.str();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vexa::ui::testing
