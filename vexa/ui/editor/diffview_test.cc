#include "vexa/ui/editor/diffview.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "vexa/ui/components.h"
#include "vexa/ui/editor/changebars.h"
#include "vexa/ui/node.h"
#include "vexa/ui/paint_test.h"

namespace vexa::editor {
namespace {

std::string numbered(int n, const std::function<std::string(int)>& at = {}) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += "\n";
    std::string l = at ? at(i) : "";
    s += l.empty() ? "line " + std::to_string(i) : l;
  }
  return s;
}

bool plain(const lineLook& l) {
  return l.bg.A == 0 && l.gutter.A == 0 && l.number.A == 0 && l.bar.A == 0 && !l.stripes && l.sign.empty();
}

// A diff view painted into an 800 × 600 window: 20-point text, 30-point rows.
struct shown {
  DiffState d;
  ui::testing::paintWindow win;
  shown(std::string_view a, std::string_view b)
      : win([this](ui::Context& c) { DiffView(c, d).Size(800, 600); }, 800, 600) {
    d.Old = NewBuffer(a);
    d.New = NewBuffer(b);
    d.Font.Size = 20;
    d.LineHeight = 1.5f;
  }
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      win.scene = {};
      win.frame();
    }
  }
  const std::vector<block>& blocks(int side) { return d.sides[static_cast<size_t>(side)].blocks; }
  std::vector<block> kind(int side, blockKind k) {
    std::vector<block> out;
    for (const block& b : blocks(side))
      if (b.kind == k) out.push_back(b);
    return out;
  }
};

// Nodes of the built tree, with their boxes in window coordinates.
struct found {
  ui::node* n;
  float x, y;
};
void walk(ui::node* n, const std::function<void(const found&)>& fn) {
  for (ui::node* k = n ? n->first : nullptr; k; k = k->next) {
    fn({k, k->x, k->y});
    walk(k, fn);
  }
}
std::vector<std::string> labels(ui::testing::window& w, std::string_view prefix = "") {
  std::vector<std::string> out;
  walk(w.rt.c.root, [&](const found& f) {
    if (!f.n->label.empty() && f.n->label.rfind(prefix, 0) == 0) out.push_back(f.n->label);
  });
  return out;
}
std::optional<found> labelled(ui::testing::window& w, std::string_view label) {
  std::optional<found> out;
  walk(w.rt.c.root, [&](const found& f) {
    if (!out && f.n->label == label) out = f;
  });
  return out;
}

TEST(DiffLayout, GapsHideAllButTheContext) {
  // Changes at lines 5, 13 and 22: runs of 5 (top), 7, 8 and 17 (bottom) unchanged lines.
  auto changed = [](int i) { return i == 5 || i == 13 || i == 22 ? "changed " + std::to_string(i) : std::string(); };
  shown v(numbered(40), numbered(40, changed));
  v.frame();
  const std::vector<diffGap> want = {
      {0, 0, 5, 0, 0, 2, true, false},
      {6, 6, 7, 0, 0, 0, false, false},  // 7 - 3 - 3 leaves one line, never hidden alone
      {14, 14, 8, 17, 17, 2, false, false},
      {23, 23, 17, 26, 26, 14, false, true},
  };
  EXPECT_EQ(v.d.gapList, want);
  for (int side : {0, 1}) {
    EXPECT_EQ(v.d.sides[static_cast<size_t>(side)].hidden, (std::vector<lineSpan>{{0, 1}, {17, 18}, {26, 39}}));
    const auto seps = v.kind(side, blockSeparator);
    ASSERT_EQ(seps.size(), 3U);
    EXPECT_EQ(seps[0], (block{2, false, 32, blockSeparator, 0, 2, int64_t{0}, 0, true}));
    EXPECT_EQ(seps[1], (block{19, false, 32, blockSeparator, 17, 19, int64_t{14}, 2, true}));
    // Reaching the end: below the line before the hidden ones, after every other block.
    EXPECT_EQ(seps[2], (block{25, true, 32, blockSeparator, 26, 40, int64_t{23}, 3, true}));
    EXPECT_EQ(v.blocks(side).back(), seps[2]);
  }

  struct row {
    std::string name;
    int context;
    int64_t hiddenFirstRun;
  };
  shown w(numbered(200), numbered(200, [](int i) { return i == 100 ? std::string("x") : std::string(); }));
  for (const row& r : std::vector<row>{{"default", 0, 97}, {"one", 1, 99}, {"none", -1, 100}}) {
    w.d.ContextLines = r.context;
    w.frame();
    ASSERT_EQ(w.d.gapList.size(), 2U) << r.name;
    EXPECT_EQ(w.d.gapList[0].hidden, r.hiddenFirstRun) << r.name;
    EXPECT_EQ(w.d.gapList[0].hideA, 0) << r.name;
    EXPECT_EQ(w.d.gapList[1].hideA + w.d.gapList[1].hidden, 200) << r.name;
  }
  w.d.ContextLines = 0;
  w.frame();
  EXPECT_EQ(w.d.sides[0].hidden, (std::vector<lineSpan>{{0, 96}, {104, 199}}));
  w.d.ExpandUnchanged = true;
  w.frame();
  EXPECT_TRUE(w.d.sides[1].hidden.empty());
}

