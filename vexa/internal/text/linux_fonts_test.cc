#include <gtest/gtest.h>

#include <cmath>

#include "base/log.h"
#include "vexa/internal/text/linuxfixture_test.h"
#include "vexa/internal/text/stub.h"

namespace vexa::text {
namespace {

const char* const kFonts = "testdata/fonts/";

Style family(std::string f, int weight = 0, bool italic = false) {
  Style s;
  s.Family = std::move(f);
  s.Weight = weight;
  s.Italic = italic;
  return s;
}

// The font that draws each glyph of a one-line text.
std::vector<std::string> runFamilies(linuxEngine& e, std::u32string_view text, const Style& s) {
  std::vector<std::string> out;
  for (const shapedLine& l : e.shape(text, s, {}, 0, false, false)) {
    for (const shapedRun& r : l.runs) out.push_back(familyOf(r.font.get()));
  }
  return out;
}

TEST(LinuxCreateTest, FailuresFallBackToStub) {
  linuxInit noFreeType;
  noFreeType.freetype = [](FT_Library*) { return FT_Error(1); };
  std::string reported;
  auto report = [&](const base::Error& e) { reported = e.Message(); };
  auto make = [&](linuxInit init) {
    return [init]() -> base::Result<std::unique_ptr<engine>> {
      auto e = TRY(linuxEngine::New(init));
      return std::unique_ptr<engine>(std::move(e));
    };
  };
  std::unique_ptr<engine> e = engineOrStub(make(noFreeType), report);
  EXPECT_NE(dynamic_cast<stubEngine*>(e.get()), nullptr);
  EXPECT_EQ(reported, "freetype: cannot start (error 1)");
  linuxInit noConfig;
  noConfig.fontconfig = [] { return static_cast<FcConfig*>(nullptr); };
  e = engineOrStub(make(noConfig), report);
  EXPECT_NE(dynamic_cast<stubEngine*>(e.get()), nullptr);
  EXPECT_EQ(reported, "fontconfig: cannot load its configuration");
  e = engineOrStub(make(fixtureFonts()), report);
  EXPECT_NE(dynamic_cast<linuxEngine*>(e.get()), nullptr);

  std::string line;
  base::SetLogSink([&](std::string_view l) { line = l; });
  reportNoText(base::Error("freetype: cannot start (error 1)"));
  base::SetLogSink(nullptr);
  EXPECT_TRUE(line.ends_with("vexa: freetype: cannot start (error 1): text will not show\n")) << line;
}

TEST(LinuxFontsTest, FamiliesAndGenerics) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  struct Case {
    const char* family;
    const char* want;
  };
  const Case cases[] = {
      {"DejaVu Sans", "DejaVu Sans"},
      {"dejavu serif", "DejaVu Serif"},
      {"Not Installed, serif", "DejaVu Serif"},
      {"'Not Installed', monospace", "DejaVu Sans Mono"},
      {"sans-serif", "DejaVu Sans"},
      {"", "DejaVu Sans"},          // system-ui: the UI family, or sans-serif
      {"Not Installed", "DejaVu Sans"},  // no family gives a font: the UI font
  };
  for (const Case& c : cases) EXPECT_EQ(familyOf(e->font(family(c.family)).get()), c.want) << c.family;
  e->setUIFamily("DejaVu Serif 11");
  EXPECT_EQ(familyOf(e->font(family("system-ui")).get()), "DejaVu Serif");
  // One Font per face, size and oblique.
  EXPECT_EQ(e->font(family("DejaVu Sans")), e->font(family("dejavu sans")));
  Style big = family("DejaVu Sans");
  big.Size = 30;
  EXPECT_NE(e->font(big), e->font(family("DejaVu Sans")));
  EXPECT_FLOAT_EQ(e->font(big)->Size, 30);
  // Metrics come from the font: DejaVu Sans ascends 1901 and descends 483 of 2048 units.
  EXPECT_NEAR(e->font(big)->Ascent, 30 * 1901.0 / 2048, 0.02);
  EXPECT_NEAR(e->font(big)->Descent, 30 * 483.0 / 2048, 0.02);
  EXPECT_TRUE(e->font(big)->shaded);
  EXPECT_TRUE(e->font(big)->thickens);
  // Weights through fontconfig.
  EXPECT_EQ(static_cast<const linuxFont*>(e->font(family("DejaVu Sans", 700)).get())->face->weight, 700);
}

TEST(LinuxFontsTest, FallbackOrder) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  // The cascade: a later named family of the list, the generic skipped.
  EXPECT_EQ(runFamilies(*e, U"a漢", family("DejaVu Sans, monospace, WenQuanYi Micro Hei")),
            (std::vector<std::string>{"DejaVu Sans", "WenQuanYi Micro Hei"}));
  // Without it fontconfig's sorted fallbacks find the one CJK font.
  EXPECT_EQ(runFamilies(*e, U"a漢", family("DejaVu Sans")),
            (std::vector<std::string>{"DejaVu Sans", "WenQuanYi Micro Hei"}));
  // Emoji presentation prefers the colour font, whole ZWJ sequences included.
  std::vector<std::string> got = runFamilies(*e, U"a\U0001F600\U0001F468\u200D\U0001F469", family("DejaVu Sans"));
  EXPECT_EQ(got, (std::vector<std::string>{"DejaVu Sans", "Noto Color Emoji"}));
  // A text-style symbol that DejaVu has stays in DejaVu; with VS16 it goes to the colour font.
  EXPECT_EQ(runFamilies(*e, U"\u263A", family("DejaVu Sans")), (std::vector<std::string>{"DejaVu Sans"}));
  EXPECT_EQ(runFamilies(*e, U"\u263A\uFE0F", family("DejaVu Sans")), (std::vector<std::string>{"Noto Color Emoji"}));
  // The replacement character falls back like any other: never the missing-glyph box of a
  // face without it while an installed face has it.
  for (std::u32string_view text : {std::u32string_view(U"\uFFFD"), std::u32string_view(U"\U0001F600\uFFFD")}) {
    for (const shapedLine& l : e->shape(text, family("Noto Color Emoji"), {}, 0, false, false)) {
      for (const shapedRun& r : l.runs) {
        for (const Glyph& g : r.glyphs) EXPECT_NE(g.ID, 0u) << familyOf(r.font.get());
      }
    }
  }
  EXPECT_EQ(runFamilies(*e, U"\uFFFD", family("Noto Color Emoji")), (std::vector<std::string>{"DejaVu Sans"}));
}

