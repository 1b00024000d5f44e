#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "base/utf8.h"
#include "vexa/internal/text/decoration.h"
#include "vexa/internal/text/linuxfixture_test.h"

namespace vexa::text {
namespace {

Style family(std::string f, float size = 0) {
  Style s;
  s.Family = std::move(f);
  s.Size = size;
  return s;
}

struct visual {
  uint32_t id;
  int cluster;
  bool rtl;
};

std::vector<visual> glyphs(const shapedLine& l) {
  std::vector<visual> out;
  for (const shapedRun& r : l.runs) {
    for (const Glyph& g : r.glyphs) out.push_back({g.ID, g.Cluster, g.RTL});
  }
  return out;
}

std::vector<int> clusters(const shapedLine& l) {
  std::vector<int> out;
  for (const visual& v : glyphs(l)) out.push_back(v.cluster);
  return out;
}

TEST(LinuxShapeTest, MixedDirections) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  std::u32string text = U"ab \u0645\u0631\u062d\u0628\u0627 cd";  // ab, an Arabic word, cd
  std::vector<shapedLine> ls = e->shape(text, family("DejaVu Sans"), {}, 0, false, false);
  ASSERT_EQ(ls.size(), 1u);
  EXPECT_EQ(ls[0].start, 0);
  EXPECT_EQ(ls[0].end, 11);
  // Left to right: "ab ", the Arabic word reversed, " cd".
  EXPECT_EQ(clusters(ls[0]), (std::vector<int>{0, 1, 2, 7, 6, 5, 4, 3, 8, 9, 10}));
  std::vector<visual> v = glyphs(ls[0]);
  EXPECT_FALSE(v[0].rtl);
  EXPECT_TRUE(v[3].rtl);
  EXPECT_FALSE(v[10].rtl);
  // The space after the Arabic word takes its script: a run of its own before "cd".
  ASSERT_EQ(ls[0].runs.size(), 4u);
  EXPECT_EQ(ls[0].runs[1].start, 3);
  EXPECT_EQ(ls[0].runs[1].end, 8);
  // Pens grow left to right.
  float x = -1;
  for (const shapedRun& r : ls[0].runs) {
    for (const Glyph& g : r.glyphs) {
      EXPECT_GT(g.X, x);
      x = g.X;
    }
  }
  // A right-to-left paragraph puts the Latin run at the left... of the Arabic one: visual
  // order reversed around it.
  ls = e->shape(U"\u05e9\u05dc\u05d5\u05dd ab", family("DejaVu Sans"), {}, 0, true, false);
  EXPECT_EQ(clusters(ls[0]), (std::vector<int>{5, 6, 4, 3, 2, 1, 0}));
}

TEST(LinuxShapeTest, EmojiClusterAndColourBitmap) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  std::u32string text = U"a\U0001F468\u200D\U0001F469\u200D\U0001F467b";
  std::vector<shapedLine> ls = e->shape(text, family("DejaVu Sans"), {}, 0, false, false);
  ASSERT_EQ(ls.size(), 1u);
  EXPECT_EQ(clusters(ls[0]), (std::vector<int>{0, 1, 6}));
  const Glyph& emoji = ls[0].runs[1].glyphs[0];
  EXPECT_EQ(familyOf(emoji.Font), "Noto Color Emoji");
  bitmap b = e->glyph(*emoji.Font, emoji.ID, 2, 0, 0, false);
  EXPECT_TRUE(b.color);
  EXPECT_FALSE(b.subpixel);
  ASSERT_GT(b.w, 20);  // 14 points at scale 2: about 28 pixels with the padding
  EXPECT_LT(b.w, 40);
  EXPECT_EQ(b.pix.size(), static_cast<size_t>(b.w * b.h * 4));
  // Premultiplied: no channel above its alpha.
  bool inked = false;
  for (size_t i = 0; i < b.pix.size(); i += 4) {
    ASSERT_LE(b.pix[i], b.pix[i + 3]);
    ASSERT_LE(b.pix[i + 1], b.pix[i + 3]);
    ASSERT_LE(b.pix[i + 2], b.pix[i + 3]);
    inked = inked || b.pix[i + 3] > 0;
  }
  EXPECT_TRUE(inked);
}