TEST(DiffLayout, SplitSidesAlign) {
  {
    // One old line against three unrelated new ones: row 0 pairs, a filler of two rows sits
    // below the old line.
    shown v("a\nqqq\nz", "a\nxx1\nyy2\nww3\nz");
    v.frame();
    EXPECT_EQ(v.kind(0, blockSpacer), (std::vector<block>{{1, true, 60, blockSpacer, 1, 0, {}, 0, true}}));
    EXPECT_TRUE(v.kind(1, blockSpacer).empty());
    const uint64_t bv = v.d.blocksV;
    v.frame(2);
    EXPECT_EQ(v.d.blocksV, bv);  // equal inputs change nothing
  }
  {
    // An insertion into an empty old text: the old filler sits below its one empty line.
    shown v("", "a\nb");
    v.frame();
    EXPECT_EQ(v.kind(0, blockSpacer), (std::vector<block>{{0, true, 60, blockSpacer, 1, 0, {}, 0, true}}));
  }
  {
    // A pure insertion in the middle: the filler sits above the old line after it.
    shown v("a\nb\nc", "a\nnew\nb\nc");
    v.frame();
    EXPECT_EQ(v.kind(0, blockSpacer), (std::vector<block>{{1, false, 30, blockSpacer, 1, 0, {}, 0, true}}));
  }
  {
    // 40 points of annotation on new line 5 of an unchanged run: room on the new side, a spacer
    // of the same height below old line 5 on the other.
    shown v(numbered(12), numbered(12, [](int i) { return i == 9 ? std::string("x") : std::string(); }));
    v.d.Annotations = {{DiffNew, 5, 40, std::string("note")}};
    v.frame();
    EXPECT_EQ(v.kind(1, blockAnnotation), (std::vector<block>{{5, true, 40, blockAnnotation, 0, 0, int64_t{5}, 0, false}}));
    EXPECT_EQ(v.kind(0, blockSpacer), (std::vector<block>{{5, true, 40, blockSpacer, 0, 0, {}, 0, true}}));
    const uint64_t bv = v.d.blocksV;
    v.d.Annotations.push_back({DiffNew, 5, 10, int64_t{2}});
    v.frame();
    EXPECT_GT(v.d.blocksV, bv);
    EXPECT_EQ(v.kind(1, blockAnnotation).at(0).height, 50);  // two on one line add up
  }
}

TEST(DiffLayout, WrappedRowsGetSpacers) {
  // Twelve seven-character words wrap into three rows of an editor half of 800 points wide.
  std::string longLine;
  for (int i = 0; i < 12; ++i) longLine += "word" + std::to_string(10 + i) + " ";
  shown v("a\nshort\nz", "a\n" + longLine + "\nz");
  v.d.Wrap = true;
  v.frame(3);
  ASSERT_EQ(v.d.eds[1].view.heights.rowsOfLine(1), 3) << "wrap width " << v.d.eds[1].view.wrapWidth;
  EXPECT_EQ(v.d.eds[0].view.heights.rowsOfLine(1), 1);
  EXPECT_EQ(v.kind(0, blockSpacer), (std::vector<block>{{1, true, 2 * 30, blockSpacer, 0, 0, {}, 0, true}}));
}

// A clock that moves a millisecond each time it is read, so that budgets run out after a
// known amount of work.
class tickingClock final : public base::Clock {
 public:
  base::MonoTime Now() const override { return t_ += std::chrono::milliseconds(1); }
  base::WallTime WallNow() const override { return {}; }

 private:
  mutable base::MonoTime t_{};
};

TEST(DiffLayout, WrapMeasuresChangedLinesWithinTheBudget) {
  // 5,000 added lines of two rows each: the first frame cannot measure them all.
  std::string added;
  for (int i = 0; i < 5000; ++i) added += "line" + std::to_string(10000 + i) + " " + std::string(30, 'x') + "\n";
  shown v("", added);
  v.d.Wrap = true;
  tickingClock clock;
  v.d.eds[1].view.clock = &clock;
  v.frame();
  ASSERT_TRUE(v.d.wrapPending);
  view& nv = v.d.eds[1].view;
  EXPECT_TRUE(nv.heights.wraps.knownAt(0));  // near the view first
  EXPECT_FALSE(nv.heights.wraps.knownAt(4999));
  auto filler = [&] { return v.kind(0, blockSpacer).at(0).height; };
  const float early = filler();
  EXPECT_LT(early, 2 * 30 * 5000.0f);
  int frames = 1;
  while (v.d.wrapPending && frames < 500) {
    v.frame();
    ++frames;
  }
  EXPECT_FALSE(v.d.wrapPending);
  EXPECT_GT(frames, 2);
  EXPECT_FLOAT_EQ(filler(), 2 * 30 * 5000.0f + 30);  // every row, and the text's last empty line
}

TEST(DiffLayout, UnifiedShowsDeletedLinesInline) {
  shown v("0\n1\n2\n3\n4\n5\n6\n7", "0\n1\n2\n6\n7");
  v.d.Layout = DiffUnified;
  v.frame();
  EXPECT_EQ(v.kind(1, blockDeleted), (std::vector<block>{{3, false, 90, blockDeleted, 3, 6, {}, 0, true}}));
  shown end("0\n1\n2\n3", "0\n1");
  end.d.Layout = DiffUnified;
  end.frame();
  EXPECT_EQ(end.kind(1, blockDeleted), (std::vector<block>{{1, true, 60, blockDeleted, 2, 4, {}, 0, true}}));
  // The old editor is not shown and its side is not set.
  EXPECT_TRUE(end.blocks(0).empty());
  EXPECT_EQ(end.d.ActiveSide(), DiffNew);
  end.d.oldActive = true;
  EXPECT_EQ(end.d.ActiveSide(), DiffNew);
  end.d.Layout = DiffSplit;
  EXPECT_EQ(end.d.ActiveSide(), DiffOld);
}

TEST(DiffLayout, AnnotationsKeyHashesSideLineAndHeight) {
  const std::vector<DiffAnnotation> a = {{DiffNew, 5, 40, std::string("k")}};
  std::vector<DiffAnnotation> b = a;
  b[0].Key = int64_t{7};
  EXPECT_EQ(annotationsKey(a), annotationsKey(b));  // the key is not hashed
  b[0].Height = 41;
  EXPECT_NE(annotationsKey(a), annotationsKey(b));
  EXPECT_EQ(annotationsKey({}), 0xa8c7f832281a39c5);  // FNV-1a of eight zero bytes
}

