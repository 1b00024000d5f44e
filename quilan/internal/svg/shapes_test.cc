/*
 * Checks the shape functions against fixed numbers and markup, then against rendered pixels. The
 * first tests take sizes, flags, outlines, spans and insets in turn, with values worked out by
 * hand. The last one chains the functions: ShapeSizeOf gives a box, DrawShape fills it,
 * SvgDocument wraps the sheet, and the rendered ink is compared with the box. ShapeNames drives
 * the flag and sheet loops, so a new shape enters them by itself, while the size table needs a new
 * row and new counts. The tests share two constant attribute strings and no mutable state.
 */
#include "quilan/internal/svg/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "quilan/internal/svg/svgtest.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::svg {
namespace {

// The leading space lets the text be joined straight onto a preceding quoted attribute.
constexpr std::string_view kA = " fill=\"var(--_s)\" stroke=\"var(--_b)\"";
// Has no fill, so open strokes such as the datastore's two edges can add their own fill="none".
constexpr std::string_view kLine = " stroke=\"var(--_b)\"";

// The empty label exposes the minimum sizes, the 100 x 20 label the growth. A negative Dy lifts
// the label above the shape centre. For tri it leaves the label's bottom edge 10 above the base:
// 15 / 0.46 - 20 + 10 is half the height less 10.
TEST(ShapesTest, Sizes) {
  // {name, empty label W, H, Dy; label 100 x 20 W, H, Dy}
  struct Case {
    const char* name;
    double w0, h0, dy0, w1, h1, dy1;
  } cases[] = {
      {"rect", 48, 24, 0, 136, 44, 0},         {"rounded", 48, 24, 0, 136, 44, 0},
      {"notch-rect", 48, 24, 0, 136, 44, 0},   {"datastore", 48, 24, 0, 136, 44, 0},
      {"tag-rect", 48, 24, 0, 136, 44, 0},     {"fr-rect", 52, 24, 0, 152, 44, 0},
      {"lin-rect", 44, 24, 0, 144, 44, 0},     {"div-rect", 36, 32, 4, 136, 52, 4},
      {"win-pane", 44, 32, 4, 144, 52, 4},     {"notch-pent", 36, 24, 0, 136, 44, 0},
      {"sl-rect", 36, 34, 5, 136, 54, 5},      {"console", 72, 36, 6, 136, 56, 6},
      {"browser", 72, 36, 6, 136, 56, 6},      {"st-rect", 44, 32, 4, 144, 52, 4},
      {"collapsedGroup", 44, 32, -2, 144, 52, -2}, {"fork", 72, 8, 0, 72, 8, 0},
      {"text", 8, 8, 0, 108, 28, 0},           {"stadium", 40, 24, 0, 150, 44, 0},
      {"delay", 42, 24, 0, 147, 44, 0},        {"h-cyl", 48, 24, 0, 158, 44, 0},
      {"curv-trap", 50.4, 24, 0, 162.4, 44, 0}, {"bow-rect", 45.6, 24, 0, 153.6, 44, 0},
      {"cyl", 56, 36, 3, 136, 44 + 2 * 136 / 14.0, 136 / 28.0},
      {"lin-cyl", 56, 44, 7, 136, 52 + 2 * 136 / 14.0, 136 / 28.0 + 4},
      {"bucket", 56, 34, 3, 156, 54, 3},       {"circle", 44, 44, 0, 16 + std::sqrt(10400.0), 16 + std::sqrt(10400.0), 0},
      {"dbl-circ", 54, 54, 0, 26 + std::sqrt(10400.0), 26 + std::sqrt(10400.0), 0},
      {"ellipse", 36, 24, 0, 166, 48, 0},      {"sm-circ", 14, 14, 0, 14, 14, 0},
      {"f-circ", 14, 14, 0, 14, 14, 0},        {"fr-circ", 18, 18, 0, 18, 18, 0},
      {"cross-circ", 44, 44, 0, 44, 44, 0},    {"diam", 28.8, 18, 0, 160.8, 100.5, 0},
      {"hex", 48, 24, 0, 158, 44, 0},          {"odd", 42, 24, 0, 147, 44, 0},
      {"lean-r", 48, 24, 0, 158, 44, 0},       {"lean-l", 48, 24, 0, 158, 44, 0},
      {"trap-b", 48, 24, 0, 158, 44, 0},       {"trap-t", 48, 24, 0, 158, 44, 0},
      {"tri", 80, 100 / 9.0, -40 / 9.0, 200, 30 / 0.46, 15 / 0.46 - 20},
      {"flip-tri", 80, 100 / 9.0, 40 / 9.0, 200, 30 / 0.46, 20 - 15 / 0.46},
      {"hourglass", 32, 40, 0, 32, 40, 0},     {"bolt", 36, 56, 0, 36, 56, 0},
      {"bang", 64, 48, 0, 164, 68, 0},         {"doc", 36, 34, -5, 136, 54, -5},
      {"docs", 44, 42, -1, 144, 62, -1},       {"tag-doc", 36, 34, -5, 136, 54, -5},
      {"lin-doc", 44, 34, -5, 144, 54, -5},    {"flag", 36, 40, 0, 136, 60, 0},
      {"folder", 64, 32, 4, 136, 52, 4},       {"person", 56, 50, 13, 136, 70, 13},
      {"cloud", 68, 48, 0, 168, 68, 0},        {"brace", 48, 24, 0, 148, 44, 0},
      {"brace-r", 48, 24, 0, 148, 44, 0},      {"braces", 60, 24, 0, 160, 44, 0},
  };
  // The row count, the name count and the lookup in the loop work together: adding or removing a
  // shape on one side alone fails here.
  ASSERT_EQ(std::size(cases), 55u);
  // A set drops duplicates, so 55 below means 55 distinct names.
  std::set<std::string> names(ShapeNames().begin(), ShapeNames().end());
  EXPECT_EQ(names.size(), 55u);
  for (const auto& c : cases) {
    EXPECT_TRUE(names.contains(c.name)) << c.name;
    ShapeSize e = ShapeSizeOf(c.name, 0, 0), f = ShapeSizeOf(c.name, 100, 20);
    EXPECT_NEAR(e.W, c.w0, 1e-9) << c.name;
    EXPECT_NEAR(e.H, c.h0, 1e-9) << c.name;
    EXPECT_NEAR(e.Dy, c.dy0, 1e-9) << c.name;
    EXPECT_NEAR(f.W, c.w1, 1e-9) << c.name;
    EXPECT_NEAR(f.H, c.h1, 1e-9) << c.name;
    EXPECT_NEAR(f.Dy, c.dy1, 1e-9) << c.name;
  }
  // The diamond keeps a width to height ratio of 1.6: the height is 16 + 40 / 1.6 + 18 = 59, and
  // the width 59 * 1.6 = 94.4.
  EXPECT_DOUBLE_EQ(ShapeSizeOf("diam", 40, 16).W, 94.4);
  EXPECT_DOUBLE_EQ(ShapeSizeOf("diam", 40, 16).H, 59);
  // The diagonal of a 30 x 40 label is 50, plus 16 of padding.
  EXPECT_EQ(ShapeSizeOf("circle", 30, 40).W, 66);
  // The rim depth is a fourteenth of the width within limits. Here the width is 236, whose
  // fourteenth is over 16, but the rim stops at 12, giving 10 + 24 + 2 * 12. The empty row of the
  // table shows the lower limit, 6.
  EXPECT_EQ(ShapeSizeOf("cyl", 200, 10).H, 10 + 48);
}

TEST(ShapesTest, FlagsAndFallback) {
  std::set<std::string> noLabel, bare;
  for (const auto& n : ShapeNames()) {
    if (!ShapeHasLabel(n)) noLabel.insert(n);
    if (!ShapeFilled(n)) bare.insert(n);
  }
  // Comparing whole sets catches a shape that wrongly gained a flag as well as one that lost it.
  EXPECT_EQ(noLabel, (std::set<std::string>{"sm-circ", "f-circ", "fr-circ", "fork", "hourglass", "cross-circ", "bolt"}));
  EXPECT_EQ(bare, (std::set<std::string>{"text", "brace", "brace-r", "braces"}));
  // An unknown name is a rect for size and outline, without inset or span.
  EXPECT_EQ(DrawShape("blob", 100, 40, kA, kLine), DrawShape("rect", 100, 40, kA, kLine));
  EXPECT_EQ(ShapeSizeOf("blob", 100, 20).W, 136);
  EXPECT_EQ(ShapeInset("blob", 60, 60, 0, 20), 0);
  EXPECT_EQ(ShapeSpan("blob", 100, 40, false), 0);
  EXPECT_TRUE(ShapeHasLabel("blob"));
  EXPECT_TRUE(ShapeFilled("blob"));
}

TEST(ShapesTest, Outlines) {
  EXPECT_EQ(DrawShape("rect", 100, 40, kA, kLine),
            "<rect x=\"-50\" y=\"-20\" width=\"100\" height=\"40\" fill=\"var(--_s)\" stroke=\"var(--_b)\" "
            "style=\"rx:var(--_r)\"/>");
  // The fill and the stroke are separate elements because the left and right edges stay undrawn.
  EXPECT_EQ(DrawShape("datastore", 100, 40, kA, kLine),
            "<rect x=\"-50\" y=\"-20\" width=\"100\" height=\"40\" fill=\"var(--_s)\" stroke=\"none\"/>"
            "<path d=\"M-50,-20H50M-50,20H50\" fill=\"none\" stroke=\"var(--_b)\"/>");
  std::string cross = DrawShape("cross-circ", 44, 44, kA, kLine);
  // The cross ends on the circle at 45 degrees: 22 / sqrt(2) = 15.56.
  EXPECT_NE(cross.find("M-15.56,-15.56L15.56,15.56M15.56,-15.56L-15.56,15.56"), std::string::npos) << cross;
  std::string bang = DrawShape("bang", 100, 60, kA, kLine);
  // rfind with position 0 tests for a prefix, so the first point must be the top centre.
  EXPECT_EQ(bang.rfind("<polygon points=\"0,-30 ", 0), 0u) << bang;
  std::string docs = DrawShape("docs", 60, 50, kA, kLine);
  size_t a = docs.find("translate(4,-4)"), b = docs.find("translate(0,0)"), c = docs.find("translate(-4,4)");
  // SVG paints later elements over earlier ones, so this order puts the lower left sheet in front.
  // A missing a or b is npos, the largest value, and fails its comparison; a missing c would pass,
  // hence the extra check.
  EXPECT_TRUE(a < b && b < c && c != std::string::npos) << docs;
  // A sheet is the box less the 4 offset on both sides, 52 x 42. The wave starts at 11, and its
  // lower half dips 6 to 17, inside the sheet's bottom at 21.
  EXPECT_NE(docs.find("<path d=\"M-26,-21H26V11q-13,-12 -26,0t-26,0Z\""), std::string::npos) << docs;
  // The bar takes its fill from --_l and not from the attributes passed in.
  EXPECT_EQ(DrawShape("fork", 72, 8, kA, kLine),
            "<rect x=\"-36\" y=\"-4\" width=\"72\" height=\"8\" rx=\"2\" fill=\"var(--_l)\" stroke=\"var(--_b)\"/>");
  // The undrawn rect still covers the full box. The brace's tip reaches the left edge, -12 - 6 - 6
  // = -24, and at height 24 its straight runs V-6 and V6 have zero length.
  EXPECT_EQ(DrawShape("brace", 48, 24, kA, kLine),
            "<rect x=\"-24\" y=\"-12\" width=\"48\" height=\"24\" fill=\"none\" stroke=\"none\"/>"
            "<path d=\"M-12,-12q-6,0 -6,6V-6q0,6 -6,6q6,0 6,6V6q0,6 6,6\" fill=\"none\" stroke=\"var(--_b)\"/>");
}

TEST(ShapesTest, SpansAndInsets) {
  EXPECT_EQ(ShapeSpan("rect", 20, 24, false), 0);
  EXPECT_EQ(ShapeSpan("odd", 100, 40, true), 0);
  EXPECT_EQ(ShapeSpan("hex", 100, 40, false), 68);
  // The flat top lies between two end caps of radius 20: 100 - 2 * 20.
  EXPECT_EQ(ShapeSpan("stadium", 100, 40, false), 60);
  EXPECT_EQ(ShapeSpan("stadium", 100, 40, true), 24);
  EXPECT_EQ(ShapeSpan("lean-r", 100, 40, false), 56);
  EXPECT_EQ(ShapeSpan("tri", 100, 40, false), 0);
  // The position is counted from the middle of the side: at 20 the outline is sqrt(900 - 400) =
  // 22.36 from the centre line, so 30 - 22.36 = 7.64 deep.
  EXPECT_NEAR(ShapeInset("circle", 60, 60, 0, 20), 30 * (1 - std::sqrt(5.0 / 9)), 1e-12);
  // A position beyond the radius gives the full radius; the square root would otherwise be of a
  // negative number.
  EXPECT_EQ(ShapeInset("circle", 60, 60, 0, 40), 30);
  EXPECT_EQ(ShapeInset("sl-rect", 60, 60, 0, 5), 5);
  EXPECT_EQ(ShapeInset("sl-rect", 60, 60, 2, 5), 0);
  EXPECT_EQ(ShapeInset("bang", 60, 60, 3, 5), 3);
  EXPECT_EQ(ShapeInset("lean-l", 60, 40, 1, 5), 5);
  EXPECT_EQ(ShapeInset("cloud", 60, 40, 1, 5), 2);
  EXPECT_EQ(ShapeInset("cloud", 60, 40, 2, 5), 1);
}

// The view is narrower than the node, 60 against 100, so a point on the right side has to cross
// that gap as well as the inset: 50 - 20 - 1.7157 = 28.2843.
TEST(ShapesTest, InsetRoute) {
  layout::CNode c;
  c.W = 100;
  c.H = 60;
  ShapeView v{"circle", 60, 60};
  struct Case {
    double x, y, wantX, wantY;
    int side;
  } cases[] = {
      {20, -30, 20, -22.3607, 0},
      {50, 10, 28.2843, 10, 1},
      {50, -30, 50, 0, 0},  // a corner counts as the top: the full depth of the circle
      {50.6, 0, 50.6, 0, -1},
  };
  for (const auto& k : cases) {
    std::vector<double> route = {k.x, k.y, 0, 0, 0, 0};
    // The side is read first, because InsetRoute overwrites the point and may move it off the
    // node's edge.
    EXPECT_EQ(EndSide(route, 0, c), k.side) << k.x << "," << k.y;
    InsetRoute(route, 0, v, c);
    EXPECT_NEAR(route[0], k.wantX, 1e-4) << k.x << "," << k.y;
    EXPECT_NEAR(route[1], k.wantY, 1e-4) << k.x << "," << k.y;
  }
  layout::CNode group = c;
  group.IsGroup = true;
  std::vector<double> route = {20, -30, 0};
  InsetRoute(route, 0, v, group);
  EXPECT_EQ(route[1], -30);
  EXPECT_EQ(EndSide(route, -1, c), -1);
  // The route has three values, so index 2 has an x but no y, and no side can be found.
  EXPECT_EQ(EndSide(route, 2, c), -1);
}

// The sheet of every shape, drawn by rsvg-convert: each shape's ink lies inside its box
// and, but for the bare shapes' width, fills most of it.
TEST(ShapesTest, SheetRenders) {
  const auto& names = ShapeNames();
  constexpr double cell = 240;
  std::vector<std::string> parts;
  struct Box {
    double x, y, w, h;
  };
  std::vector<Box> boxes;
  for (size_t i = 0; i < names.size(); ++i) {
    ShapeSize s = ShapeSizeOf(names[i], 100, 20);
    // Eight cells per row; i / 8 must stay an integer division to give the row.
    double cx = cell * double(i % 8) + cell / 2, cy = cell * double(i / 8) + cell / 2;
    boxes.push_back({cx - s.W / 2, cy - s.H / 2, s.W, s.H});
    parts.push_back("<g transform=\"translate(" + Num(cx) + "," + Num(cy) + ")\">" +
                    DrawShape(names[i], s.W, s.H, " fill=\"#000\" stroke=\"#000\"", " stroke=\"#000\"") + "</g>");
  }
  // Adding 7 rounds the row count up: 55 names need 7 rows.
  double width = cell * 8, height = cell * double((names.size() + 7) / 8);
  std::string doc = SvgDocument("sheet", width, height, 16, {}, {}, parts);
  EXPECT_EQ(svgtest::XmlProblems(doc), "");
  auto pic = svgtest::Render(doc);
  ASSERT_TRUE(pic) << pic.error().Message();
  // The pixel size must match, since the scan below reads one pixel per drawing unit and compares
  // it directly with the boxes.
  ASSERT_EQ(pic->w, int(width));
  ASSERT_EQ(pic->h, int(height));
  for (size_t i = 0; i < names.size(); ++i) {
    const Box& b = boxes[i];
    int x0 = int(cell * double(i % 8)), y0 = int(cell * double(i / 8));
    // Inverted start values: a cell without ink leaves maxX at -1, which the checks below rely on.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    for (int y = y0; y < y0 + int(cell); ++y) {
      for (int x = x0; x < x0 + int(cell); ++x) {
        // Fainter pixels, such as antialiased fringes, don't count as ink.
        if (pic->alpha(x, y) < 128) continue;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
    if (names[i] == "text") {
      EXPECT_EQ(maxX, -1) << "an invisible box";
      continue;
    }
    ASSERT_GE(maxX, 0) << names[i] << " drew nothing";
    // Within the box: strokes reach half a pixel out, the cloud's first lobe some pixels.
    double slack = names[i] == "cloud" ? 7 : 2;
    EXPECT_GE(minX, b.x - slack) << names[i];
    EXPECT_GE(minY, b.y - slack) << names[i];
    EXPECT_LE(maxX, b.x + b.w + slack) << names[i];
    EXPECT_LE(maxY, b.y + b.h + slack) << names[i];
    if (ShapeFilled(names[i])) {
      // Both ends are inclusive pixel indices, hence the + 1.
      EXPECT_GE(maxX - minX + 1, 0.6 * b.w) << names[i];
    }
    EXPECT_GE(maxY - minY + 1, 0.6 * b.h) << names[i];
  }
}

}  // namespace
}  // namespace quilan::svg