TEST(LinuxFontsTest, SyntheticObliqueOnlyWhereAllowed) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  auto runFont = [&](std::u32string_view t, const Style& s) {
    std::vector<shapedLine> ls = e->shape(t, s, {}, 0, false, false);
    return static_cast<const linuxFont*>(ls.at(0).runs.at(0).font.get());
  };
  // DejaVu Sans has a true oblique face: used as it is.
  const linuxFont* f = runFont(U"a", family("DejaVu Sans", 0, true));
  EXPECT_TRUE(f->face->italic);
  EXPECT_FALSE(f->oblique);
  // DejaVu Serif has none among the fixtures: the upright face, slanted.
  f = runFont(U"a", family("DejaVu Serif", 0, true));
  EXPECT_FALSE(f->face->italic);
  EXPECT_TRUE(f->oblique);
  EXPECT_NE(f, e->font(family("DejaVu Serif")).get());
  // A colour font is never slanted.
  f = runFont(U"\U0001F600", family("DejaVu Serif", 0, true));
  EXPECT_TRUE(f->face->color);
  EXPECT_FALSE(f->oblique);
  // A span that only sets italic uses the slanted font too.
  Span it;
  it.End = 1;
  it.Italic = true;
  std::vector<shapedLine> ls = e->shape(U"ab", family("DejaVu Serif"), std::vector<Span>{it}, 0, false, false);
  ASSERT_EQ(ls[0].runs.size(), 2u);
  EXPECT_TRUE(static_cast<const linuxFont*>(ls[0].runs[0].font.get())->oblique);
  EXPECT_FALSE(static_cast<const linuxFont*>(ls[0].runs[1].font.get())->oblique);
  EXPECT_DOUBLE_EQ(obliqueSkew, std::tan(14 * 3.14159265358979323846 / 180));
}