TEST(DiffSide, LooksNumbersAndWords) {
  shown v("a\nfoo.b.c\nz\nq", "a\nnew\nfoo.d.e\nz\nq");
  v.frame();
  ASSERT_EQ(v.d.model.hunks, (std::vector<Hunk>{{1, 2, 1, 3}}));
  const Theme th = v.d.eds[1].theme;
  const diffColors c = th.diff(false);
  sideDecor& o = v.d.sides[0];
  sideDecor& n = v.d.sides[1];
  lineLook added = n.lineStyle(1);
  EXPECT_EQ(added.bg, c.addedLine);
  EXPECT_EQ(added.bar, c.added);
  EXPECT_EQ(added.sign, "+");
  lineLook deleted = o.lineStyle(1);
  EXPECT_EQ(deleted.bg, c.deletedLine);
  EXPECT_TRUE(deleted.stripes);
  EXPECT_TRUE(plain(o.lineStyle(0)));
  EXPECT_EQ(n.words(2), (std::vector<Range>{{4, 7}}));  // paired by similarity, joined across "."
  v.d.Inline = DiffInlineWord;
  EXPECT_EQ(n.words(2), (std::vector<Range>{{4, 5}, {6, 7}}));
  v.d.NoBackground = true;
  added = n.lineStyle(1);
  EXPECT_EQ(added.bg.A, 0);
  EXPECT_EQ(added.bar, c.added);
  EXPECT_EQ(added.number, c.added);
  v.d.Indicators = DiffClassic;
  added = n.lineStyle(1);
  EXPECT_EQ(added.bar.A, 0);
  EXPECT_EQ(added.sign, "+");
  // A selected range outside every hunk still gets the selection's tint.
  v.d.SetSelectedLines({DiffNew, 3, 4}, true);
  EXPECT_EQ(n.lineStyle(3).bg, mixLab(th.Background, th.Modified, 0.18f));
  EXPECT_EQ(n.lineStyle(3).number, th.Modified);
  EXPECT_EQ(o.lineStyle(3).bg.A, 0);
  // A pure insertion has no lines on the old side.
  shown ins("a\nb", "a\nx\nb");
  ins.frame();
  EXPECT_EQ(ins.d.sides[0].hunkOf(1), -1);
  EXPECT_TRUE(plain(ins.d.sides[0].lineStyle(1)));
  // Parts of a patch starting at buffer lines 0 and 10 for file lines 41 and 200.
  DiffState p;
  p.partial = std::make_shared<diffPartial>();
  p.partial->newStarts = {0, 10};
  p.partial->newFile = {41, 200};
  sideDecor s;
  s.d = &p;
  EXPECT_EQ(s.number(12), 203);
  EXPECT_EQ(s.number(3), 45);
  p.partial->newFile = {41, std::numeric_limits<int64_t>::max() - 1};
  EXPECT_EQ(s.number(12), std::numeric_limits<int64_t>::max());
}

TEST(DiffState, ZeroStateAndHunks) {
  DiffState d;
  ui::testing::paintWindow win([&](ui::Context& c) { DiffView(c, d).Size(400, 300); });
  win.frame();
  ASSERT_TRUE(d.Old && d.New);
  EXPECT_TRUE(d.Hunks().empty());
  EXPECT_EQ(d.Stats(), (std::pair<int64_t, int64_t>{0, 0}));
  d.New->Edit({{0, 0, "a\nb"}});
  EXPECT_EQ(d.Hunks(), (std::vector<DiffHunk>{{0, 0, 0, 2}}));
  EXPECT_EQ(d.Stats(), (std::pair<int64_t, int64_t>{2, 0}));
}

TEST(DiffState, LineSelection) {
  DiffState d;
  std::vector<DiffLineRange> told;
  d.OnLineSelection = [&](const DiffLineRange& r) { told.push_back(r); };
  d.SetSelectedLines({DiffNew, 9, 4}, true);
  EXPECT_EQ(d.SelectedLines(), (std::pair{DiffLineRange{DiffNew, 4, 9}, true}));
  EXPECT_TRUE(told.empty());
  d.selectLine(DiffNew, 4, false);
  EXPECT_EQ(d.SelectedLines(), (std::pair{DiffLineRange{DiffNew, 4, 4}, true}));
  d.selectLine(DiffNew, 4, false);
  EXPECT_FALSE(d.SelectedLines().second);
  d.selectLine(DiffNew, 4, false);
  d.selectLine(DiffNew, 2, true);
  EXPECT_EQ(d.SelectedLines().first, (DiffLineRange{DiffNew, 2, 4}));
  d.selectLine(DiffNew, 7, true);
  EXPECT_EQ(d.SelectedLines().first, (DiffLineRange{DiffNew, 2, 7}));
  d.SetSelectedLines({DiffNew, 4, 4}, true);
  d.selectLine(DiffNew, 7, true);
  EXPECT_EQ(d.SelectedLines().first, (DiffLineRange{DiffNew, 4, 7}));
  d.selectLine(DiffOld, 7, true);  // another side starts afresh
  EXPECT_EQ(d.SelectedLines().first, (DiffLineRange{DiffOld, 7, 7}));
  EXPECT_EQ(told.size(), 6U);  // not for the clearing click
}

