/*
 * Draws small SVG documents and compares the resulting premultiplied pixels with values worked out
 * by hand or with a second drawing that must match. Most tests go through the draw helper, which
 * parses a document, paints it on a fresh pixmap and hands that back for px to read. A few call
 * the layer beneath directly: gradientAt and gradientLUT for the gradient arithmetic, and a bare
 * renderer for its begin, takeLayer, release and trim cycle. The later tests check limits more
 * than pictures: extreme numbers, two threads sharing one document, and documents built to exhaust
 * layers, work or stack.
 */
#include "vexa/internal/svg/render.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/format.h"
#include "vexa/internal/svg/svg.h"

namespace vexa::svg {
namespace {

// A parse error is recorded without stopping the test, and the untouched pixmap is returned, so
// callers can still index it.
Pixmap draw(const std::string& src, int w, int h, Color8 current = {0, 0, 0, 255}, bool stretch = false) {
  auto d = Parse(src);
  EXPECT_TRUE(d) << d.error().Message();
  Pixmap p(w, h);
  if (d) d->Draw(p.View(), current, stretch);
  return p;
}

// Channels are widened to int so that a failed check prints numbers instead of characters, and
// differences are taken without wrapping.
std::array<int, 4> px(const Pixmap& p, int x, int y) {
  const uint8_t* q = p.At(x, y);
  return {q[0], q[1], q[2], q[3]};
}

using P = std::array<int, 4>;

TEST(Render, SolidFills) {
  Pixmap a = draw("<svg viewBox='0 0 10 10'><rect width='10' height='10' fill='red'/></svg>", 10, 10);
  Pixmap b = draw("<svg viewBox='0 0 10 10'><rect width='10' height='10' fill='red' fill-opacity='0.5'/></svg>", 10, 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      ASSERT_EQ(px(a, x, y), (P{255, 0, 0, 255}));
      // Half of 255 is 127.5, which rounds up to 128. Red is 128 too, and not 255, because the
      // stored colour is already multiplied by alpha.
      ASSERT_EQ(px(b, x, y), (P{128, 0, 0, 128}));
    }
  }
}

// Parts of one stroke that overlap add up: a dot on a line, zero-length dashes on the dashes
// beside them.
TEST(Render, OverlappingPartsOfAStrokeDoNotCancel) {
  auto alphaRow = [](const Pixmap& p, int y) {
    std::vector<int> row;
    for (int x = 0; x < p.W; ++x) row.push_back(p.At(x, y)[3]);
    return row;
  };
  // The %s takes an extra subpath placed before the line. With round caps of radius 2 the stroke
  // spans x 0 to 14 and y 3 to 7.
  const char* line = "<svg viewBox='0 0 14 10'><path d='%sM2 5 L12 5' stroke='black' stroke-width='4' "
                     "stroke-linecap='round' fill='none'/></svg>";
  Pixmap alone = draw(base::Sprintf(line, ""), 14, 10);
  // A closed subpath of no length still gets its round cap, a dot of radius 2 at (7, 5). It lies
  // wholly inside the line's stroke, so no alpha may change; a dot that cancelled the line would
  // show as a hole.
  Pixmap dotted = draw(base::Sprintf(line, "M7 5 Z "), 14, 10);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(alphaRow(dotted, y), alphaRow(alone, y)) << "row " << y;
  // Columns 0 and 13 are left out because the round caps cover those pixels only in part.
  for (int x = 1; x < 13; ++x) EXPECT_EQ(alone.At(x, 5)[3], 255) << "x " << x;

  // Dots at 0, 10 and 20, dashes over [2, 8] and [12, 18], each reaching 3 beyond its ends.
  Pixmap dashed = draw("<svg viewBox='0 0 30 10'><path d='M3 5 L27 5' stroke='black' stroke-width='6' "
                       "stroke-dasharray='0 2 6 2' stroke-linecap='round' fill='none'/></svg>",
                       30, 10);
  // The path starts at x 3 and is 24 long, so a last dash covers [22, 24] and its cap reaches x
  // 30. Every gap of 2 is bridged by caps of radius 3, leaving only the rounded end columns 0 and
  // 29 below full coverage.
  for (int x = 1; x < 29; ++x) EXPECT_EQ(dashed.At(x, 5)[3], 255) << "x " << x;
}

TEST(Render, GroupOpacity) {
  const char* squares = "<rect width='6' height='6' fill='blue' %s/><rect x='4' y='4' width='6' height='6' fill='blue' %s/>";
  auto doc = [&](const char* g, const char* each) {
    char buf[512];
    snprintf(buf, sizeof buf, squares, each, each);
    return std::string("<svg viewBox='0 0 10 10'><g ") + g + ">" + buf + "</g></svg>";
  };
  Pixmap grouped = draw(doc("opacity='0.5'", ""), 10, 10);
  // Pixel (5, 5) lies in both squares and (1, 1) in the first alone. Opacity applied once to the
  // finished group leaves them equal.
  EXPECT_EQ(px(grouped, 5, 5), px(grouped, 1, 1));
  Pixmap each = draw(doc("", "opacity='0.5'"), 10, 10);
  // With opacity on each square the overlap is composited twice: alpha 128, then 128 + 128 * 127 /
  // 255, about 192.
  EXPECT_GT(px(each, 5, 5)[3], px(each, 1, 1)[3]);
  // One shape with opacity and no stroke is painted directly; through a layer (a stroke that
  // paints nothing) it gives the same pixels.
  Pixmap direct = draw("<svg viewBox='0 0 10 10'><rect x='2' y='3' width='5' height='4' fill='teal' opacity='0.5'/></svg>", 10, 10);
  Pixmap layered = draw(
      "<svg viewBox='0 0 10 10'><rect x='2' y='3' width='5' height='4' fill='teal' stroke='transparent' opacity='0.5'/></svg>",
      10, 10);
  EXPECT_EQ(direct.Pix, layered.Pix);
}

TEST(Render, GradientSpreadAndLUT) {
  gradient g;
  g.x1 = 0, g.x2 = 1;
  // With the axis running from x 0 to 1, the point's x is t itself. The result is scaled to 0..255
  // and rounded, the range of a table index. The lambda changes the shared g, whose spread stays
  // as the last call set it.
  auto at = [&](uint8_t spread, double t) {
    g.spread = spread;
    auto [v, ok] = gradientAt(g, {t, 0});
    EXPECT_TRUE(ok);
    return static_cast<int>(v * 255 + 0.5);
  };
  // Spread 1 reflects: 1.25 folds back to 0.75, which gives 191, and -0.25 becomes 0.25, which
  // gives 64. Spread 2 repeats, so the same two inputs give the opposite answers, and spread 0
  // clamps to the ends.
  EXPECT_EQ(at(1, 1.25), 191);
  EXPECT_EQ(at(1, -0.25), 64);
  EXPECT_EQ(at(2, 1.25), 64);
  EXPECT_EQ(at(2, -0.25), 191);
  EXPECT_EQ(at(0, 1.25), 255);
  EXPECT_EQ(at(0, -3), 0);

  g.stops = {{0, {1, 0, 0, 1}, false, 1}, {1, {0, 0, 1, 1}, false, 0.5}};
  std::array<px4, 256> lut;
  gradientLUT(g, {}, 1, lut);
  EXPECT_EQ(lut[0].r, 255);
  // The table holds premultiplied entries: full blue at opacity 0.5 is 127.5, rounded to 128 in
  // both blue and alpha.
  EXPECT_EQ(lut[255].b, 128);
  EXPECT_EQ(lut[255].a, 128);

  // Degenerate gradients paint their last stop.
  Pixmap lin = draw("<svg viewBox='0 0 4 4'><linearGradient id='g' x1='0.5' x2='0.5'><stop stop-color='red'/>"
                    "<stop offset='1' stop-color='lime'/></linearGradient><rect width='4' height='4' fill='url(#g)'/></svg>",
                    4, 4);
  // Start and end coincide, so gradientAt finds dd equal to 0 and answers t = 1 for every point
  // instead of dividing by it. The radial case below gets the same answer from its r <= 0 check.
  EXPECT_EQ(px(lin, 0, 0), (P{0, 255, 0, 255}));
  Pixmap rad = draw("<svg viewBox='0 0 4 4'><radialGradient id='g' r='0'><stop stop-color='red'/>"
                    "<stop offset='1' stop-color='lime'/></radialGradient><rect width='4' height='4' fill='url(#g)'/></svg>",
                    4, 4);
  EXPECT_EQ(px(rad, 3, 3), (P{0, 255, 0, 255}));
}

TEST(Render, Masks) {
  auto masked = [](const std::string& mask, const char* type = "") {
    return draw(std::string("<svg viewBox='0 0 10 10'><mask id='m' ") + type + ">" + mask +
                    "</mask><rect width='10' height='10' fill='#4080c0' mask='url(#m)'/></svg>",
                10, 10);
  };
  Pixmap plain = draw("<svg viewBox='0 0 10 10'><rect width='10' height='10' fill='#4080c0'/></svg>", 10, 10);
  EXPECT_EQ(masked("<rect width='10' height='10' fill='white'/>").Pix, plain.Pix);
  EXPECT_EQ(px(masked("<rect width='10' height='10' fill='black'/>"), 5, 5), (P{0, 0, 0, 0}));
  // White at half alpha has about half the luminance of opaque white, so the fill's alpha drops to
  // about 128 and its red from 64 to about 32. The tolerance of 1 allows for rounding in the
  // successive 8-bit steps.
  P half = px(masked("<rect width='10' height='10' fill='white' fill-opacity='0.5'/>"), 5, 5);
  EXPECT_NEAR(half[3], 128, 1);
  EXPECT_NEAR(half[0], 0x40 / 2, 1);
  // Black content hides everything when luminance counts, but it is opaque, so an alpha mask
  // leaves the fill unchanged.
  EXPECT_EQ(masked("<rect width='10' height='10' fill='black'/>", "mask-type='alpha'").Pix, plain.Pix);
  // A region that does not reach a pixel removes it even under white content.
  Pixmap region = draw("<svg viewBox='0 0 10 10'><mask id='m' x='0' y='0' width='0.5' height='1'>"
                       "<rect width='10' height='10' fill='white'/></mask>"
                       "<rect width='10' height='10' fill='#4080c0' mask='url(#m)'/></svg>",
                       10, 10);
  // The region is a fraction of the masked element's box: 0.5 of 10 ends it at x 5, between the
  // two pixels tested.
  EXPECT_EQ(px(region, 2, 5), px(plain, 2, 5));
  EXPECT_EQ(px(region, 7, 5), (P{0, 0, 0, 0}));
}

TEST(Render, ClipPaths) {
  Pixmap c = draw("<svg viewBox='0 0 10 10'><clipPath id='c'><use href='#d' x='5'/></clipPath>"
                  "<defs><rect id='d' width='5' height='10'/></defs>"
                  "<rect width='10' height='10' fill='red' clip-path='url(#c)'/></svg>",
                  10, 10);
  // The use moves the 5 wide rectangle to x 5..10, and it refers to an element defined later in
  // the document.
  EXPECT_EQ(px(c, 2, 5), (P{0, 0, 0, 0}));
  EXPECT_EQ(px(c, 7, 5), (P{255, 0, 0, 255}));
  Pixmap g = draw("<svg viewBox='0 0 10 10'><clipPath id='c'><g><rect width='10' height='10'/></g></clipPath>"
                  "<rect width='10' height='10' fill='red' clip-path='url(#c)'/></svg>",
                  10, 10);
  // A group is not a permitted child of a clip path, so this clip has no shape. An empty clip
  // hides the element entirely, which is different from having no clip.
  for (uint8_t v : g.Pix) ASSERT_EQ(v, 0);
  // Bounding-box units on an element without a box hide it.
  Pixmap bb = draw("<svg viewBox='0 0 10 10'><clipPath id='c' clipPathUnits='objectBoundingBox'>"
                   "<rect width='0.5' height='1'/></clipPath>"
                   "<rect width='10' height='10' fill='red' clip-path='url(#c)'/></svg>",
                   10, 10);
  // The rectangle's box is 10 wide, so a clip width of 0.5 becomes 5 units.
  EXPECT_EQ(px(bb, 2, 5), (P{255, 0, 0, 255}));
  EXPECT_EQ(px(bb, 7, 5), (P{0, 0, 0, 0}));
}

TEST(Render, Placement) {
  const char* doc = "<svg viewBox='0 0 100 50'><rect width='100' height='50' fill='red'/></svg>";
  Pixmap s = draw(doc, 100, 100, {}, true);
  EXPECT_EQ(px(s, 50, 2), (P{255, 0, 0, 255}));
  EXPECT_EQ(px(s, 50, 97), (P{255, 0, 0, 255}));
  Pixmap m = draw(doc, 100, 100);
  // Without stretching, the 100 x 50 drawing keeps its shape and is centred, filling rows 25 to 74
  // of the 100.
  EXPECT_EQ(px(m, 50, 20), (P{0, 0, 0, 0}));
  EXPECT_EQ(px(m, 50, 30), (P{255, 0, 0, 255}));
  EXPECT_EQ(px(m, 50, 80), (P{0, 0, 0, 0}));

  auto d = Parse("<svg viewBox='0 0 40 20'><rect width='40' height='20' fill='red'/></svg>");
  ASSERT_TRUE(d);
  Pixmap r(10, 20);
  // The drawing is laid out as 20 x 10 and turned by a quarter, which exactly fills the 10 x 20
  // pixmap.
  d->DrawRotated(r.View(), {}, 20, 10, 90);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 10; ++x) ASSERT_EQ(px(r, x, y), (P{255, 0, 0, 255})) << x << "," << y;
  }
  // An offset destination: only its rectangle is touched.
  Pixmap big(6, 6);
  // The pointer addresses pixel (2, 1) of a pixmap 6 wide, with a stride of 6 * 4 = 24 bytes. The
  // rectangle's far edges are exclusive, so columns 2 to 4 and rows 1 to 3 may change; (5, 3) and
  // (2, 4) are just outside.
  RGBA view{big.Pix.data() + (1 * 6 + 2) * 4, 24, Rect{2, 1, 5, 4}};
  d->Draw(view, {}, true);
  EXPECT_EQ(px(big, 2, 1), (P{255, 0, 0, 255}));
  EXPECT_EQ(px(big, 4, 3), (P{255, 0, 0, 255}));
  EXPECT_EQ(px(big, 5, 3), (P{0, 0, 0, 0}));
  EXPECT_EQ(px(big, 2, 4), (P{0, 0, 0, 0}));
}