// A scalable colour font (COLR layers over CPAL colours, made by testdata/colr_font.py) draws
// in its colours, with smooth edges, whether smoothing is on or off; a glyph of that font
// without layers stays a smooth coverage mask.
TEST(LinuxShapeTest, ColourLayerFontsDrawInColour) {
  const char* const python = "/usr/bin/python3";  // Debian's, which has fontTools
  base::ProcessSpec probe;
  probe.argv = {python, "-c", "import fontTools.colorLib.builder"};
  auto has = base::RunProcess(probe);
  if (!has || !has->Success()) {
    if (base::testutil::InCI()) FAIL() << "the colour fixture font needs python3-fonttools";
    GTEST_SKIP() << "python3-fonttools is not installed";
  }
  base::testutil::TempDir tmp("vexa-colr");
  const std::string file = tmp.path() + "/colr.ttf";
  base::ProcessSpec make;
  make.argv = {python, "testdata/colr_font.py", file};
  auto made = base::RunProcess(make);
  ASSERT_TRUE(made && made->Success()) << (made ? made->stderr_data : "");
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->registerFont(fileBytes(file), "Colr Squares"));
  for (std::string_view antialias : {"on", "off"}) {
    e->setFontRendering(antialias, "", "");
    std::vector<shapedLine> ls = e->shape(U"AB", family("Colr Squares", 21), {}, 0, false, false);
    ASSERT_EQ(ls.size(), 1u);
    ASSERT_EQ(ls[0].runs.size(), 1u);
    const shapedRun& r = ls[0].runs[0];
    ASSERT_EQ(familyOf(r.font.get()), "Colr Squares");
    ASSERT_EQ(r.glyphs.size(), 2u);

    // 21 points at scale 2: the red square is 33.6 pixels wide, the blue one 12.6, in its
    // middle; neither edge falls on the pixel grid.
    bitmap a = e->glyph(*r.font, r.glyphs[0].ID, 2, 0, 0, false);
    ASSERT_TRUE(a.color) << antialias;
    ASSERT_EQ(a.pix.size(), static_cast<size_t>(a.w * a.h * 4));
    auto at = [&](int x, int y) {
      const uint8_t* p = &a.pix[(static_cast<size_t>(y) * a.w + x) * 4];
      return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(a.w / 2, a.h / 2), (std::array<int, 4>{0, 0, 255, 255})) << antialias << ": blue in the middle";
    EXPECT_EQ(at(a.w / 2, a.h / 2 - 10), (std::array<int, 4>{255, 0, 0, 255})) << antialias << ": red around it";
    int partial = 0;
    for (size_t i = 3; i < a.pix.size(); i += 4) partial += a.pix[i] > 0 && a.pix[i] < 255;
    EXPECT_GT(partial, 0) << antialias << ": the square's edges, off the pixel grid, are smooth";

    bitmap b = e->glyph(*r.font, r.glyphs[1].ID, 2, 0, 0, false);
    EXPECT_FALSE(b.color) << antialias;
    ASSERT_EQ(b.pix.size(), static_cast<size_t>(b.w * b.h));
    partial = 0;
    for (uint8_t v : b.pix) partial += v > 0 && v < 255;
    EXPECT_GT(partial, 0) << antialias << ": a glyph without layers is a smooth mask";
  }
}

TEST(LinuxShapeTest, LinesAndWholeWords) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  Style s = family("DejaVu Sans Mono", 10);  // every glyph 6.02 points wide
  std::u32string text = U"aa bbbbbbbbbbbb cc";
  std::vector<shapedLine> ls = e->shape(text, s, {}, 40, false, false);
  // A word wider than the line is split at grapheme boundaries...
  ASSERT_GE(ls.size(), 3u);
  EXPECT_EQ(ls[0].start, 0);
  EXPECT_EQ(ls[0].end, 3);
  EXPECT_EQ(ls[1].start, 3);
  EXPECT_LT(ls[1].end, 15);
  // ... or, with whole words, stands alone on an over-wide line.
  ls = e->shape(text, s, {}, 40, false, true);
  ASSERT_EQ(ls.size(), 3u);
  EXPECT_EQ(ls[1].start, 3);
  EXPECT_EQ(ls[1].end, 16);
  EXPECT_EQ(ls[2].start, 16);
  // Width 0: one line.
  EXPECT_EQ(e->shape(text, s, {}, 0, false, false).size(), 1u);
  // Each line is shaped from its own range: its first glyph starts at x 0.
  EXPECT_FLOAT_EQ(ls[1].runs[0].glyphs[0].X, 0);
  EXPECT_TRUE(e->shape(U"", s, {}, 0, false, false).empty());
  EXPECT_EQ(e->shape(U" ", s, {}, 0, false, false).at(0).runs.size(), 1u);
}