TEST(DiffState, ExpandingAndRevealedSpans) {
  // Hunks at lines 10 and 270 leave a middle run of 259 lines: 253 hidden with context 3.
  auto changed = [](int i) { return i == 10 || i == 270 ? std::string("changed") : std::string(); };
  shown v(numbered(300), numbered(300, changed));
  v.frame();
  ASSERT_EQ(v.d.gapList[1].hidden, 253);
  const int64_t a = v.d.gapList[1].a, from = v.d.gapList[1].hideA, to = from + 252;
  v.d.expand(a, -1, false);
  EXPECT_EQ(v.d.revealed, (std::vector<lineSpan>{{to - 99, to}}));
  v.frame();
  EXPECT_EQ(v.d.gapList[1].hidden, 153);
  v.d.expand(a, 1, false);
  EXPECT_EQ(v.d.revealed, (std::vector<lineSpan>{{from, from + 99}, {to - 99, to}}));
  v.frame();
  EXPECT_EQ(v.d.gapList[1].hidden, 53);
  v.d.expand(a, 1, true);
  EXPECT_EQ(v.d.revealed, (std::vector<lineSpan>{{from, to}}));  // merged into one
  v.frame();
  EXPECT_EQ(v.d.gapList[1].hidden, 0);
  v.d.expand(a, 1, true);  // nothing hidden any more: nothing happens
  EXPECT_EQ(v.d.revealed.size(), 1U);

  // Edits of the old text carry the spans: two lines above move them down, an edit inside
  // grows them.
  v.d.Old->Edit({{0, 0, "x\ny\n"}});
  v.d.ensure();
  EXPECT_EQ(v.d.revealed, (std::vector<lineSpan>{{from + 2, to + 2}}));
  const int64_t mid = v.d.Old->Snapshot().LineStart(from + 50);
  v.d.Old->Edit({{mid, mid, "more\n"}});
  v.d.ensure();
  EXPECT_EQ(v.d.revealed, (std::vector<lineSpan>{{from + 2, to + 3}}));
  v.d.CollapseAll();
  EXPECT_TRUE(v.d.revealed.empty());
  // Another old buffer forgets them.
  v.d.revealed = {{1, 2}};
  v.d.Old = NewBuffer("other");
  v.d.ensure();
  EXPECT_TRUE(v.d.revealed.empty());
}

TEST(DiffState, HunkNavigation) {
  // Hunks: 0 at new line 1, 1 at 4, 2 at 7, 3 a deletion at the very end.
  shown v("0\na\n2\n3\nb\n5\n6\nc\n8\n9\nx\ny", "0\nA\n2\n3\nB\n5\n6\nC\n8\n9");
  v.frame();
  ASSERT_EQ(v.d.model.hunks.size(), 4U);
  editor& nw = v.d.editorOf(DiffNew);
  auto caretAt = [&](int64_t line) {
    const int64_t off = nw.view.text.LineStart(line);
    nw.setSels({{off, off, -1, nw.nextID++}}, revealNone);
  };
  caretAt(8);
  EXPECT_EQ(v.d.CurrentHunk(), (std::pair{2, false}));
  caretAt(7);
  EXPECT_EQ(v.d.CurrentHunk(), (std::pair{2, true}));
  caretAt(0);
  EXPECT_EQ(v.d.CurrentHunk(), (std::pair{-1, false}));
  v.d.GoToHunk(3);  // the deletion past the end puts the caret on the last line
  EXPECT_EQ(v.d.CursorPos(), (Pos{9, 0}));
  EXPECT_EQ(nw.reveal, revealCenter);
  v.d.GoToHunk(1);
  EXPECT_EQ(v.d.Cursor(), nw.view.text.LineStart(4));
  v.d.GoToHunk(9);
  EXPECT_EQ(v.d.Cursor(), nw.view.text.LineStart(4));
  // The old side reads old line numbers.
  v.d.oldActive = true;
  v.d.GoToHunk(3);
  EXPECT_EQ(v.d.CursorPos(), (Pos{10, 0}));
}

TEST(DiffState, RevertAcceptAndEditable) {
  shown v("a\nb\nc", "a\nB\nc");
  v.frame();
  EXPECT_TRUE(v.d.eds[1].o.readOnly);
  EXPECT_TRUE(v.d.eds[0].o.readOnly);
  v.d.Editable = true;
  v.frame();
  EXPECT_FALSE(v.d.eds[1].o.readOnly);
  EXPECT_TRUE(v.d.eds[0].o.readOnly);
  v.d.Accept(0);
  EXPECT_EQ(v.d.Old->String(), "a\nB\nc");
  EXPECT_TRUE(v.d.Hunks().empty());
  v.d.Old->Undo();
  v.d.Revert(0);
  EXPECT_EQ(v.d.New->String(), "a\nb\nc");
  v.d.Revert(5);  // out of range: nothing
  EXPECT_EQ(v.d.New->String(), "a\nb\nc");
}

TEST(DiffState, FitContentTakesTheTallerSide) {
  DiffState d;
  d.Old = NewBuffer("a\nb");
  d.New = NewBuffer("a\nb\nc\nd\ne");
  d.Font.Size = 20;
  d.LineHeight = 1.5f;
  d.FitContent = true;
  ui::testing::paintWindow win([&](ui::Context& c) { DiffView(c, d).Width(600); }, 600, 900);
  win.frame();
  win.frame();
  const double h = std::max(d.eds[0].view.heights.top(d.eds[0].view.heights.n),
                            d.eds[1].view.heights.top(d.eds[1].view.heights.n));
  EXPECT_DOUBLE_EQ(h, 150);  // five rows, the old side padded to the same height
  EXPECT_EQ(d.eds[1].o.sharedScroll, nullptr);
}

TEST(DiffParts, SeparatorButtonsByPlace) {
  // Runs: 10 hidden at the top (before), a middle run, 20 hidden at the bottom (after).
  auto build = [](int middle) {
    return std::pair{numbered(13 + middle + 6 + 24), numbered(13 + middle + 6 + 24, [middle](int i) {
                       return i == 13 || i == 13 + middle + 6 + 1 ? std::string("changed") : std::string();
                     })};
  };
  const std::vector<std::string> top = {"Expand up", "Expand 10 unmodified lines"},
                                 bottom = {"Expand down", "Expand 19 unmodified lines"};
  struct row {
    int middle;
    std::vector<std::string> want;
  };
  for (const row& r : std::vector<row>{
           {250, {"Expand down", "Expand up", "Expand 250 unmodified lines"}},
           {80, {"Expand all", "Expand 80 unmodified lines"}},
           {100, {"Expand all", "Expand 100 unmodified lines"}},  // one step reveals all
       }) {
    auto [a, b] = build(r.middle);
    shown v(a, b);
    v.frame(3);
    ASSERT_EQ(v.d.gapList.size(), 3U);
    ASSERT_EQ(v.d.gapList[1].hidden, r.middle) << r.middle;
    std::vector<std::string> want = top;
    want.insert(want.end(), r.want.begin(), r.want.end());
    want.insert(want.end(), bottom.begin(), bottom.end());
    EXPECT_EQ(labels(v.win, "Expand"), want) << r.middle;
  }
  auto [a, b] = build(250);
  shown v(a, b);
  v.frame(3);
  auto up = labelled(v.win, "Expand up");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->n->w, 20);
  EXPECT_EQ(up->n->h, 20);
  // Shift-clicking the top run's up button reveals the whole run.
  v.win.press(up->x + 10, up->y + 10, 0, 1, ui::ModShift);
  v.win.release(up->x + 10, up->y + 10, 0, 1, ui::ModShift);
  v.frame(3);
  EXPECT_EQ(v.d.gapList[0].hidden, 0);
  EXPECT_EQ(labels(v.win, "Expand").front(), "Expand down");
  // A plain click on the middle run's down button reveals one step.
  auto down = labelled(v.win, "Expand down");
  ASSERT_TRUE(down);
  v.win.click(down->x + 10, down->y + 10);
  v.frame(3);
  EXPECT_EQ(v.d.gapList[1].hidden, 150);
}