TEST(Render, IconCoverage) {
  const char* icon = "<svg viewBox='0 0 24 24'><path fill='currentColor' d='M4 4h10v10z'/>"
                     "<circle cx='17' cy='17' r='5' fill='currentColor'/></svg>";
  auto d = Parse(icon);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->UsesCurrentColor());
  Pixmap p(24, 24);
  d->Draw(p.View(), {0, 0, 0, 255}, false);
  // The alpha channel equals the coverage of the shapes; the colour channels stay 0.
  vec::Rasterizer z;
  // The canvas equals the view box, so the scale is 1 and the path's own coordinates can be given
  // to the rasteriser as reference.
  z.Reset(24, 24);
  z.MoveTo(4, 4), z.LineTo(14, 4), z.LineTo(14, 14), z.ClosePath();
  std::vector<uint8_t> tri(24 * 24);
  z.Mask(tri, 24);
  EXPECT_EQ(px(p, 10, 6)[3], tri[6 * 24 + 10]);
  EXPECT_EQ(px(p, 13, 5)[3], tri[5 * 24 + 13]);
  for (size_t i = 0; i < p.Pix.size(); i += 4) ASSERT_EQ(p.Pix[i], 0);
  Pixmap colored(24, 24);
  d->Draw(colored.View(), {0, 0, 255, 255}, false);
  // The same parsed document gives a new colour here, so currentColor must be resolved at each
  // draw and not fixed by Parse.
  EXPECT_EQ(px(colored, 17, 17), (P{0, 0, 255, 255}));
}