TEST(LinuxShapeTest, InlineObjectsSpacingAndFeatures) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  Span a, obj, c;
  a.End = 1;
  obj.End = 2;
  obj.ObjectWidth = 20;
  obj.ObjectHeight = 12;
  obj.ObjectDescent = 4;
  c.End = 3;
  std::vector<shapedLine> ls =
      e->shape(U"x\uFFFCy", family("DejaVu Sans"), std::vector<Span>{a, obj, c}, 0, false, false);
  ASSERT_EQ(ls[0].runs.size(), 3u);
  ASSERT_EQ(ls[0].runs[1].glyphs.size(), 1u);
  EXPECT_FLOAT_EQ(ls[0].runs[1].glyphs[0].Advance, 20);
  EXPECT_EQ(ls[0].runs[1].glyphs[0].Cluster, 1);
  EXPECT_EQ(ls[0].runs[1].glyphs[0].ID, 0u);

  // "office": the ffi ligature by default; letter spacing turns ligatures off and adds its
  // advance after every cluster.
  Style s = family("DejaVu Sans", 20);
  size_t plain = glyphs(e->shape(U"office", s, {}, 0, false, false)[0]).size();
  EXPECT_EQ(plain, 4u);
  Style spaced = s;
  spaced.LetterSpacing = 2;
  std::vector<shapedLine> sp = e->shape(U"office", spaced, {}, 0, false, false);
  EXPECT_EQ(glyphs(sp[0]).size(), 6u);
  Style noLiga = s;
  noLiga.Features = "liga=0";
  std::vector<shapedLine> nl = e->shape(U"office", noLiga, {}, 0, false, false);
  ASSERT_EQ(glyphs(nl[0]).size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(sp[0].runs[0].glyphs[i].Advance, nl[0].runs[0].glyphs[i].Advance + 2, 1e-4);
  }
}

// Our shaping next to hb-shape on the same font file and text: glyph ids, advances and
// clusters. At a size of 2048 points our advances are DejaVu's font units.
TEST(LinuxShapeTest, MatchesHbShape) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  struct Case {
    std::string font, text, features;
    bool rtl;
  };
  const Case cases[] = {
      {"DejaVu Sans", "office AVATAR", "", false},
      {"DejaVu Sans", "office AVATAR", "kern=0,liga=0", false},
      {"DejaVu Sans", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd9\x83", "", true},  // Arabic
      {"DejaVu Sans", "\xd7\xa9\xd6\xb8\xd7\x9c\xd7\x95\xd6\xb9\xd7\x9d", "", true},  // Hebrew with points
      {"DejaVu Sans", "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1", "", false},  // Greek
      {"DejaVu Sans", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 e\xcc\x81", "", false},  // Cyrillic, a mark
      {"DejaVu Serif", "ffi fl Wave", "", false},
      {"DejaVu Sans Mono", "-> != ==", "", false},
  };
  const std::string dir = "testdata/fonts/";
  const std::map<std::string, std::string> files = {{"DejaVu Sans", "DejaVuSans.ttf"},
                                                    {"DejaVu Serif", "DejaVuSerif.ttf"},
                                                    {"DejaVu Sans Mono", "DejaVuSansMono.ttf"}};
  for (const Case& c : cases) {
    base::ProcessSpec spec;
    spec.argv = {"hb-shape", "--no-glyph-names", "--output-format=json", dir + files.at(c.font)};
    if (!c.features.empty()) spec.argv.push_back("--features=" + c.features);
    spec.argv.push_back("--text=" + c.text);
    auto r = base::RunProcess(spec);
    ASSERT_TRUE(r && r->exit_code == 0) << "hb-shape (libharfbuzz-bin) must be installed: "
                                         << (r ? r->stderr_data : r.error().Message());
    nlohmann::json want = nlohmann::json::parse(r->stdout_data);
    Style s = family(c.font, 2048);
    s.Features = c.features;
    std::u32string runes = base::utf8::ToRunes(c.text);
    std::vector<shapedLine> ls = e->shape(runes, s, {}, 0, c.rtl, false);
    ASSERT_EQ(ls.size(), 1u);
    std::vector<Glyph> got;
    for (const shapedRun& run : ls[0].runs) got.insert(got.end(), run.glyphs.begin(), run.glyphs.end());
    ASSERT_EQ(got.size(), want.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].ID, want[i]["g"].get<uint32_t>()) << c.text << " glyph " << i;
      EXPECT_EQ(got[i].Cluster, want[i]["cl"].get<int>()) << c.text << " glyph " << i;
      EXPECT_NEAR(got[i].Advance, want[i]["ax"].get<double>(), 1e-3) << c.text << " glyph " << i;
      EXPECT_NEAR(got[i].Y, -want[i]["dy"].get<double>(), 1e-3) << c.text << " glyph " << i;
    }
  }
}