// A wheel turn over a separator is the editor's own: it scrolls the diff, sideways too while
// lines do not wrap, and closes the hover; in fit-content mode the vertical turn is left to
// the scroll that holds the diff.
TEST(DiffParts, WheelOverASeparatorIsTheEditorsWheel) {
  // Five changes apart: more rows than the view holds.
  auto changed = [](int i) {
    return i % 20 != 2 ? std::string() : i == 42 ? "changed " + std::string(300, 'w') : std::string("changed");
  };
  auto separator = [](ui::testing::window& w) {
    for (const std::string& l : labels(w)) {
      if (l.ends_with("unmodified lines")) return labelled(w, l);
    }
    return std::optional<found>();
  };
  shown v(numbered(100), numbered(100, changed));
  v.frame(3);
  editor& nw = v.d.eds[1];
  auto sep = separator(v.win);
  ASSERT_TRUE(sep);
  nw.hover.shown = true;
  v.win.wheel(sep->x + 100, sep->y + 5, 0, 3);
  v.frame(2);
  EXPECT_GT(nw.scrollY, 0);
  EXPECT_EQ(v.d.eds[0].scrollY, nw.scrollY) << "the sides scroll together";
  EXPECT_FALSE(nw.hover.shown);
  sep = separator(v.win);
  ASSERT_TRUE(sep);
  v.win.wheel(sep->x + 100, sep->y + 5, 3, 0);
  v.frame(2);
  EXPECT_GT(nw.scrollX, 0) << "lines that do not wrap scroll sideways";
  const float x = nw.scrollX;
  v.d.Wrap = true;
  v.frame(3);
  sep = separator(v.win);
  ASSERT_TRUE(sep);
  v.win.wheel(sep->x + 100, sep->y + 5, 3, 0);
  v.frame(2);
  EXPECT_LE(nw.scrollX, x) << "wrapped lines do not scroll sideways";

  DiffState d;
  d.Old = NewBuffer(numbered(100));
  d.New = NewBuffer(numbered(100, changed));
  d.Font.Size = 20;
  d.LineHeight = 1.5f;
  d.FitContent = true;
  ui::ScrollState outer;
  ui::testing::paintWindow win(
      [&](ui::Context& c) {
        ui::Scroll(c).TrackScroll(&outer).Size(800, 300).Children([&] { DiffView(c, d).Width(800); });
      },
      800, 300);
  for (int i = 0; i < 3; ++i) win.frame();
  sep = separator(win);
  ASSERT_TRUE(sep);
  ASSERT_LT(sep->y, 280) << "the separator shows";
  win.wheel(sep->x + 100, sep->y + 5, 0, 30, true);
  win.frame();
  win.frame();
  EXPECT_GT(outer.Y, 0) << "the enclosing scroll moved";
  EXPECT_EQ(d.eds[1].scrollY, 0);
}

TEST(DiffParts, CustomSeparatorAndGutterButton) {
  shown v(numbered(40), numbered(40, [](int i) { return i == 20 ? std::string("x") : std::string(); }));
  int built = 0;
  v.d.RenderSeparator = [&](ui::Context&, ui::Element&, DiffSeparator& s) {
    ++built;
    EXPECT_EQ(s.Font().Size, 20);
    EXPECT_EQ(&s.Theme(), s.theme);
  };
  v.frame(3);
  EXPECT_GT(built, 0);
  EXPECT_TRUE(labels(v.win, "Expand").empty());
  // The gutter button's label counts from 1 and prints no digit grouping.
  ui::testing::paintWindow w([](ui::Context& c) {
    ui::Element btn = ui::Box(c);
    DefaultGutterButton(c, btn, {DiffNew, 41, 41});
    ui::Element big = ui::Box(c);
    DefaultGutterButton(c, big, {DiffNew, 1234, 1234});
  });
  w.frame();
  EXPECT_EQ(labels(w), (std::vector<std::string>{"Line 42", "Line 1235"}));
}

// The gutter button stands by the line under the pointer only while the pointer is near the
// gutter; a click on it hands the line to the caller.
TEST(DiffParts, GutterButtonNearTheGutterOnly) {
  shown v(numbered(10), numbered(10, [](int i) { return i == 4 ? std::string("x") : std::string(); }));
  v.d.Layout = DiffUnified;
  std::vector<DiffLineRange> clicked;
  v.d.OnGutterButton = [&](const DiffLineRange& r) { clicked.push_back(r); };
  v.frame(2);
  const float gutter = v.d.eds[1].gutterW;
  ASSERT_GT(gutter, 0);
  struct row {
    float x;
    bool shown;
  };
  for (const row& r : std::vector<row>{{gutter + 10, true}, {gutter + 39, true}, {gutter + 41, false}, {gutter + 300, false}}) {
    v.win.move(r.x, 2 * 30 + 15);
    v.frame(2);
    EXPECT_EQ(labels(v.win, "Line ") == std::vector<std::string>{"Line 3"}, r.shown) << r.x - gutter;
  }
  v.win.move(gutter - 4, 2 * 30 + 15);
  v.frame(2);
  auto btn = labelled(v.win, "Line 3");
  ASSERT_TRUE(btn);
  v.win.click(btn->x + 4, btn->y + 4);
  v.frame();
  EXPECT_EQ(clicked, (std::vector<DiffLineRange>{{DiffNew, 2, 2}}));
}

