#include <gtest/gtest.h>

#include <thread>

#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/textfixture_test.h"

namespace vexa::text {
namespace {

// An engine that takes the rendering and UI-family settings.
class settingsEngine : public testEngine, public fontRenderer, public uiFamilySetter {
 public:
  void setFontRendering(std::string_view a, std::string_view h, std::string_view s) override {
    rendering.push_back(std::string(a) + "/" + std::string(h) + "/" + std::string(s));
  }
  void setUIFamily(std::string_view f) override { ui.emplace_back(f); }
  std::vector<std::string> rendering, ui;
};

TEST(SpansTest, EncodeDecode) {
  EXPECT_EQ(EncodeSpans({}), "");
  EXPECT_TRUE(DecodeSpans("").empty());
  Span a;
  a.End = 300;  // a two-byte varint
  a.Family = "Fira";
  a.Size = 12.5f;
  a.Weight = 700;
  a.Italic = true;
  a.BaselineShift = -2;
  a.LetterSpacing = 0.25f;
  a.Features = "liga=0";
  a.Lang = "ja";
  Span b;
  b.End = 310;
  b.ObjectWidth = 20;
  b.ObjectHeight = 30;
  b.ObjectDescent = 5;
  Span c;
  c.End = 320;
  std::string enc = EncodeSpans(std::vector<Span>{a, b, c});
  EXPECT_EQ(DecodeSpans(enc), (std::vector<Span>{a, b, c}));
  // Optional fields are absent when unused: the third span is End (320: two bytes), empty
  // family, size, weight, flags, spacing, features, width, height and language.
  EXPECT_EQ(EncodeSpans(std::vector<Span>{c}).size(), 2u + 1 + 4 + 1 + 1 + 4 + 1 + 4 + 4 + 1);
  // Cut in the middle of the second span: only the first comes back.
  std::string first = EncodeSpans(std::vector<Span>{a});
  EXPECT_EQ(DecodeSpans(enc.substr(0, first.size() + 5)), (std::vector<Span>{a}));
  // A negative end or weight is written as 0.
  Span neg;
  neg.End = -4;
  neg.Weight = -1;
  EXPECT_EQ(DecodeSpans(EncodeSpans(std::vector<Span>{neg}))[0].End, 0);
  // A malformed varint (eleven continuation bytes) drops the span.
  EXPECT_TRUE(DecodeSpans(std::string(11, '\x80')).empty());
}

TEST(SystemTest, CacheKeys) {
  textFixture f;
  Params p;
  p.Text = "hello";
  Span s;
  s.End = 5;
  s.LetterSpacing = 1;
  p.Spans = EncodeSpans(std::vector<Span>{s});
  LayoutRef a = f.sys->Layout(p);
  s.LetterSpacing = 2;
  Params q = p;
  q.Spans = EncodeSpans(std::vector<Span>{s});
  LayoutRef b = f.sys->Layout(q);
  EXPECT_NE(a, b);
  EXPECT_EQ(f.sys->LayoutsMade(), 2u);
  // Equal content in other memory hits the same entry.
  Params r;
  r.Text = std::string("hel") + "lo";
  r.Spans = std::string(p.Spans.data(), p.Spans.size());
  EXPECT_EQ(f.sys->Layout(r), a);
  EXPECT_EQ(f.sys->LayoutsMade(), 2u);
  // Shape neither reads nor fills the cache.
  EXPECT_NE(f.sys->Shape(p), a);
  EXPECT_EQ(f.sys->LayoutsMade(), 3u);
  EXPECT_EQ(f.sys->Layout(p), a);
}

TEST(SystemTest, CacheCountLimitEvictsLeastRecentlyUsed) {
  textFixture f;
  std::vector<LayoutRef> held;
  for (int i = 0; i < 4096; ++i) f.layout("t" + std::to_string(i));
  EXPECT_EQ(f.sys->LayoutsMade(), 4096u);
  f.layout("t0");  // now the newest; t1 is the oldest
  EXPECT_EQ(f.sys->LayoutsMade(), 4096u);
  LayoutRef t2 = f.layout("t2");
  f.layout("new");
  EXPECT_EQ(f.sys->LayoutsMade(), 4097u);
  f.layout("t0");
  f.layout("t2");
  EXPECT_EQ(f.sys->LayoutsMade(), 4097u);
  f.layout("t1");  // evicted: built again
  EXPECT_EQ(f.sys->LayoutsMade(), 4098u);
}

TEST(SystemTest, CacheAge) {
  textFixture f;
  f.layout("idle");
  f.layout("busy");
  for (int i = 0; i < 241; ++i) {
    f.layout("busy");
    f.sys->EndFrame();
  }
  uint64_t made = f.sys->LayoutsMade();
  f.layout("busy");
  EXPECT_EQ(f.sys->LayoutsMade(), made);
  f.layout("idle");
  EXPECT_EQ(f.sys->LayoutsMade(), made + 1);
}

TEST(SystemTest, CacheSizeLimits) {
  textFixture f;
  // About 140 estimated bytes a rune: 300,000 runes pass 32 MiB, 100,000 lie between 8 and 32.
  std::string huge(300000, 'x');
  LayoutRef a = f.layout(huge);
  LayoutRef b = f.layout(huge);
  EXPECT_NE(a, b);  // never cached
  EXPECT_EQ(f.sys->LayoutsMade(), 2u);

  std::vector<LayoutRef> big;
  for (char c = 'a'; c < 'e'; ++c) big.push_back(f.layout(std::string(100000, c)));
  for (char c = 'a'; c < 'e'; ++c) EXPECT_EQ(f.layout(std::string(100000, c)), big[c - 'a']);
  // The four fill 56 of 64 MiB, all used in this frame: no idle entry can make room.
  uint64_t made = f.sys->LayoutsMade();
  LayoutRef e1 = f.layout(std::string(100000, 'e'));
  LayoutRef e2 = f.layout(std::string(100000, 'e'));
  EXPECT_NE(e1, e2);
  EXPECT_EQ(f.sys->LayoutsMade(), made + 2);
  // A small layout still goes in (above the soft limit only idle entries are evicted).
  LayoutRef s = f.layout("small");
  EXPECT_EQ(f.layout("small"), s);
  // Idle for 8 frames, the big entries leave at the end of a frame (above the soft limit).
  for (int i = 0; i < 8; ++i) f.sys->EndFrame();
  made = f.sys->LayoutsMade();
  f.layout(std::string(100000, 'a'));
  EXPECT_EQ(f.sys->LayoutsMade(), made + 1);
  // A held layout outlives its cache entry.
  EXPECT_EQ(big[0]->Runes.size(), 100000u);
}

TEST(SystemTest, LanguageAndGeneration) {
  textFixture f;
  LayoutRef a = f.layout("x");
  uint64_t g = f.sys->Generation();
  f.sys->SetLanguage("");
  EXPECT_EQ(f.sys->Generation(), g);
  f.sys->SetLanguage("de");
  f.sys->SetLanguage("de");
  EXPECT_EQ(f.sys->Generation(), g + 1);
  EXPECT_EQ(f.sys->Language(), "de");
  LayoutRef b = f.layout("x");
  EXPECT_NE(a, b);
  // The engine shaped with the system's language, while the layout keeps the request's.
  EXPECT_EQ(f.e->shapes.back().style.Lang, "de");
  EXPECT_EQ(b->Params.Style.Lang, "");
}

TEST(SystemTest, MetricsAndFonts) {
  textFixture f;
  Style s;
  s.Size = 10;
  s.LineHeight = 1.5f;
  lineMetrics m = f.sys->Metrics(s);
  EXPECT_FLOAT_EQ(m.lineHeight, 15);
  EXPECT_FLOAT_EQ(m.ascent, 8);
  s.LineHeight = 0;
  EXPECT_FLOAT_EQ(f.sys->Metrics(s).lineHeight, 10);
  // The key is normalised: weights 0 and 400 and sizes 0 and 14 are one request.
  Style a, b;
  b.Weight = 400;
  b.Size = 14;
  b.LetterSpacing = 3;  // not part of the font key
  f.sys->Metrics(a);
  f.sys->Metrics(b);
  Style heavy;
  heavy.Weight = 1200;
  f.sys->Metrics(heavy);
  ASSERT_EQ(f.e->fontCalls.size(), 3u);
  EXPECT_EQ(f.e->fontCalls[1].Weight, 400);
  EXPECT_EQ(f.e->fontCalls[1].Size, 14);
  EXPECT_EQ(f.e->fontCalls[1].LetterSpacing, 0);
  EXPECT_EQ(f.e->fontCalls[2].Weight, 999);
}

// A null font falls back to 0.8 and 0.2 of the size and is cached like any answer.
TEST(SystemTest, NullFont) {
  class nullEngine : public testEngine {
   public:
    FontRef font(const Style& s) override {
      testEngine::font(s);
      return nullptr;
    }
  };
  textFixture<nullEngine> f;
  Style s;
  s.Size = 20;
  lineMetrics m = f.sys->Metrics(s);
  EXPECT_FLOAT_EQ(m.ascent, 16);
  EXPECT_FLOAT_EQ(m.descent, 4);
  f.sys->Metrics(s);
  EXPECT_EQ(f.e->fontCalls.size(), 1u);
}

TEST(SystemTest, FontCacheIsEmptiedWhole) {
  textFixture f;
  for (int i = 0; i < 1024; ++i) {
    Style s;
    s.Size = static_cast<float>(i + 1);
    f.sys->Metrics(s);
  }
  Style first;
  first.Size = 1;
  f.sys->Metrics(first);
  EXPECT_EQ(f.e->fontCalls.size(), 1024u);
  Style more;
  more.Size = 5000;
  f.sys->Metrics(more);  // the 1025th empties the table
  f.sys->Metrics(first);
  EXPECT_EQ(f.e->fontCalls.size(), 1026u);
}

TEST(SystemTest, FontFamilies) {
  textFixture f;
  f.e->app = {{"zeta", false, false}, {"Mono App", true, false}, {"mono app", false, false}, {"", true, false}};
  f.e->system = {{"Zeta", true, false}, {"beta", false, false}, {"Alpha", false, false},
                 {"alpha", true, false}, {"Beta", false, false}};
  std::vector<FontFamily> got = f.sys->FontFamilies();
  std::vector<FontFamily> want = {
      {"Mono App", true, true}, {"zeta", false, true},  // app families first, sorted
      {"Alpha", true, false}, {"beta", false, false},   // "Zeta" is the app's already
  };
  EXPECT_EQ(got, want);
  // The listing is kept; a registered font makes it stale.
  f.e->system.push_back({"Gamma", false, false});
  EXPECT_EQ(f.sys->FontFamilies(), want);
  ASSERT_TRUE(f.sys->RegisterFont(std::vector<uint8_t>{'x'}, "New"));
  got = f.sys->FontFamilies();
  EXPECT_EQ(got.size(), 6u);
}

TEST(SystemTest, RegisterFont) {
  textFixture f;
  LayoutRef a = f.layout("x");
  uint64_t g = f.sys->Generation();
  base::Status bad = f.sys->RegisterFont({}, "Empty");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "vexa: no font data");
  EXPECT_EQ(f.sys->Generation(), g);
  EXPECT_EQ(f.layout("x"), a);
  ASSERT_TRUE(f.sys->RegisterFont(std::vector<uint8_t>{'f'}, "Fam"));
  EXPECT_EQ(f.sys->Generation(), g + 1);
  EXPECT_NE(f.layout("x"), a);
}

TEST(SystemTest, SettingsReachEngine) {
  textFixture<settingsEngine> f;
  f.sys->SetFontRendering("gray", "slight", "none");
  f.sys->SetUIFamily("Cantarell");
  EXPECT_EQ(f.sys->Generation(), 0u);  // no engine yet
  f.sys->Preload();
  EXPECT_EQ(f.e->rendering, (std::vector<std::string>{"gray/slight/none"}));
  EXPECT_EQ(f.e->ui, (std::vector<std::string>{"Cantarell"}));
  LayoutRef a = f.layout("x");
  f.sys->SetFontRendering("gray", "slight", "none");
  f.sys->SetUIFamily("Cantarell");
  EXPECT_EQ(f.sys->Generation(), 0u);
  f.sys->SetFontRendering("none", "full", "rgb");
  EXPECT_EQ(f.sys->Generation(), 1u);
  f.sys->SetUIFamily("Inter");
  EXPECT_EQ(f.sys->Generation(), 2u);
  EXPECT_EQ(f.e->ui.back(), "Inter");
  EXPECT_NE(f.layout("x"), a);
  // An engine without the settings interfaces keeps the generation.
  textFixture g;
  g.sys->Preload();
  g.sys->SetUIFamily("Inter");
  g.sys->SetFontRendering("a", "b", "c");
  EXPECT_EQ(g.sys->Generation(), 0u);
}

TEST(SystemTest, EndFrameFlushesFontsPastLimit) {
  textFixture f;
  LayoutRef a = f.layout("x");
  f.e->extraFonts = 512;  // with the one font made: 513
  f.sys->EndFrame();
  EXPECT_EQ(f.e->forgets, 1);
  EXPECT_EQ(f.sys->Generation(), 1u);
  EXPECT_NE(f.layout("x"), a);
  // The held layout's font is still alive.
  ASSERT_FALSE(a->Lines[0].Glyphs.empty());
  EXPECT_FLOAT_EQ(a->Lines[0].Glyphs[0].Font->Size, 14);
  f.e->extraFonts = 0;
  f.sys->EndFrame();
  EXPECT_EQ(f.e->forgets, 1);
}

// Caret tables are filled once even when several threads ask first.
TEST(SystemTest, SharedLayoutQueriedFromThreads) {
  textFixture f;
  LayoutRef l = f.layout("some words to place carets in, across a line or two", 120);
  std::vector<std::thread> ts;
  std::vector<float> xs(8);
  for (int t = 0; t < 8; ++t) {
    ts.emplace_back([&, t] {
      xs[static_cast<size_t>(t)] = l->CaretAt({5, Downstream}).x + l->MoveCaret({5, Downstream}, 1).Index;
    });
  }
  for (auto& t : ts) t.join();
  for (float x : xs) EXPECT_EQ(x, xs[0]);
}

}  // namespace
}  // namespace vexa::text