TEST(Render, SkipsWhatCannotBeDrawn) {
  // In order: a size far out of range, a shape off the canvas, a stroke of no width, a transform
  // that collapses everything, a fully transparent fill, a gradient transform with no inverse, and
  // a box-relative gradient on a horizontal line, whose box has no height.
  for (const char* doc : {
           "<svg viewBox='0 0 10 10'><rect width='1e9' height='10' fill='red'/></svg>",
           "<svg viewBox='0 0 10 10'><rect x='20' width='5' height='5' fill='red'/></svg>",
           "<svg viewBox='0 0 10 10'><line x2='10' stroke='red' stroke-width='0'/></svg>",
           "<svg viewBox='0 0 10 10'><g transform='scale(0)'><line x2='10' stroke='red'/></g></svg>",
           "<svg viewBox='0 0 10 10'><rect width='5' height='5' fill='red' fill-opacity='0'/></svg>",
           "<svg viewBox='0 0 10 10'><linearGradient id='g' gradientTransform='scale(0)'><stop stop-color='red'/></linearGradient>"
           "<rect width='5' height='5' fill='url(#g)'/></svg>",
           "<svg viewBox='0 0 10 10'><linearGradient id='g'><stop stop-color='red'/></linearGradient>"
           "<line x2='10' stroke='url(#g)'/></svg>",
       }) {
    Pixmap p = draw(doc, 10, 10);
    for (uint8_t v : p.Pix) ASSERT_EQ(v, 0) << doc;
  }
  auto d = Parse("<svg><rect width='5' height='5'/></svg>");
  ASSERT_TRUE(d);
  Pixmap none(0, 0);
  d->Draw(none.View(), {}, false);  // nothing to draw into
}

