#include <gtest/gtest.h>

#include <cmath>

#include "base/base64.h"
#include "base/png/png.h"
#include "vexa/plugins/terminal/internal/vt/lib.h"
#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

// A kitty graphics command with RGBA pixels of w x h, all of one colour.
std::string transmit(const std::string& keys, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::string px;
  for (int i = 0; i < w * h; ++i) px += std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), '\xff'};
  return "\x1b_G" + keys + ",f=32,s=" + std::to_string(w) + ",v=" + std::to_string(h) + ",q=2;" + base::base64::Encode(px) +
         "\x1b\\";
}

TEST(Images, LayersByZ) {
  EXPECT_EQ(imageLayer(-1073741825), 0);
  EXPECT_EQ(imageLayer(INT32_MIN), 0);
  EXPECT_EQ(imageLayer(-1073741824), 1);
  EXPECT_EQ(imageLayer(-1), 1);
  EXPECT_EQ(imageLayer(0), 2);
  EXPECT_EQ(imageLayer(7), 2);
}

TEST(Images, PixelsOfEveryFormat) {
  vt::Image rgb{1, 2, 1, vt::FormatRGB, {1, 2, 3, 4, 5}, 1};  // the second pixel is incomplete
  EXPECT_EQ(decoded(rgb), (std::vector<uint8_t>{1, 2, 3, 255, 0, 0, 0, 0}));
  vt::Image ga{1, 1, 2, vt::FormatGrayAlpha, {9, 8, 7, 6}, 1};
  EXPECT_EQ(decoded(ga), (std::vector<uint8_t>{9, 9, 9, 8, 7, 7, 7, 6}));
  vt::Image g{1, 3, 1, vt::FormatGray, {5}, 1};
  EXPECT_EQ(decoded(g), (std::vector<uint8_t>{5, 5, 5, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
  vt::Image rgba{1, 1, 1, vt::FormatRGBA, {1, 2, 3, 4, 5, 6}, 1};
  EXPECT_EQ(decoded(rgba), (std::vector<uint8_t>{1, 2, 3, 4}));
  vt::Image other{1, 1, 1, 2, {1, 2, 3, 4}, 1};
  EXPECT_EQ(decoded(other), (std::vector<uint8_t>{0, 0, 0, 0}));
  vt::Image negative{1, -4, 2, vt::FormatRGBA, {}, 1};
  EXPECT_TRUE(decoded(negative).empty());
}

TEST(Images, PlaceholderCellsMakeRuns) {
  EXPECT_EQ(diacriticValue(U'\u0305'), 0);
  EXPECT_EQ(diacriticValue(U'\u030D'), 1);
  EXPECT_EQ(diacriticValue(U'\U0001D244'), 296);
  EXPECT_EQ(diacriticValue(U'\u0306'), -1);
  vt::Style st;
  st.FG = {1, 5, {}};
  st.UnderlineColor = {2, 0, {0, 1, 2}};
  const char32_t marks[] = {U'\u0305', U'\u030D', U'\u030E'};
  holderCell c = readHolder(st, marks);
  EXPECT_EQ(c.image, 5u);
  EXPECT_EQ(c.placement, 0x000102u);
  EXPECT_EQ(c.row, 0);
  EXPECT_EQ(c.col, 1);
  EXPECT_EQ(c.high, 2);
  st.FG = {2, 0, {1, 2, 3}};
  holderCell none = readHolder(st, {});
  EXPECT_EQ(none.image, 0x010203u);
  EXPECT_EQ(none.row, -1);
  const char32_t big[] = {U'\u0305', U'\u0305', U'\U0001D244'};  // a third mark of 296: ignored
  EXPECT_EQ(readHolder(st, big).high, -1);

  std::vector<holderRun> runs;
  auto cell = [](uint32_t image, int row, int col) { return holderCell{image, 0, row, col, -1}; };
  addHolder(runs, 0, cell(7, 0, 0));
  addHolder(runs, 1, cell(7, 0, 1));
  addHolder(runs, 2, cell(7, 0, 2));
  addHolder(runs, 3, cell(7, -1, -1));  // no marks: continues the row
  addHolder(runs, 4, cell(8, -1, -1));  // another image
  addHolder(runs, 6, cell(8, -1, -1));  // not adjacent
  addHolder(runs, 7, cell(8, -1, -1));  // continues the run at 6
  addHolder(runs, 8, holderCell{8, 0, -1, -1, 3});  // a high byte the run has not
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].x, 0);
  EXPECT_EQ(runs[0].w, 4);
  EXPECT_EQ(runs[1].x, 4);
  EXPECT_EQ(runs[1].image, 8u);
  EXPECT_EQ(runs[2].x, 6);
  EXPECT_EQ(runs[2].w, 2);
  EXPECT_EQ(runs[3].x, 8);
  EXPECT_EQ(runs[3].image, (3u << 24) | 8u);
}

TEST(Images, PlaceholderRegionFitsTheImageInItsCells) {
  virtualImage vi;
  vi.imgW = 100;
  vi.imgH = 50;
  vi.cols = 4;
  vi.rows = 4;
  // Cells of 10 x 20: the box is 40 x 80, the image 40 x 20 after scaling by 0.4, with 30
  // pixels above and below.
  holderRun row0{0, 4, 1, 0, 0, 0, -1};
  EXPECT_FALSE(holderRegion(row0, vi, 10, 20).ok);
  holderRun row1{0, 4, 1, 0, 1, 0, -1};
  holderPart p1 = holderRegion(row1, vi, 10, 20);
  ASSERT_TRUE(p1.ok);
  EXPECT_EQ(p1.src, (ui::Rect{0, 0, 100, 25}));
  EXPECT_EQ(p1.dst, (ui::Rect{0, 10, 40, 10}));
  holderRun row2{3, 2, 1, 0, 2, 2, -1};
  holderPart p2 = holderRegion(row2, vi, 10, 20);
  ASSERT_TRUE(p2.ok);
  EXPECT_EQ(p2.src, (ui::Rect{50, 25, 50, 25}));
  EXPECT_EQ(p2.dst, (ui::Rect{0, 0, 20, 10}));
  EXPECT_FALSE(holderRegion(holderRun{0, 4, 1, 0, 3, 0, -1}, vi, 10, 20).ok);
  // Without the program's cells and rows the image's own size in cells.
  vi.cols = vi.rows = 0;
  holderPart whole = holderRegion(holderRun{0, 10, 1, 0, 0, 0, -1}, vi, 10, 20);
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(whole.dst, (ui::Rect{0, 5, 100, 15}));  // 10 x 3 cells, 5 pixels above and below
  vi.imgW = 0;
  EXPECT_FALSE(holderRegion(holderRun{0, 10, 1, 0, 0, 0, -1}, vi, 10, 20).ok);
}

using ImageView = ViewTest;

TEST_F(ImageView, PlacementsDrawInTheirLayersAndOrder) {
  open();
  ui::Rect r = fit(20, 6);
  t->Feed(transmit("a=t,i=1", 4, 2, 255, 0, 0));
  t->Feed(transmit("a=t,i=2", 2, 2, 0, 255, 0));
  t->Feed("\x1b_Ga=p,i=1,p=1,z=-1073741825,q=2\x1b\\");
  t->Feed("\x1b[2;3H\x1b_Ga=p,i=2,p=1,z=5,q=2\x1b\\");
  t->Feed("\x1b[3;1H\x1b_Ga=p,i=1,p=2,z=5,q=2\x1b\\");
  t->Feed("\x1b[4;1H\x1b_Ga=p,i=2,p=2,z=-1073741824,C=1,q=2\x1b\\");
  recordingCanvas p = paint(r);
  ASSERT_EQ(v->images.size(), 4u);
  EXPECT_EQ(v->images[0].layer, 0);
  EXPECT_EQ(v->images[1].layer, 1);
  EXPECT_EQ(v->images[2].layer, 2);
  EXPECT_EQ(v->images[3].layer, 2);
  // Equal z keeps the library's order; each is placed at its cell in device pixels.
  EXPECT_EQ(v->images[2].x, 2.0f * static_cast<float>(v->cellW));
  EXPECT_EQ(v->images[2].y, 1.0f * static_cast<float>(v->cellH));
  EXPECT_EQ(v->images[3].y, 2.0f * static_cast<float>(v->cellH));
  EXPECT_EQ(v->bitmaps.size(), 2u);
  // Layer 0 before any cell background, layer 2 after the text.
  auto images = p.of(drawn::image);
  ASSERT_EQ(images.size(), 4u);
  t->Feed("\x1b[6;1Htext");
  p = paint(r);
  size_t firstImage = 0, lastImage = 0, firstGlyph = p.ops.size();
  for (size_t i = 0; i < p.ops.size(); ++i) {
    if (p.ops[i].kind == drawn::image) {
      if (firstImage == 0) firstImage = i;
      lastImage = i;
    }
    if (p.ops[i].kind == drawn::glyphs && firstGlyph == p.ops.size()) firstGlyph = i;
  }
  EXPECT_LT(firstImage, firstGlyph);
  EXPECT_GT(lastImage, firstGlyph);
  // Each drawn inside a clip to the grid.
  EXPECT_EQ(p.ops[firstImage - 1].kind, drawn::clipStart);
  EXPECT_NEAR(p.ops[firstImage - 1].r.W, 20.0f * static_cast<float>(v->cellW), 1e-3);
}

TEST_F(ImageView, NewPixelsMakeANewBitmapAndUnseenOnesGo) {
  open();
  ui::Rect r = fit(10, 4);
  t->Feed(transmit("a=T,i=3,C=1", 2, 2, 255, 0, 0));
  paint(r);
  ASSERT_EQ(v->bitmaps.count(3), 1u);
  const scene::Image* first = v->bitmaps[3].bmp.image.get();
  uint64_t gen = v->bitmaps[3].gen;
  paint(r);
  EXPECT_EQ(v->bitmaps[3].bmp.image.get(), first);
  t->Feed(transmit("a=t,i=3", 2, 2, 0, 0, 255));
  paint(r);
  ASSERT_EQ(v->bitmaps.count(3), 1u);
  EXPECT_NE(v->bitmaps[3].gen, gen);
  EXPECT_NE(v->bitmaps[3].bmp.image.get(), first);
  EXPECT_EQ(v->bitmaps[3].bmp.image->Pix[2], 255);  // blue now
  // Scrolled away above the viewport: not drawn, and its bitmap dropped.
  for (int i = 0; i < 8; ++i) t->Feed("\r\n");
  paint(r);
  EXPECT_TRUE(v->images.empty());
  EXPECT_TRUE(v->bitmaps.empty());
}

TEST_F(ImageView, VirtualPlacementsShowThroughPlaceholders) {
  open();
  ui::Rect r = fit(10, 4);
  // A 4 x 2 image shown in 2 x 1 cells; its placeholders use the 256-colour index as its id.
  t->Feed(transmit("a=T,U=1,i=9,c=2,r=1", 4, 2, 0, 255, 0));
  t->Feed("\x1b[2;4H\x1b[38;5;9m\U0010EEEE\u0305\u0305\U0010EEEE\x1b[0m");
  recordingCanvas p = paint(r);
  ASSERT_EQ(v->virtuals.count(9), 1u);
  ASSERT_EQ(v->lines[1].holders.size(), 1u);
  EXPECT_EQ(v->lines[1].holders[0].w, 2);
  auto images = p.of(drawn::image);
  ASSERT_EQ(images.size(), 1u);
  float cw = static_cast<float>(v->cellW), ch = static_cast<float>(v->cellH);
  // Fitted by the cells' aspect into 2 x 1 cells, centred.
  float k = std::min(2 * cw / 4, ch / 2);
  float mx = (2 * cw - 4 * k) / 2, my = (ch - 2 * k) / 2;
  EXPECT_NEAR(images[0].r.X, static_cast<float>(v->ox) + 3 * cw + mx, 1e-3);
  EXPECT_NEAR(images[0].r.Y, static_cast<float>(v->oy) + ch + my, 1e-3);
  EXPECT_NEAR(images[0].r.W, 4 * k, 1e-3);
  // The placeholder cells are spaces in the text.
  for (const glyphRun& run : v->lines[1].runs) EXPECT_TRUE(run.glyphs.empty());
  // Hidden text (SGR 8) hides the cells' text, not the image its placeholders show.
  t->Feed("\x1b[4;4H\x1b[38;5;9;8m\U0010EEEE\u0305\u0305\U0010EEEE\x1b[0m");
  p = paint(r);
  ASSERT_EQ(v->lines[3].holders.size(), 1u);
  EXPECT_EQ(v->lines[3].holders[0].w, 2);
  EXPECT_EQ(p.of(drawn::image).size(), 2u);
  for (const glyphRun& run : v->lines[3].runs) EXPECT_TRUE(run.glyphs.empty());
}

TEST_F(ImageView, PNGsAreDecodedUpToTenThousandPixelsASide) {
  open();
  fit(10, 4);
  auto png = [](int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
    auto made = base::png::EncodePremultiplied(w, h, px.data(), static_cast<size_t>(w) * 4);
    EXPECT_TRUE(made);
    return made ? *made : std::string();
  };
  auto decode = [](const std::string& data, GhosttySysImage& out) {
    return vt::decodePNG(nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size(), &out);
  };
  GhosttySysImage out{};
  EXPECT_FALSE(decode(png(10001, 1), out));
  EXPECT_FALSE(decode(png(1, 10001), out));
  std::string ok = png(10000, 1);
  ASSERT_TRUE(decode(ok, out));
  EXPECT_EQ(out.width, 10000u);
  EXPECT_EQ(out.height, 1u);
  EXPECT_EQ(out.data_len, 40000u);
  EXPECT_EQ(out.data[0], 255);
  vt::lib.free(nullptr, out.data, out.data_len);
  std::string damaged = ok.substr(0, ok.size() / 2);
  EXPECT_FALSE(decode(damaged, out));
  EXPECT_FALSE(decode("", out));
  // Through the library: a PNG sent by a program is shown.
  std::string small = png(3, 2);
  t->Feed("\x1b_Ga=T,f=100,i=4,q=2;" + base::base64::Encode(small) + "\x1b\\");
  {
    auto lock = access::lock(*t);
    auto img = access::emulator(*t)->Image(4);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->Width, 3);
    EXPECT_EQ(img->Height, 2);
    EXPECT_EQ(img->Format, vt::FormatRGBA);
  }
}

}  // namespace
}  // namespace vexa::terminal