TEST(LinuxShapeTest, PositionsAndBaseline) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  FontRef f12 = e->font(family("DejaVu Sans", 12));
  EXPECT_EQ(e->positions(*f12, 1, false), (std::pair<int, bool>{3, false}));
  EXPECT_EQ(e->positions(*f12, 3, false), (std::pair<int, bool>{1, false}));
  FontRef f26 = e->font(family("DejaVu Sans", 26));
  EXPECT_EQ(e->positions(*f26, 1, false), (std::pair<int, bool>{2, false}));
  FontRef f4 = e->font(family("DejaVu Sans", 4));
  EXPECT_EQ(e->positions(*f4, 1, false), (std::pair<int, bool>{5, false}));
  EXPECT_EQ(e->baseline(10.0005f), 10);
  EXPECT_EQ(e->baseline(10.01f), 11);
  e->setFontRendering("1", "hintfull", "none");
  EXPECT_EQ(e->positions(*e->font(family("DejaVu Sans", 12)), 1, false), (std::pair<int, bool>{1, true}));
}

TEST(LinuxShapeTest, GlyphGeometry) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  FontRef f = e->font(family("DejaVu Sans", 20));
  std::vector<shapedLine> ls = e->shape(U"H", family("DejaVu Sans", 20), {}, 0, false, false);
  uint32_t h = ls[0].runs[0].glyphs[0].ID;
  bitmap b = e->glyph(*f, h, 1, 0, 0, false);
  ASSERT_GT(b.w, 0);
  // Two pixels of padding on a smoothed glyph: the outer rows and columns are empty.
  auto at = [&](const bitmap& m, int x, int y) { return m.pix[static_cast<size_t>(y * m.w + x)]; };
  for (int x = 0; x < b.w; ++x) {
    EXPECT_EQ(at(b, x, 0), 0);
    EXPECT_EQ(at(b, x, 1), 0);
    EXPECT_EQ(at(b, x, b.h - 1), 0);
  }
  // "H" stands on the baseline: its image ends two padding rows below it, and starts about
  // a cap height above (DejaVu's H is 1493 of 2048 units: 14.6 pixels).
  EXPECT_EQ(b.top + b.h, 2);
  EXPECT_NEAR(-b.top - 2, 14.6, 1);
  EXPECT_LE(b.left, 0);
  // The pen's fraction moves the ink right inside the image.
  auto centre = [&](const bitmap& m) {
    double sum = 0, wsum = 0;
    for (int y = 0; y < m.h; ++y) {
      for (int x = 0; x < m.w; ++x) sum += (x + m.left) * at(m, x, y), wsum += at(m, x, y);
    }
    return sum / wsum;
  };
  bitmap half = e->glyph(*f, h, 1, 0.5f, 0, false);
  EXPECT_NEAR(centre(half) - centre(b), 0.5, 0.1);
  // The flat shade: one pixel of padding and no grey.
  bitmap flat = e->glyph(*f, h, 1, 0, Flat, false);
  EXPECT_EQ(flat.top + flat.h, 1);
  for (uint8_t p : flat.pix) ASSERT_TRUE(p == 0 || p == 255);
  // The thick shade has more ink.
  bitmap thick = e->glyph(*f, h, 1, 0, Thick, false);
  double ink = 0, thickInk = 0;
  for (uint8_t p : b.pix) ink += p;
  for (uint8_t p : thick.pix) thickInk += p;
  EXPECT_GT(thickInk, ink * 1.1);
  // Subpixel images are four bytes a pixel.
  bitmap lcd = e->glyph(*f, h, 1, 0, 0, true);
  EXPECT_TRUE(lcd.subpixel);
  EXPECT_EQ(lcd.pix.size(), static_cast<size_t>(lcd.w * lcd.h * 4));
  // No ink (a space) and images past 2048 pixels give nothing.
  uint32_t space = e->shape(U" ", family("DejaVu Sans", 20), {}, 0, false, false)[0].runs[0].glyphs[0].ID;
  EXPECT_EQ(e->glyph(*f, space, 1, 0, 0, false).w, 0);
  EXPECT_EQ(e->glyph(*f, h, 150, 0, 0, false).w, 0);
}