// Numbers at the ends of the double range reach every step without undefined conversions.
TEST(Render, ExtremeNumbers) {
  // Pixels are not compared; each document only has to parse and finish drawing. The values
  // overflow or vanish along the way: 1e308 inches times 96 is infinite, 1e300 scaled by 1e300 is
  // too, and the determinant of a 1e-300 scale underflows to 0.
  for (const char* doc : {
           "<svg viewBox='0 0 10 10'><path d='M1 1 L9 1 L1 9 Z' fill='none' stroke='red' stroke-width='1e308in' "
           "stroke-linejoin='round' stroke-linecap='round'/></svg>",
           "<svg viewBox='0 0 10 10'><path d='M0 0 A1e308 1e308 0 0 1 5 5 a1e-308 1e-308 0 1 0 1 1' stroke='red'/></svg>",
           "<svg viewBox='0 0 10 10'><g transform='scale(1e300)'><circle r='1e300' stroke='red' "
           "stroke-dasharray='1e308 1e308' stroke-dashoffset='1e308'/></g></svg>",
           "<svg viewBox='0 0 10 10'><rect width='10' height='10' fill='red' opacity='1e308'/>"
           "<g transform='matrix(1e-300 0 0 1e-300 0 0)'><line x2='1' stroke='blue' stroke-linejoin='round'/></g></svg>",
           "<svg viewBox='0 0 1e-300 1e-300'><rect width='1' height='1' stroke='red'/></svg>",
           // An edge of a height below the floats' normal range, its ends well inside the image.
           "<svg viewBox='0 0 16 16'><path d='M0 0 H16 V16 H0 Z M4 1e-39 L12 2e-39 L12 8 Z' fill='red'/></svg>",
       }) {
    draw(doc, 16, 16);
  }
  auto d = Parse("<svg viewBox='0 0 10 10'><rect width='10' height='10'/></svg>");
  ASSERT_TRUE(d);
  Pixmap p(8, 8);
  d->DrawRotated(p.View(), {}, 1e308, 1e308, NAN);
  d->DrawRotated(p.View(), {}, 8, 8, 1e308);
}

