#include "vexa/ui/editor/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "vexa/ui/editor/languages.h"

namespace vexa::editor {
namespace {

// A view over a buffer measured by the fixed-advance measurer: 10 px per character.
struct fixture {
  ui::fixedAdvanceMeasurer m;
  view v;
  explicit fixture(std::string_view s, int tab = 4) {
    v.measurer = &m;
    ui::Font f;
    f.Size = 20;
    v.setStyle(f, 1.5f, 1, tab);
    v.setBuffer(NewBuffer(s));
  }
};

TEST(View, StyleAndAdvances) {
  fixture f("x");
  EXPECT_FLOAT_EQ(f.v.charWidth, 10);
  EXPECT_FLOAT_EQ(f.v.lineHeight, 30);
  EXPECT_FLOAT_EQ(f.v.widths.mono, 10);
  EXPECT_FLOAT_EQ(f.v.widths.width("abc"), 30);
  EXPECT_FLOAT_EQ(f.v.widths.of(U'é'), 10);
  EXPECT_FLOAT_EQ(f.v.widths.of(0x01), 0);
  // Tab sizes are clamped into 1..16.
  for (auto [in, want] : {std::pair{0, 1}, {40, 16}, {4, 4}}) {
    fixture g("x", in);
    EXPECT_EQ(g.v.tabSize, want);
  }
}

TEST(View, TabAndInlayRows) {
  fixture f("a\tb");
  auto& l = f.v.line(0);
  EXPECT_EQ(l.disp, "a   b");
  EXPECT_EQ(l.toDisp(1, false), 1);
  EXPECT_EQ(l.toDisp(2, false), 4);
  EXPECT_EQ(l.fromDisp(2), 1);
  EXPECT_EQ(l.fromDisp(3), 2);
  EXPECT_EQ(l.fromDisp(4), 2);
  // A line without tabs or inlays maps by identity, clamped back to its text.
  fixture g("plain");
  auto& p = g.v.line(0);
  EXPECT_TRUE(p.segs.empty());
  EXPECT_EQ(p.toDisp(3, false), 3);
  EXPECT_EQ(p.fromDisp(99), 5);
  // A tab past column 256 is one space wide.
  fixture w(std::string(300, 'x') + "\ty");
  EXPECT_EQ(w.v.line(0).disp.size(), 302u);

  struct Case {
    int64_t at;
    uint8_t kind;
    int64_t col, before, after;  // toDisp(col, false), toDisp(col, true)
  } cases[] = {
      {3, 0, 3, 3, 6},  // at the end: before or after its text
      {3, 1, 3, 3, 3},  // ghost text: before it either way
      {1, 0, 1, 4, 4},  // in the middle: after its text either way
  };
  for (const auto& c : cases) {
    fixture h("abc");
    h.v.inlays = {{c.at, ":ab", c.kind}};
    h.v.dropLines();
    auto& ll = h.v.line(0);
    EXPECT_EQ(ll.toDisp(c.col, false), c.before) << c.at;
    EXPECT_EQ(ll.toDisp(c.col, true), c.after) << c.at;
    // Any offset inside the inlay's text maps to its text offset.
    for (int64_t d = ll.toDisp(c.at, true) - 2; d < ll.toDisp(c.at, true); ++d)
      if (c.kind == 0) {
        EXPECT_EQ(ll.fromDisp(d), c.at);
      }
  }
}

TEST(View, LongRowsArePiecesShapedOnDemand) {
  fixture f(std::string(5000, 'a'));
  auto& l = f.v.line(0);
  ASSERT_EQ(l.rows.size(), 1u);
  auto& r = l.rows[0];
  ASSERT_EQ(r.pieces.size(), 3u);
  EXPECT_EQ(r.pieces[0].to - r.pieces[0].from, 2048);
  EXPECT_EQ(r.pieces[1].to - r.pieces[1].from, 2048);
  EXPECT_EQ(r.pieces[2].to - r.pieces[2].from, 904);
  for (auto& p : r.pieces) EXPECT_EQ(p.l, nullptr);
  EXPECT_FLOAT_EQ(r.pieces[2].x, 40960);
  EXPECT_FLOAT_EQ(f.v.xOf(l, r, 4100), 41000);
  EXPECT_EQ(f.v.dispAt(l, r, 41004), 4100);
  // A cut never splits a character.
  fixture g(std::string(2047, 'a') + "é" + std::string(10, 'b'));
  auto& gp = g.v.line(0).rows[0].pieces;
  ASSERT_EQ(gp.size(), 2u);
  EXPECT_EQ(gp[0].to, 2049);
  EXPECT_FALSE(gp[0].ascii);
  EXPECT_TRUE(gp[1].ascii);
}

TEST(View, OneShapeCallPerTextAcrossFrames) {
  fixture f("hello\nhello\nworld");
  const auto before = f.m.layouts;
  f.v.line(0);
  f.v.line(1);
  EXPECT_EQ(f.m.layouts - before, 1u);  // the same text shares one layout
  for (int frame = 0; frame < 4; ++frame) {
    f.v.dropLines();
    f.v.line(0);
    f.v.line(2);
    f.v.age();
  }
  EXPECT_EQ(f.m.layouts - before, 2u);
}

TEST(View, WrappedRowsAndClicks) {
  fixture f("abcd efgh ijkl");
  f.v.setWrap(true, 60);
  auto& l = f.v.line(0);
  ASSERT_EQ(l.rows.size(), 3u);
  EXPECT_EQ(l.rows[0].to, 5);
  EXPECT_EQ(f.v.heights.rowsOfLine(0), 3);
  // Past the end of a wrapped row that is not the last: before its last character.
  EXPECT_EQ(f.v.dispAt(l, l.rows[0], 500), 4);
  EXPECT_EQ(f.v.dispAt(l, l.rows[2], 500), 14);
}

TEST(View, RectsAndColours) {
  std::vector<ui::Rect> rs = {{10.4f, 0, 5, 1}, {0, 0, 10, 1}, {21, 0, 2, 1}};
  mergeRects(rs);
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_FLOAT_EQ(rs[0].W, 15.4f);
  std::vector<ui::Rect> apart = {{0, 0, 10, 1}, {10.6f, 0, 5, 1}};
  mergeRects(apart);
  EXPECT_EQ(apart.size(), 2u);

  const ui::Color a{1, 0, 0, 255}, b{2, 0, 0, 255}, o{3, 0, 0, 255};
  runColors rc;
  rc.ends = {3, 20};
  rc.colors = {a, b};
  rc.overlay(5, 10, o);
  EXPECT_EQ(rc.ends, (std::vector<int64_t>{3, 5, 10, 20}));
  EXPECT_EQ(rc.colors, (std::vector<ui::Color>{a, b, o, b}));
  EXPECT_EQ(rc.at(7, a), o);
  EXPECT_EQ(rc.at(99, a), a);
  // Past the last run: a gap of no colour, then the overlay.
  runColors g;
  g.ends = {2};
  g.colors = {a};
  g.overlay(4, 6, o);
  EXPECT_EQ(g.ends, (std::vector<int64_t>{2, 4, 6}));
  EXPECT_EQ(g.at(3, b), b);

  fixture f("ab\tcd");
  auto& l = f.v.line(0);
  std::vector<ui::Rect> out;
  f.v.rangeRects(l, l.rows[0], 1, 4, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].X, 10);
  EXPECT_FLOAT_EQ(out[0].W, 30);
  EXPECT_FLOAT_EQ(out[0].H, 30);
  // Faces: inlay text stays regular.
  EXPECT_EQ(regularFaces({{4, 1}, {8, 2}}, 2, 6), (std::vector<faceRun>{{2, 1}, {6, 0}, {8, 2}}));
}

TEST(View, FollowsTheBufferLog) {
  fixture f("one\ntwo\nthree");
  f.v.setWrap(true, 1000);
  EXPECT_TRUE(f.v.measureWraps(0, std::chrono::milliseconds(4)));
  f.v.inlays = {{8, "!", 0}};
  f.v.buf->Edit({{0, 0, "zero\n"}});
  int calls = 0;
  EXPECT_TRUE(f.v.sync([&](const std::vector<change>&) { ++calls; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.v.heights.n, 4);
  EXPECT_EQ(f.v.inlays[0].at, 13);
  EXPECT_EQ(f.v.line(1).text, "one");
  // The untouched lines keep their measured counts.
  EXPECT_TRUE(f.v.heights.wraps.knownAt(2));
  EXPECT_TRUE(f.v.heights.wraps.knownAt(3));
  EXPECT_FALSE(f.v.heights.wraps.knownAt(0));
}

}  // namespace
}  // namespace vexa::editor

namespace vexa::editor {
namespace {

// A clock that moves a millisecond every time it is read.
class ticking : public base::Clock {
 public:
  base::MonoTime Now() const override { return t_ += std::chrono::milliseconds(1); }
  base::WallTime WallNow() const override { return {}; }