TEST(DecorationTest, Primitives) {
  using pieces = std::vector<std::pair<float, float>>;
  EXPECT_EQ(cut(0, 10, {{2, 3}, {2.5f, 6}}, 1), (pieces{{0, 2}, {6, 10}}));
  EXPECT_EQ(cut(0, 10, {{2, 3}, {2.5f, 6}}, 2), (pieces{{6, 10}}));
  EXPECT_EQ(cut(0, 10, {{6, 4}, {-5, 1}}, 0), (pieces{{1, 6}, {4, 10}}));  // sorted first
  EXPECT_EQ(cut(0, 4, {}, 4), (pieces{}));  // exactly minLen is dropped
  std::vector<std::array<double, 4>> segs = {{0, 5, 10, 5}};
  EXPECT_EQ(bandX(segs, 5, 6), (std::optional<std::pair<double, double>>{{0, 10}}));
  EXPECT_EQ(bandX({{0, 8, 10, 9}}, 5, 6), std::nullopt);
  EXPECT_EQ(bandX({{0, 0, 10, 10}}, 2, 4), (std::optional<std::pair<double, double>>{{2, 4}}));
  EXPECT_FALSE(skipsInk(' '));
  EXPECT_FALSE(skipsInk(U'漢'));
  EXPECT_FALSE(skipsInk(U'한'));
  EXPECT_FALSE(skipsInk(U'か'));
  EXPECT_TRUE(skipsInk('g'));
}

TEST(DecorationTest, WorkedMetrics) {
  decoMetrics m;
  m.ascent = 10;
  m.descent = 3;
  m.underlinePos = -1.2;
  m.underlineThick = 0.8;
  EXPECT_EQ(underlineOf(m), (std::pair<double, double>{1.5, 1}));
  m.underlineThick = 0;
  auto [c, t] = underlineOf(m);
  EXPECT_DOUBLE_EQ(t, 0.044027731269610945 * 13);
  (void)c;
  decoMetrics s;
  s.xHeight = 9;
  s.underlineThick = 1;
  EXPECT_EQ(strikethroughOf(s), (std::pair<double, double>{4.5, 1}));
  s.xHeight = 10;
  EXPECT_EQ(strikethroughOf(s), (std::pair<double, double>{5.5, 1}));
  // Without an x-height the OS/2 strikeout fields serve, in font units.
  decoMetrics o;
  o.os2 = true;
  o.strikeSize = 102;
  o.strikePos = 530;
  o.size = 2048;
  o.upem = 2048;
  EXPECT_EQ(strikethroughOf(o), (std::pair<double, double>{479, 102}));  // an even stroke

  // The fixture font's own tables: DejaVu Sans's post table puts the underline at -40 with a
  // thickness of 90 units (FreeType's face field says -85: moved by half the thickness).
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  FontRef f = e->font(family("DejaVu Sans", 2048));
  decoMetrics d = e->decoMetricsOf(static_cast<const linuxFont&>(*f));
  EXPECT_DOUBLE_EQ(d.underlinePos, -40);
  EXPECT_DOUBLE_EQ(d.underlineThick, 90);
  EXPECT_TRUE(d.os2);
  EXPECT_DOUBLE_EQ(d.strikePos, 530);
}