TEST(Render, SamePixelsFromTwoThreads) {
  std::string doc = "<svg viewBox='0 0 64 64'><linearGradient id='g'><stop stop-color='red'/><stop offset='1' "
                    "stop-color='blue' stop-opacity='0.5'/></linearGradient><g opacity='0.7'>";
  // The circles overlap inside a translucent group and combine gradients, dashes and round joins,
  // so a draw uses a layer and the stroke scratch buffers. Such state must not be shared between
  // concurrent draws.
  for (int i = 0; i < 40; ++i) {
    doc += "<circle cx='" + std::to_string(i * 3 % 64) + "' cy='" + std::to_string(i * 7 % 64) +
           "' r='9' fill='url(#g)' stroke='black' stroke-dasharray='3 2' stroke-linejoin='round'/>";
  }
  doc += "</g></svg>";
  auto d = Parse(doc);
  ASSERT_TRUE(d);
  Pixmap want(64, 64);
  d->Draw(want.View(), {}, false);
  Pixmap got[2] = {Pixmap(64, 64), Pixmap(64, 64)};
  std::thread t[2];
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the joins below.
    t[i] = std::thread([&, i] {
      for (int k = 0; k < 10; ++k) {
        // Drawing composites over what is already there, so without clearing, the translucent
        // pixels would build up from one round to the next.
        std::fill(got[i].Pix.begin(), got[i].Pix.end(), 0);
        d->Draw(got[i].View(), {}, false);
      }
    });
  }
  for (auto& th : t) th.join();
  EXPECT_EQ(got[0].Pix, want.Pix);
  EXPECT_EQ(got[1].Pix, want.Pix);
}