TEST(ChangeBars, StatusJumpsAndRevert) {
  State st;
  st.Buffer = NewBuffer("a\nnew\nb\nC\nD\ne\ng");
  st.DiffBase = NewBuffer("a\nb\nc\nd\ne\nf\ng");
  ui::testing::window win([&](ui::Context& c) { View(c, st); });
  win.frame();
  ASSERT_TRUE(st.ed.gitDiff);
  std::vector<uint8_t> statuses;
  for (int64_t l = 0; l < 7; ++l) statuses.push_back(st.ed.gitDiff->statusOf(l));
  // Added, modified twice, and the line where "f" was deleted.
  EXPECT_EQ(statuses, (std::vector<uint8_t>{0, 1, 0, 2, 2, 0, 3}));
  st.GoTo({6, 0});
  EXPECT_TRUE(gotoHunk(st.ed, 1));  // after the last: wraps to the first
  EXPECT_EQ(st.CursorPos(), (Pos{1, 0}));
  EXPECT_EQ(st.ed.reveal, revealCenter);
  EXPECT_TRUE(gotoHunk(st.ed, -1));  // before the first: the last
  EXPECT_EQ(st.CursorPos(), (Pos{6, 0}));
  EXPECT_TRUE(gotoHunk(st.ed, -1));
  EXPECT_EQ(st.CursorPos(), (Pos{3, 0}));
  // Two carets in one hunk revert it once, in one undo step.
  const Snapshot s0 = st.Buffer->Snapshot();
  st.SetSelections({{s0.LineStart(3), s0.LineStart(3)}, {s0.LineStart(4) + 1, s0.LineStart(4) + 1}});
  EXPECT_TRUE(revertHunks(st.ed));
  EXPECT_EQ(st.Buffer->String(), "a\nnew\nb\nc\nd\ne\ng");
  win.frame();
  EXPECT_EQ(st.ed.gitDiff->statusOf(3), 0);
  EXPECT_TRUE(st.Buffer->Undo());
  EXPECT_EQ(st.Buffer->String(), "a\nnew\nb\nC\nD\ne\ng");
  st.ReadOnly = true;
  win.frame();
  EXPECT_FALSE(revertHunks(st.ed));
  // Without a base: no comparison, no jumps.
  st.DiffBase = nullptr;
  win.frame();
  EXPECT_FALSE(st.ed.gitDiff);
  EXPECT_FALSE(gotoHunk(st.ed, 1));
}

TEST(ChangeBars, UndoingARevertPutsTheCaretsBackAndJumpsMakeNewSelections) {
  State st;
  st.Buffer = NewBuffer("a\nB\nc\nD\ne");
  st.DiffBase = NewBuffer("a\nb\nc\nd\ne");
  ui::testing::window win([&](ui::Context& c) { View(c, st); });
  win.frame();
  // Each jump places a selection with an id never given before, so it counts as the newest.
  for (int dir : {1, 1, -1}) {
    st.SetSelections({{4, 4}});
    const int64_t before = st.ed.primary().id;
    ASSERT_TRUE(st.Run(dir > 0 ? NextHunk : PreviousHunk));
    EXPECT_GT(st.ed.primary().id, before);
  }
  const std::vector<Selection> carets = {{3, 3}, {6, 7}};
  st.SetSelections(carets);
  ASSERT_TRUE(st.Run(RevertHunk));
  EXPECT_EQ(st.Buffer->String(), "a\nb\nc\nd\ne");
  win.frame();
  ASSERT_TRUE(st.Run(Undo));
  EXPECT_EQ(st.Buffer->String(), "a\nB\nc\nD\ne");
  EXPECT_EQ(st.Selections(), carets);
  // Read-only editors keep their text.
  st.ReadOnly = true;
  win.frame();
  EXPECT_FALSE(st.Run(RevertHunk));
  EXPECT_EQ(st.Buffer->String(), "a\nB\nc\nD\ne");
}

TEST(ChangeBars, DiffSidesUseTheViewsModel) {
  shown v("a\nb\nc", "a\nB\nc");
  v.d.Editable = true;
  v.frame();
  EXPECT_FALSE(v.d.eds[1].gitDiff);
  EXPECT_FALSE(revertHunks(v.d.eds[0]));  // never on the old side
  EXPECT_TRUE(gotoHunk(v.d.eds[0], 1));
  EXPECT_EQ(v.d.eds[0].view.text.LineOf(v.d.eds[0].primary().head), 1);
  const int64_t off = v.d.eds[1].view.text.LineStart(1);
  v.d.eds[1].setSels({{off, off, -1, v.d.eds[1].nextID++}}, revealNone);
  EXPECT_TRUE(revertHunks(v.d.eds[1]));
  EXPECT_EQ(v.d.New->String(), "a\nb\nc");
  // A jump of the view's own places a selection newer than every earlier one.
  v.d.New->Edit({{0, 0, "x"}});
  v.frame();
  ASSERT_TRUE(v.d.Run(SelectAll));
  const int64_t before = v.d.eds[1].primary().id;
  v.d.GoToHunk(0);
  EXPECT_GT(v.d.eds[1].primary().id, before);
}