 private:
  mutable base::MonoTime t_{};
};

TEST(View, MeasuresNearTheViewFirstWithinTheBudget) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += (i % 2 ? std::string(25, 'w') : "s") + std::string("\n");
  fixture f(text);
  ticking clock;
  f.v.clock = &clock;
  f.v.setWrap(true, 100);
  // A zero budget still measures the lines near the view, then one batch of 256 from wrapAt.
  EXPECT_FALSE(f.v.measureWraps(2000, base::Duration::zero()));
  for (int64_t l = 1800; l < 2200; ++l) ASSERT_TRUE(f.v.heights.wraps.knownAt(l)) << l;
  EXPECT_FALSE(f.v.heights.wraps.knownAt(1500));
  EXPECT_FALSE(f.v.heights.wraps.knownAt(2500));
  // With room in the budget everything gets counted; odd lines take three rows.
  EXPECT_TRUE(f.v.measureWraps(0, std::chrono::seconds(60)));
  EXPECT_EQ(f.v.heights.wraps.before(4), 4);
  f.v.heights.dirty = true;
  EXPECT_DOUBLE_EQ(f.v.heights.top(4), (4 + 4) * 30);
}

}  // namespace
}  // namespace vexa::editor

namespace vexa::editor {
namespace {

TEST(View, FollowsALanguageSetWithoutAnEdit) {
  fixture f("int x = 1;");
  f.v.sync(nullptr);
  EXPECT_EQ(f.v.hl, nullptr);
  f.v.buf->SetLanguage(LanguageFor("a.cc"));
  f.v.sync(nullptr);
  ASSERT_NE(f.v.hl, nullptr);
  EXPECT_EQ(f.v.hlGen, 1u);
  f.v.sync(nullptr);
  EXPECT_EQ(f.v.hlGen, 1u) << "the same highlighter is kept";
}

TEST(View, AnotherTextEngineDropsWhatWasMeasured) {
  fixture f("abc\ndef");
  f.v.line(0);
  ASSERT_FALSE(f.v.lines.m.empty());
  ui::fixedAdvanceMeasurer other;
  f.v.setMeasurer(&other);
  EXPECT_EQ(f.v.measurer, &other);
  EXPECT_TRUE(f.v.lines.m.empty());
  EXPECT_FALSE(f.v.widths.filled);
  ui::Font font;
  font.Size = 20;
  f.v.setStyle(font, 1.5f, 1, 4);
  EXPECT_TRUE(f.v.widths.filled) << "measured again with the new engine";
  f.v.setMeasurer(&other);
  EXPECT_TRUE(f.v.widths.filled) << "the same engine keeps its measures";
}

}  // namespace
}  // namespace vexa::editor