TEST(DecorationTest, UnderlinesThroughTheSystem) {
  linuxSystem s;
  Params p;
  p.Text = "gyp  ";
  p.Style = family("DejaVu Sans", 20);
  p.KeepSpaces = true;
  LayoutRef l = s.sys->Layout(p);
  const Line& L = l->Lines[0];
  // Broken around the descenders, with the trailing spaces left out.
  std::vector<Stroke> u = s.sys->Decorate(l.get(), 0, 0, static_cast<int>(L.Glyphs.size()),
                                          Decoration::Underline, 0, 0, 1, 0);
  EXPECT_GE(u.size(), 2u);
  for (size_t i = 1; i < u.size(); ++i) EXPECT_GT(u[i].X0, u[i - 1].X1);
  float advances = 0;
  for (size_t i = 0; i < 3; ++i) advances += L.Glyphs[i].Advance;
  EXPECT_LE(u.back().X1, std::ceil(advances) + 0.01f);
  EXPECT_GT(u[0].Top, L.Baseline);  // below the baseline
  // A strikethrough is never broken.
  std::vector<Stroke> st = s.sys->Decorate(l.get(), 0, 0, 3, Decoration::Strikethrough, 0, 0, 1, 0);
  ASSERT_EQ(st.size(), 1u);
  EXPECT_LT(st[0].Bottom, L.Baseline);
  // A requested thickness covers whole device pixels: 0.3 at scale 2 is 1, 1 at scale 2 is 2.
  std::vector<Stroke> t = s.sys->Decorate(l.get(), 0, 0, 3, Decoration::Strikethrough, 0, 0, 2, 0.3f);
  EXPECT_FLOAT_EQ(t[0].Bottom - t[0].Top, 1);
  t = s.sys->Decorate(l.get(), 0, 0, 3, Decoration::Strikethrough, 0, 0, 2, 1);
  EXPECT_FLOAT_EQ(t[0].Bottom - t[0].Top, 2);
  // Nothing for empty ranges, missing layouts or lines, and a range of only spaces at the end.
  EXPECT_TRUE(s.sys->Decorate(l.get(), 0, 2, 2, Decoration::Underline, 0, 0, 1, 0).empty());
  EXPECT_TRUE(s.sys->Decorate(nullptr, 0, 0, 2, Decoration::Underline, 0, 0, 1, 0).empty());
  EXPECT_TRUE(s.sys->Decorate(l.get(), 3, 0, 2, Decoration::Underline, 0, 0, 1, 0).empty());
  EXPECT_TRUE(s.sys->Decorate(l.get(), 0, 3, 5, Decoration::Underline, 0, 0, 1, 0).empty());

  // Under Han text the underline stays solid.
  p.Text = "漢字";
  LayoutRef han = s.sys->Layout(p);
  EXPECT_EQ(s.sys->Decorate(han.get(), 0, 0, 2, Decoration::Underline, 0, 0, 1, 0).size(), 1u);

  // A span with a baseline shift raises its underline with it.
  Params q;
  q.Text = "ab";
  q.Style = family("DejaVu Sans", 20);
  Span up;
  up.End = 2;
  up.BaselineShift = 5;
  LayoutRef plain = s.sys->Layout(q);
  q.Spans = EncodeSpans(std::vector<Span>{up});
  LayoutRef shifted = s.sys->Layout(q);
  float a = s.sys->Decorate(plain.get(), 0, 0, 2, Decoration::Underline, 0, 0, 1, 0)[0].Top;
  float b = s.sys->Decorate(shifted.get(), 0, 0, 2, Decoration::Underline, 0, 0, 1, 0)[0].Top;
  float base = shifted->Lines[0].Baseline - plain->Lines[0].Baseline;
  EXPECT_NEAR(b - a, base - 5, 1.001);
}

TEST(LinuxShapeTest, LoneGlyphPath) {
  linuxSystem s;
  std::vector<Glyph> got;
  auto cb = [&](const Glyph& g) { got.push_back(g); };
  Style mono = family("DejaVu Sans Mono", 12);
  ASSERT_TRUE(s.sys->Alone(U"ls -la", mono, cb));
  ASSERT_EQ(got.size(), 6u);
  EXPECT_NEAR(got[1].X, got[0].Advance, 1e-4);
  // A glyph that the default substitutions touch declines: "f" and "i" of DejaVu Sans's
  // ligature.
  got.clear();
  EXPECT_FALSE(s.sys->Alone(U"fi", family("DejaVu Sans", 12), cb));
  EXPECT_TRUE(got.empty());
  Style features = mono;
  features.Features = "zero";
  EXPECT_FALSE(s.sys->Alone(U"0", features, cb));
  EXPECT_FALSE(s.sys->Alone(U"\u05d0", mono, cb));
}

}  // namespace
}  // namespace vexa::text