TEST(PatchView, SetPatchOfTwoHunks) {
  auto [files, err] = ParsePatch(
      "--- a/x.go\n+++ b/x.go\n"
      "@@ -10,4 +10,3 @@ func f() {\n ctx\n-old1\n+new1\n ctx2\n-old2\n"
      "@@ -40,2 +40,3 @@\n k\n+added\n k2\n");
  ASSERT_FALSE(err) << err->Message();
  ASSERT_EQ(files.size(), 1U);
  shown v("", "");
  v.d.SetPatch(files[0]);
  EXPECT_EQ(v.d.Old->String(), "ctx\nold1\nctx2\nold2\nk\nk2");
  EXPECT_EQ(v.d.New->String(), "ctx\nnew1\nctx2\nk\nadded\nk2");
  ASSERT_NE(v.d.Old->Language(), nullptr);
  EXPECT_EQ(v.d.Old->Language(), v.d.New->Language());
  EXPECT_FALSE(v.d.Editable);
  EXPECT_EQ(v.d.Hunks(), (std::vector<DiffHunk>{{1, 2, 1, 2}, {3, 4, 3, 3}, {5, 5, 4, 5}}));
  v.frame();
  EXPECT_EQ(v.d.Hunks().size(), 3U);  // kept, not re-diffed
  EXPECT_TRUE(v.d.gapList.empty());   // nothing collapses in a patch
  const auto headers = v.kind(1, blockHeader);
  ASSERT_EQ(headers.size(), 2U);
  EXPECT_EQ(headers[0], (block{0, false, 32, blockHeader, 0, 0, std::string("@@ -10,4 +10,3 @@ func f() {"), 0, true}));
  EXPECT_EQ(headers[1].line, 3);
  EXPECT_EQ(headers[1].id, blockID(std::string("@@ -40,2 +40,3 @@")));
  EXPECT_EQ(v.d.sides[1].number(4), 41);
  EXPECT_EQ(v.d.sides[0].number(0), 10);
  // Other buffers drop the patch's parts.
  v.d.New = NewBuffer("x");
  v.d.ensure();
  EXPECT_FALSE(v.d.partial);
}

// The two sides as read from parsed patches (carriage returns, context lines whose space was
// lost, no final line break) and from hunks made by hand whose lines lie outside any copy of
// the patch, long enough that the sides must grow.
TEST(PatchView, SetPatchSidesOfEveryKind) {
  const std::string longLine(5000, 'q');
  const std::vector<std::string> store = {" " + longLine, "-" + longLine + "1", "+" + longLine + "2", " end"};
  auto handMade = [&] {
    FilePatch p;
    PatchHunk h;
    h.OldStart = h.NewStart = 1;
    h.OldLines = h.NewLines = 3;
    for (const std::string& l : store) h.Lines.push_back(l);
    // A copy shared by both hunks that holds none of their lines.
    h.Text = std::make_shared<const std::string>("x");
    p.Hunks = {h, h};
    return p;
  };
  struct tc {
    std::string name, patch, old, nw;
    bool byHand = false;
  } const cases[] = {
      {"crlf", "--- a/x\r\n+++ b/x\r\n@@ -1,2 +1,2 @@\r\n a\r\n-b\r\n+c\r\n", "a\nb", "a\nc"},
      {"lost spaces", "--- a/x\n+++ b/x\n@@ -1,3 +1,3 @@\n a\n\n-b\n+c\n", "a\n\nb", "a\n\nc"},
      {"no final break", "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n", "a", "b"},
      {"empty lines", "--- a/x\n+++ b/x\n@@ -1,2 +1,1 @@\n-\n \n", "\n", ""},
      {"by hand", "", longLine + "\n" + longLine + "1\nend\n" + longLine + "\n" + longLine + "1\nend",
       longLine + "\n" + longLine + "2\nend\n" + longLine + "\n" + longLine + "2\nend", true},
  };
  for (const tc& c : cases) {
    FilePatch p;
    if (c.byHand) {
      p = handMade();
    } else {
      auto [files, err] = ParsePatch(c.patch);
      ASSERT_FALSE(err) << c.name << ": " << err->Message();
      ASSERT_EQ(files.size(), 1U) << c.name;
      p = files[0];
    }
    shown v("", "");
    v.d.SetPatch(p);
    EXPECT_EQ(v.d.Old->String(), c.old) << c.name;
    EXPECT_EQ(v.d.New->String(), c.nw) << c.name;
  }
}

// Hunks longer than their first guess at a size keep every line, in order.
TEST(PatchView, ParsePatchKeepsLongHunksWhole) {
  std::string patch = "--- a/x\n+++ b/x\n@@ -1,300 +1,300 @@\n";
  std::vector<std::string> want;
  for (int i = 0; i < 300; ++i) {
    want.push_back(i % 3 == 0 ? " c" + std::to_string(i) : i % 3 == 1 ? "-o" + std::to_string(i) : "+n" + std::to_string(i));
    patch += want.back() + "\n";
  }
  patch += "@@ -400,100 +400,100 @@\n";
  for (int i = 0; i < 100; ++i) patch += " k\n";
  // 100 old and 100 new from the 300: pad to the counts.
  for (int i = 0; i < 200; ++i) patch.insert(patch.find("@@ -400"), i % 2 == 0 ? "-p\n" : "+p\n");
  auto [files, err] = ParsePatch(patch);
  ASSERT_FALSE(err) << err->Message();
  ASSERT_EQ(files.size(), 1U);
  ASSERT_EQ(files[0].Hunks.size(), 2U);
  const auto& lines = files[0].Hunks[0].Lines;
  ASSERT_EQ(lines.size(), 500U);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << i;
  EXPECT_EQ(files[0].Hunks[1].Lines, std::vector<std::string_view>(100, " k"));
}

}  // namespace
}  // namespace vexa::editor