namespace vexa::editor {
namespace {

// A line of 30,000 bytes with two-byte letters and spaces among the ASCII ones, and a short
// line after it.
std::string longText() {
  std::string s;
  for (int i = 0; s.size() < 29995; ++i) s += i % 7 == 0 ? "é " : "abcd ";
  s.resize(30000, 'z');
  return s + "\nend";
}

TEST(View, AnEditInsideALongLinePatchesItsLayout) {
  const std::string text = longText();
  // The first offset from n on that starts a character.
  auto at = [&](int64_t n) {
    while (static_cast<uint8_t>(text[static_cast<size_t>(n)]) >= 0x80) ++n;
    return n;
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;  // one step
    bool patched;             // the layout was changed in place, not made anew
  } cases[] = {
      {"typed in the middle", {{at(15000), at(15000), "xyz"}}, true},
      {"typed at the start", {{0, 0, "q"}}, true},
      {"typed at the end", {{30000, 30000, "qq"}}, true},
      {"deleted across a piece boundary", {{at(2040), at(2060), ""}}, true},
      {"two carets in one step", {{at(100), at(100), "a"}, {at(20000), at(20000) + 1, "€"}}, true},
      {"a paste longer than a piece", {{at(9000), at(9000), std::string(5000, 'p')}}, true},
      {"a cut longer than a piece", {{at(9000), at(14000), ""}}, true},
      {"a tab typed", {{at(15000), at(15000), "\t"}}, false},
      {"a line split", {{at(15000), at(15000), "\n"}}, false},
      {"cut to a short line", {{at(100), at(29990), ""}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture f(text);
    lineLayout& l = f.v.line(0);
    ASSERT_EQ(l.rows.size(), 1u);
    // A piece far from every edit, shaped before the edit: a patch keeps its layout.
    rowLayout& r0 = l.rows[0];
    f.v.xOf(l, r0, 26001);
    auto far = std::find_if(r0.pieces.begin(), r0.pieces.end(), [](const rowPiece& p) { return p.to > 26001; });
    ASSERT_NE(far, r0.pieces.end());
    ASSERT_NE(far->l, nullptr);
    const ui::laidTextRef shaped = far->l;

    f.v.buf->Edit(c.edits);
    f.v.sync(nullptr);
    const auto& pieces = f.v.line(0).rows[0].pieces;
    const bool kept = std::any_of(pieces.begin(), pieces.end(), [&](const rowPiece& p) { return p.l == shaped; });
    EXPECT_EQ(kept, c.patched) << "the far piece's shaped layout";
    const std::string now = f.v.buf->String();
    fixture g(now);
    for (int64_t n = 0; n < g.v.text.LineCount(); ++n) {
      lineLayout& a = f.v.line(n);
      lineLayout& b = g.v.line(n);
      ASSERT_EQ(a.text, b.text) << n;
      EXPECT_EQ(a.disp, b.disp) << n;
      EXPECT_EQ(a.start, b.start) << n;
      EXPECT_FLOAT_EQ(a.width, b.width) << n;
      ASSERT_EQ(a.rows.size(), 1u);
      rowLayout &ra = a.rows[0], &rb = b.rows[0];
      EXPECT_EQ(ra.to, rb.to);
      // The pieces cover the row in order, each within its size and starting on a character.
      int64_t at = 0;
      float x = 0;
      for (const rowPiece& p : ra.pieces) {
        EXPECT_EQ(p.from, at);
        EXPECT_LE(p.to - p.from, pieceBytes + 3);
        EXPECT_NE(static_cast<uint8_t>(a.disp[static_cast<size_t>(p.from)]) & 0xC0, 0x80) << p.from;
        EXPECT_FLOAT_EQ(p.x, x);
        at = p.to;
        x += p.width;
      }
      EXPECT_EQ(at, ra.to);
      // Positions and hits agree with a fresh layout.
      for (int64_t d = 0; d <= ra.to; d += 997) {
        while (d < ra.to && (static_cast<uint8_t>(a.disp[static_cast<size_t>(d)]) & 0xC0) == 0x80) ++d;
        EXPECT_FLOAT_EQ(f.v.xOf(a, ra, d), g.v.xOf(b, rb, d)) << d;
        EXPECT_EQ(f.v.dispAt(a, ra, f.v.xOf(a, ra, d) + 1), g.v.dispAt(b, rb, g.v.xOf(b, rb, d) + 1)) << d;
      }
    }
  }
}

}  // namespace
}  // namespace vexa::editor

namespace vexa::editor {
namespace {

// A line of 30,000 bytes of words of random lengths, some with two-byte letters: the rows
// of a wrapped line fall differently on every stretch of it, as in prose.
std::string randomWords() {
  std::mt19937 rng(3);
  std::string s;
  while (s.size() < 29980) {
    for (uint32_t n = 1 + rng() % 9; n > 0; --n) s += rng() % 13 == 0 ? "é" : std::string(1, static_cast<char>('a' + rng() % 8));
    s += ' ';
  }
  s.resize(30000, 'z');
  return s + "\nend";
}

TEST(View, AnEditInsideALongWrappedLineBreaksOnlyTheRowsAroundIt) {
  const std::string text = randomWords();
  const std::string indented = "  " + text;
  auto at = [&](int64_t n) {
    while (static_cast<uint8_t>(text[static_cast<size_t>(n)]) >= 0x80) ++n;
    return n;
  };
  struct Case {
    const char* name;
    const std::string* text;
    std::vector<Edit> edits;  // one step
    bool patched;             // the rows far after the edit kept their layouts
  } cases[] = {
      {"typed in the middle", &text, {{at(15000), at(15000), "xyz"}}, true},
      {"typed at the end", &text, {{30000, 30000, "qq"}}, true},
      {"typed in the first row", &text, {{at(10), at(10), "q"}}, true},
      {"a word deleted: the next one moves up", &text, {{at(15000), at(15010), ""}}, true},
      {"a word longer than a row pasted", &text, {{at(9000), at(9000), std::string(300, 'p')}}, true},
      {"a cut across many rows", &text, {{at(9000), at(14000), ""}}, true},
      {"two carets in one step", &text, {{at(100), at(100), "a"}, {at(20000), at(20000) + 1, "€"}}, true},
      {"typed into the leading spaces", &indented, {{1, 1, " "}}, false},
      {"typed after the leading spaces", &indented, {{at(5000), at(5000), "wxyz "}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture f(*c.text);
    f.v.setWrap(true, 400);
    lineLayout& l = f.v.line(0);
    ASSERT_GT(l.rows.size(), 100u);
    auto rowAt = [](lineLayout& x, int64_t d) {
      return std::find_if(x.rows.begin(), x.rows.end(), [&](const rowLayout& r) { return r.to > d; });
    };
    f.v.xOf(l, *rowAt(l, 26001), 26001);
    ASSERT_NE(rowAt(l, 26001)->pieces[0].l, nullptr);
    const ui::laidTextRef shaped = rowAt(l, 26001)->pieces[0].l;

    f.v.buf->Edit(c.edits);
    f.v.sync(nullptr);
    lineLayout& a = f.v.line(0);
    const bool kept = std::any_of(a.rows.begin(), a.rows.end(), [&](const rowLayout& r) {
      return !r.pieces.empty() && r.pieces[0].l == shaped;
    });
    EXPECT_EQ(kept, c.patched) << "the far row's shaped layout";
    ASSERT_TRUE(f.v.heights.wraps.knownAt(0));
    EXPECT_EQ(f.v.heights.wraps.extra[0] + 1, a.rows.size());
    fixture g(f.v.buf->String());
    g.v.setWrap(true, 400);
    lineLayout& b = g.v.line(0);
    ASSERT_EQ(a.text, b.text);
    EXPECT_FLOAT_EQ(a.width, b.width);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (size_t i = 0; i < a.rows.size(); ++i) {
      const rowLayout &ra = a.rows[i], &rb = b.rows[i];
      ASSERT_EQ(ra.from, rb.from) << i;
      EXPECT_EQ(ra.to, rb.to) << i;
      EXPECT_EQ(ra.seen, rb.seen) << i;
      EXPECT_FLOAT_EQ(ra.indent, rb.indent) << i;
      EXPECT_FLOAT_EQ(ra.width, rb.width) << i;
      ASSERT_EQ(ra.pieces.size(), rb.pieces.size()) << i;
      for (size_t k = 0; k < ra.pieces.size(); ++k) {
        EXPECT_EQ(ra.pieces[k].from, rb.pieces[k].from) << i;
        EXPECT_EQ(ra.pieces[k].to, rb.pieces[k].to) << i;
      }
    }
  }
}

}  // namespace
}  // namespace vexa::editor