TEST(Render, LayerPoolIsBounded) {
  renderer r;
  // 2049 * 2048 * 4 bytes is 8192 more than kKeepLayerBytes, the smallest step in width over the
  // limit.
  r.begin(2049, 2048, {});
  layer* a = r.takeLayer();
  r.release(a);
  r.trim(kPoolLayerBytes);
  EXPECT_TRUE(r.owned.empty());  // a layer over 16 MiB is dropped
  r.begin(2048, 2048, {});
  std::vector<layer*> ls;
  for (int i = 0; i < 6; ++i) ls.push_back(r.takeLayer());
  for (layer* l : ls) r.release(l);
  r.trim(kPoolLayerBytes);
  EXPECT_EQ(r.layerBytes(), kPoolLayerBytes);  // four of 16 MiB fit the pool's budget
  r.trim(kPoolLayerBytes / 2);
  EXPECT_EQ(r.owned.size(), 2u);
  r.begin(16, 16, {});
  // The old pointers must go, or the release loop below would hand them back a second time.
  ls.clear();
  // These layers take 1 KiB each, so the byte budget does not matter and the count limit
  // kKeepLayers decides.
  for (int i = 0; i < 12; ++i) ls.push_back(r.takeLayer());
  for (layer* l : ls) r.release(l);
  r.trim(kPoolLayerBytes);
  EXPECT_EQ(r.owned.size(), kKeepLayers);
  // The free list must shrink along with owned, since a pointer left behind would refer to a
  // destroyed layer.
  EXPECT_EQ(r.free.size(), kKeepLayers);
  // At most layerCap layers at once; the cap shrinks with the canvas.
  r.begin(4096, 4096, {});
  // One layer is 4096 * 4096 * 4 bytes, or 64 MiB, and kLayerBytes holds four of them, which is
  // also the minimum.
  EXPECT_EQ(r.layerCap, kMinLayers);
  r.begin(16, 16, {});
  EXPECT_EQ(r.layerCap, kMaxLayers);
}

TEST(Hostile, NestedLayersAndFanOut) {
  // Groups with opacity, clip and mask nested as deep as the reader allows, and a chain of
  // uses through them: each level would take a full-canvas layer.
  std::string deep = "<svg viewBox='0 0 100 100'><clipPath id='c'><rect width='100' height='100'/></clipPath>"
                     "<mask id='m'><rect width='100' height='100' fill='white'/></mask>";
  // The nesting of 250 is far beyond the cap of kMaxLayers, 32, that applies to a canvas this
  // small.
  for (int i = 0; i < 250; ++i) deep += "<g opacity='0.99' clip-path='url(#c)' mask='url(#m)'>";
  deep += "<rect width='100' height='100' fill='red'/>";
  for (int i = 0; i < 250; ++i) deep += "</g>";
  deep += "</svg>";
  Pixmap p = draw(deep, 128, 128);
  EXPECT_EQ(px(p, 5, 5)[3], 0);  // left out past the layer cap, in bounded time and memory

  // One mask of many shapes used by many shapes: the draw's work budget ends it.
  std::string fan = "<svg viewBox='0 0 100 100'><mask id='m'>";
  for (int i = 0; i < 2000; ++i) fan += "<rect width='100' height='100' fill='white'/>";
  fan += "</mask>";
  for (int i = 0; i < 2000; ++i) fan += "<rect width='100' height='100' fill='red' mask='url(#m)'/>";
  fan += "</svg>";
  Pixmap f = draw(fan, 64, 64);
  // For 64 x 64 pixels kWorkPerPixel gives 4194304, so the floor kMinWork, 16777216, applies.
  // Drawn in full, the document has 2000 * 2000 mask shapes, over a billion units from the 256 per
  // shape alone.
  EXPECT_EQ(px(f, 5, 5), (P{255, 0, 0, 255}));  // the first ones are drawn

  // Chains of clip paths and masks compiled in reverse order, so each compiles shallowly.
  std::string chain = "<svg viewBox='0 0 10 10'>";
  // Each element refers to number i + 1, already written and used by the previous round's
  // rectangle. Compiling therefore goes one step at a time, yet the finished chain is about 3000
  // links deep, so drawing needs its own limit, such as kMaxClipChain for clip paths.
  for (int i = 3000; i >= 0; --i) {
    std::string n = std::to_string(i), next = std::to_string(i + 1);
    chain += "<clipPath id='c" + n + "' clip-path='url(#c" + next + ")'><rect width='10' height='10'/></clipPath>";
    chain += "<mask id='m" + n + "'><rect width='10' height='10' fill='white' mask='url(#m" + next + ")'/></mask>";
    chain += "<rect width='1' height='1' clip-path='url(#c" + n + ")' mask='url(#m" + n + ")'/>";
  }
  chain += "</svg>";
  // The pixels do not matter; the test passes by returning without exhausting the stack.
  Pixmap c = draw(chain, 64, 64);
  SUCCEED();
}

}  // namespace
}  // namespace vexa::svg