namespace vexa::editor {
namespace {

TEST(DiffParts, HunkActionsRevertAndKeep) {
  shown v("a\nb\nc\nd", "a\nB\nc\nD");
  v.d.HunkActions = true;
  v.d.Editable = true;
  v.frame(2);
  EXPECT_TRUE(labels(v.win, "Revert").empty());  // no active hunk yet
  // Focus the new editor with its caret in the second hunk.
  v.win.click(600, 200);
  editor& nw = v.d.eds[1];
  v.frame(2);
  ASSERT_TRUE(nw.focused);
  v.win.move(-50, -50);
  const int64_t off = nw.view.text.LineStart(3);
  nw.setSels({{off, off, -1, nw.nextID++}}, revealNone);
  v.frame(3);
  EXPECT_EQ(v.d.activeHunk(), 1);
  EXPECT_EQ(labels(v.win, "Revert"), (std::vector<std::string>{"Revert change"}));
  auto revert = labelled(v.win, "Revert change");
  ASSERT_TRUE(revert);
  v.win.click(revert->x + 4, revert->y + 4);
  v.frame(2);
  EXPECT_EQ(v.d.New->String(), "a\nB\nc\nd");
  EXPECT_TRUE(v.d.New->Undo());  // one undo brings the change back
  EXPECT_EQ(v.d.New->String(), "a\nB\nc\nD");
  // The pointer leaves the view, so the caret, not the hovered line, names the active hunk.
  v.win.move(-50, -50);
  nw.setSels({{2, 2, -1, nw.nextID++}}, revealNone);
  v.frame(3);
  auto keep = labelled(v.win, "Keep change");
  ASSERT_TRUE(keep);
  v.win.click(keep->x + 4, keep->y + 4);
  v.frame(2);
  EXPECT_EQ(v.d.Old->String(), "a\nB\nc\nd");
  // Typing into the new buffer re-diffs on the next frame.
  v.d.New->Edit({{0, 1, "A"}});
  v.frame();
  EXPECT_EQ(v.d.Hunks(), (std::vector<DiffHunk>{{0, 1, 0, 1}, {3, 4, 3, 4}}));
}

TEST(DiffParts, AnnotationsStackAndFollowDeletedLines) {
  shown v("0\n1\n2\n3\n4\n5\n6\n7", "0\n1\nX\n3\n4\n5\n6\n7");
  v.d.Annotations = {{DiffNew, 5, 40, std::string("a")}, {DiffNew, 5, 10, std::string("b")}, {DiffOld, 2, 20, int64_t{9}}};
  v.d.RenderAnnotation = [](ui::Context& c, const DiffAnnotation& a) {
    ui::Box(c).Label("note " + std::to_string(a.Side) + " " + std::to_string(a.Line)).Size(10, 10);
  };
  v.frame(3);
  auto first = labelled(v.win, "note 1 5");
  ASSERT_TRUE(first);
  std::vector<float> ys;
  walk(v.win.rt.c.root, [&](const found& f) {
    if (f.n->label == "note 1 5") ys.push_back(f.y);
  });
  ASSERT_EQ(ys.size(), 2U);
  EXPECT_FLOAT_EQ(ys[1] - ys[0], 40);  // the second starts where the first ends
  EXPECT_FLOAT_EQ(ys[0], 6 * 30 + 20);  // below line 5, after the old side's 20 points above
  // Unified: the old annotation on deleted line 2 sits in the inline block right below it.
  v.d.Layout = DiffUnified;
  v.frame(3);
  auto old = labelled(v.win, "note 0 2");
  ASSERT_TRUE(old);
  EXPECT_FLOAT_EQ(old->y, 3 * 30);  // the deleted line's row starts at line 2's top, 60
}

TEST(DiffParts, FindAndRunOnTheActiveSide) {
  shown v("one\ntwo\nthree", "one\nTWO\nthree\nthree");
  v.frame(2);
  editor& nw = v.d.eds[1];
  v.d.Find("three");
  ASSERT_FALSE(nw.sels.empty());
  const int64_t at = nw.view.text.LineStart(2);
  EXPECT_EQ(nw.primary().start(), at);  // stepped to the first match
  EXPECT_EQ(nw.primary().end(), at + 5);
  EXPECT_TRUE(v.d.Run(SelectAll));
  EXPECT_EQ(nw.primary().end(), nw.view.text.Len());
}

TEST(DiffParts, GutterPressesSelectLines) {
  shown v("0\na\nb\nc\n4", "0\n4");
  v.d.Layout = DiffUnified;
  v.d.LineSelection = true;
  v.frame(2);
  sideDecor& n = v.d.sides[1];
  editor& ed = v.d.eds[1];
  const std::vector<block> del = v.kind(1, blockDeleted);
  ASSERT_EQ(del.size(), 1U);
  ui::InputEvent ev;
  ev.Kind = ui::InputPointerDown;
  ev.X = 2;
  ev.Y = 30 + 2 * 30 + 5;  // the third deleted line of a block starting at y 30
  EXPECT_TRUE(n.blockInput(ed, &del[0], {0, 30, 400, 90}, ev));
  EXPECT_EQ(v.d.SelectedLines(), (std::pair{DiffLineRange{DiffOld, 3, 3}, true}));
  ev.Y = 35;
  ev.Mods = ui::ModShift;
  EXPECT_TRUE(n.blockInput(ed, &del[0], {0, 30, 400, 90}, ev));
  EXPECT_EQ(v.d.SelectedLines().first, (DiffLineRange{DiffOld, 1, 3}));
  // A gutter press on a line of the new text.
  ev.Mods = 0;
  ev.Y = 130;
  EXPECT_TRUE(n.blockInput(ed, nullptr, {0, 120, 40, 30}, ev));
  EXPECT_EQ(v.d.SelectedLines().first, (DiffLineRange{DiffNew, 1, 1}));
  // The same presses through the window reach the side by the editor's pointer handling.
  v.d.SetSelectedLines({}, false);
  v.win.click(2, 30 + 2 * 30 + 5);
  v.frame();
  EXPECT_EQ(v.d.SelectedLines(), (std::pair{DiffLineRange{DiffOld, 3, 3}, true}));
  v.win.click(2, 130);
  v.frame();
  EXPECT_EQ(v.d.SelectedLines().first, (DiffLineRange{DiffNew, 1, 1}));
  v.d.LineSelection = false;
  EXPECT_FALSE(n.blockInput(ed, nullptr, {0, 120, 40, 30}, ev));
}

}  // namespace
}  // namespace vexa::editor