TEST(LinuxFontsTest, RegisteredFonts) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  base::Status bad = e->registerFont({}, "X");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "vexa: no font data");
  bad = e->registerFont(std::vector<uint8_t>(100, 7), "X");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "vexa: cannot add font: not a font FreeType reads");
  EXPECT_TRUE(e->appFamilies().empty());

  std::vector<uint8_t> mono = fileBytes(std::string(kFonts) + "DejaVuSansMono.ttf");
  ASSERT_TRUE(e->registerFont(mono, "My Mono"));
  // Both names, in any letter case, resolve to the registered face, over the installed one.
  for (const char* name : {"My Mono", "my mono", "DejaVu Sans Mono", "DEJAVU SANS MONO"}) {
    const auto* f = static_cast<const linuxFont*>(e->font(family(name)).get());
    ASSERT_TRUE(f) << name;
    EXPECT_TRUE(f->face->data) << name;
  }
  ASSERT_TRUE(e->registerFont(mono, "My Mono"));
  EXPECT_EQ(e->appFamilies(), (std::vector<FontFamily>{{"My Mono", true, false}, {"My Mono", true, false}}));

  // The face nearest in weight on the weight scale, 4 more for the wrong slant.
  ASSERT_TRUE(e->registerFont(fileBytes(std::string(kFonts) + "DejaVuSans.ttf"), "Fam"));
  ASSERT_TRUE(e->registerFont(fileBytes(std::string(kFonts) + "DejaVuSans-Bold.ttf"), "Fam"));
  ASSERT_TRUE(e->registerFont(fileBytes(std::string(kFonts) + "DejaVuSans-Oblique.ttf"), "Fam"));
  auto faceOf = [&](int w, bool italic) { return static_cast<const linuxFont*>(e->font(family("Fam", w, italic)).get())->face; };
  EXPECT_EQ(faceOf(600, false)->weight, 700);  // 0.3: bold 0.4 is nearer than regular 0
  EXPECT_EQ(faceOf(450, false)->weight, 400);  // 0.115
  EXPECT_TRUE(faceOf(400, true)->italic);
  EXPECT_FALSE(faceOf(700, false)->italic);
  EXPECT_NEAR(weightScale(450), 0.115, 1e-12);
  EXPECT_NEAR(weightScale(900), 0.62, 1e-12);
  EXPECT_NEAR(weightScale(50), -0.8, 1e-12);
}

TEST(LinuxFontsTest, SystemFamiliesAndForgetting) {
  auto e = fixtureEngine();
  ASSERT_TRUE(e);
  auto list = e->systemFamilies();
  ASSERT_TRUE(list);
  std::vector<FontFamily> fams = list();
  auto find = [&](const std::string& n) -> const FontFamily* {
    for (const FontFamily& f : fams) {
      if (f.Name == n) return &f;
    }
    return nullptr;
  };
  ASSERT_TRUE(find("DejaVu Sans Mono"));
  EXPECT_TRUE(find("DejaVu Sans Mono")->Monospaced);
  ASSERT_TRUE(find("DejaVu Sans"));
  EXPECT_FALSE(find("DejaVu Sans")->Monospaced);
  EXPECT_TRUE(find("Noto Color Emoji"));
  EXPECT_TRUE(find("WenQuanYi Micro Hei"));
  EXPECT_EQ(fams.size(), 6u);  // only the fixture fonts (the CJK file holds two families)

  FontRef held = e->font(family("DejaVu Sans"));
  EXPECT_GT(e->fontCount(), 0);
  e->forgetFonts();
  EXPECT_EQ(e->fontCount(), 0);
  // A held font still draws.
  EXPECT_GT(e->glyph(*held, 36, 1, 0, 0, false).w, 0);
}

}  // namespace
}  // namespace vexa::text
