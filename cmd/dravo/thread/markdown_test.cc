// The cockpit's markdown: inline styles and the spacers around inline code, list markers,
// and the blocks drawn on a headless window (headings, lists, tables, code with its copy).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/markdown.h"
#include "cmd/dravo/thread/thread.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"
#include "vexa/ui/toasts.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace md = kelvo::markdown;

const std::string zwsp = "\u200B", wj = "\u2060";

TEST(CockpitMarkdown, InlineCodeSpacers) {
  const palette pal = ownLook(false)->pal;
  struct row {
    std::string src;
    std::vector<std::string> texts;  // the spans' texts in order, spacers included
  };
  for (const row& r : std::vector<row>{
           {"Use `make test` now", {"Use ", zwsp, "make test", zwsp, " now"}},
           {"call`f()`now", {"call", wj, "f()", wj, "now"}},
           {"see `x`.", {"see ", zwsp, "x", wj, "."}},
           {"`a` then", {"a", zwsp, " then"}},
           {"plain text", {"plain text"}},
       }) {
    const std::vector<ui::Span> spans = mdRuns(pal, r.src, "Mono", 14);
    std::vector<std::string> texts;
    for (const ui::Span& s : spans) texts.push_back(s.Text);
    EXPECT_EQ(texts, r.texts) << r.src;
    for (const ui::Span& s : spans) {
      const bool spacer = s.Text == zwsp || s.Text == wj;
      if (spacer) {
        // The code is 13 pt with a corner radius of 3.25: the spacer takes the smaller, 2.86.
        EXPECT_NEAR(s.ObjectWidth, 0.22f * 13, 1e-4) << r.src;
        EXPECT_EQ(s.Background.A, 0);
      } else if (s.Background.A != 0) {
        EXPECT_EQ(s.Font, "Mono");
        EXPECT_FLOAT_EQ(s.Size, 13);
        EXPECT_EQ(s.Background, pal.chip);
        EXPECT_FLOAT_EQ(s.Radius, 3.25f);
        EXPECT_EQ(s.ObjectWidth, 0);
      }
    }
  }
  // Small code: the radius (3) is below 0.22 × its size only from 13.6 pt on.
  const std::vector<ui::Span> big = mdRuns(pal, "a `b` c", "Mono", 21);
  ASSERT_EQ(big.size(), 5u);
  EXPECT_FLOAT_EQ(big[1].ObjectWidth, 0.22f * 20);
  EXPECT_FLOAT_EQ(big[2].Radius, 5);
}

TEST(CockpitMarkdown, InlineStyles) {
  const palette pal = ownLook(false)->pal;
  const std::vector<ui::Span> spans = mdRuns(pal, "**b** *i* ~~s~~ [l](https://x.example)", "Mono", 14);
  auto find = [&](const std::string& t) {
    auto it = std::ranges::find_if(spans, [&](const ui::Span& s) { return s.Text == t; });
    return it == spans.end() ? ui::Span{} : *it;
  };
  EXPECT_EQ(find("b").Weight, 650);
  EXPECT_EQ(find("b").Color, pal.text);
  EXPECT_TRUE(find("i").Italic);
  EXPECT_TRUE(find("s").Strikethrough);
  EXPECT_EQ(find("s").Color, pal.textMuted);
  EXPECT_TRUE(find("l").Underline);
  EXPECT_EQ(find("l").Color, pal.accent);
  EXPECT_EQ(find("l").DecorationColor, pal.accent.Alpha(0.4f));
  // The same source comes from the cache.
  EXPECT_EQ(inlineRuns("**b**"), inlineRuns("**b**"));
}

// Replies of many links each are cached by their text, yet the cache holds no more than its
// bound of bytes however many are shown, and a text seen again comes from it unchanged.
TEST(CockpitMarkdown, TheRunsCacheStaysWithinItsBytes) {
  std::string links;
  while (links.size() < 32000) links += "[a](b) ";
  const std::vector<md::Run> first = inlineRuns(links);
  for (int k = 0; k < 200; k++) inlineRuns(links + std::to_string(k));
  EXPECT_GT(inlineRunsHeld(), size_t{1} << 20);
  EXPECT_LE(inlineRunsHeld(), size_t{8} << 20);
  EXPECT_EQ(inlineRuns(links), first);
}

TEST(CockpitMarkdown, ListMarkers) {
  md::Block b;
  b.Kind = md::KindListItem;
  struct row {
    bool ordered;
    std::string number;
    int task, depth;
    std::string want;
  };
  for (const row& r : std::vector<row>{{false, "", 0, 0, "•"},
                                       {false, "", 0, 1, "◦"},
                                       {false, "", 0, 2, "•"},
                                       {true, "3.", 0, 1, "3."},
                                       {false, "", 1, 0, "☐"},
                                       {true, "2.", 2, 1, "▣"}}) {
    b.Ordered = r.ordered;
    b.Number = r.number;
    b.Task = static_cast<int8_t>(r.task);
    EXPECT_EQ(mdMarker(b, r.depth), r.want) << r.want;
  }
}

// The blocks as the thread draws an agent's reply.
struct mdWin {
  explicit mdWin(std::string text) : win([this](ui::Context& c) { build(c); }, 900, 1400) {
    App& a = *s.a;
    a.ck.focusW = 900;
    ag.Window = "p1";
    ag.Session = "s1";
    ag.Harness = "claude-code";
    ag.State = "idle";
    t = std::make_shared<ckThread>();
    t->agent = ag;
    transcript::Entry e;
    e.ID = "a1";
    e.Kind = "text";
    e.Role = "assistant";
    e.Text = std::move(text);
    t->entries = {e};
    ckRebuild(*t);
    a.ck.threads[threadKey("s1", "p1")] = t;
  }
  void build(ui::Context& c) {
    const palette pal = ownLook(false)->pal;
    if (shortcuts) s.a->shortcuts(c);
    ui::Column(c).Fill().Children([&] { s.a->threadView(c, pal, ag); });
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; i++) {
      win.clock.Advance(std::chrono::milliseconds(16));
      win.frame();
    }
  }
  // The text element whose text, spacers left out, is the one given.
  ui::node* text(const std::string& want) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      if (n->ls.kind != ui::kindText) return false;
      std::string plain;
      for (char32_t ch : base::utf8::ToRunes(n->ls.text)) {
        if (ch != U'\u200B' && ch != U'\u2060') base::utf8::Append(plain, ch);
      }
      return plain == want;
    });
  }
  ui::node* keyed(std::string_view key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  // Nodes one pixel high in the divider colour: the rules under headings and the thematic break.
  int rules() {
    const palette pal = ownLook(false)->pal;
    int n = 0;
    ui::testing::findNode(win.rt->c.root, [&](ui::node* x) {
      if (x->Bounds().H == 1 && x->bg == pal.divider) n++;
      return false;
    });
    return n;
  }

  bool shortcuts = false;  // the app's per-frame shortcuts, which take copyText to the clipboard
  testing::scene s;
  client::Agent ag;
  std::shared_ptr<ckThread> t;
  ui::testing::fieldWindow win;
};

APP_TEST(CockpitMarkdown, HeadingSizesAndRules) {
  struct row {
    std::string src;
    float size;
    int rules;
  };
  for (const row& r : std::vector<row>{{"# One", 19, 1},
                                       {"## Two", 16.5f, 1},
                                       {"### Three", 14.5f, 0},
                                       {"#### Four", 13.5f, 0},
                                       {"###### Six", 13.5f, 0}}) {
    mdWin f(r.src + "\n\nbody");
    f.frames();
    const std::string title = r.src.substr(r.src.find(' ') + 1);
    ui::node* h = f.text(title);
    ASSERT_NE(h, nullptr) << r.src;
    EXPECT_FLOAT_EQ(h->ts.size, r.size) << r.src;
    EXPECT_EQ(h->ts.weight, 600) << r.src;
    EXPECT_EQ(f.rules(), r.rules) << r.src;
    ui::node* body = f.text("body");
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->ts.size, 14);
  }
}

APP_TEST(CockpitMarkdown, TaskMarksAndNestedBullets) {
  mdWin f("- [ ] open\n- [x] done\n\n- one\n  - two\n    - three\n");
  f.frames();
  const palette pal = ownLook(false)->pal;
  for (const auto& [mark, colour] : std::vector<std::pair<std::string, ui::Color>>{
           {"☐", pal.textMuted}, {"▣", pal.done}, {"•", pal.textMuted}, {"◦", pal.textMuted}}) {
    ui::node* m = f.text(mark);
    ASSERT_NE(m, nullptr) << mark;
    EXPECT_EQ(m->ts.color, colour) << mark;
  }
  int bullets = 0;
  ui::testing::findNode(f.win.rt->c.root, [&](ui::node* n) {
    if (n->ls.kind == ui::kindText && n->ls.text == "•") bullets++;
    return false;
  });
  EXPECT_EQ(bullets, 2) << "depths 0 and 2 take the filled bullet";
  ui::node* one = f.text("one");
  ui::node* three = f.text("three");
  ASSERT_TRUE(one && three);
  EXPECT_GT(three->Bounds().X, one->Bounds().X);
}

APP_TEST(CockpitMarkdown, TableCellsAndAlignment) {
  mdWin f("| a | b | c |\n|---|:-:|---|\n| 1 | 2 |\n| 4 | 5 | 6 | 7 |\n");
  f.frames();
  for (const char* cell : {"a", "b", "c", "1", "2", "4", "5", "6"}) {
    EXPECT_NE(f.text(cell), nullptr) << cell;
  }
  EXPECT_EQ(f.text("7"), nullptr) << "a cell past the header's is dropped";
  ui::node* a = f.text("a");
  ui::node* b = f.text("b");
  ui::node* one = f.text("1");
  ASSERT_TRUE(a && b && one);
  EXPECT_EQ(a->ts.weight, 600);
  EXPECT_EQ(b->ts.align, ui::Center);
  EXPECT_EQ(f.text("2")->ts.align, ui::Center);
  EXPECT_EQ(f.text("5")->ts.align, ui::Center);
  EXPECT_EQ(one->ts.align, ui::Start);
  // Equal columns: every cell of a row is as wide as the others.
  EXPECT_NEAR(a->Bounds().W, b->Bounds().W, 1);
  EXPECT_NEAR(one->Bounds().W, a->Bounds().W, 1);
  // The short row still has its third cell, empty.
  int empties = 0;
  ui::testing::findNode(f.win.rt->c.root, [&](ui::node* n) {
    if (n->ls.kind == ui::kindText && n->ls.text.empty() && n->Bounds().W > 50 && n->ts.size == 13) empties++;
    return false;
  });
  EXPECT_EQ(empties, 1);
}

APP_TEST(CockpitMarkdown, CodeBlockCopiesItsLines) {
  mdWin f("```\nfirst line\n\tsecond\n```\n\n```go\nfunc main() {}\n```\n");
  f.frames();
  EXPECT_NE(f.text(loc::CockpitCode()), nullptr) << "a block without a language is headed code";
  EXPECT_NE(f.text("go"), nullptr);
  EXPECT_NE(f.text("    second"), nullptr) << "tabs drawn as four spaces";
  ui::node* copy = f.keyed("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->label, loc::CockpitCopy());
  EXPECT_FLOAT_EQ(copy->Bounds().W, 24);
  EXPECT_FLOAT_EQ(copy->Bounds().H, 22);
  const ui::Rect r = copy->Bounds();
  f.win.click(r.X + r.W / 2, r.Y + r.H / 2);
  f.frames(1);
  EXPECT_EQ(f.s.a->copyText, "first line\n    second") << "the block's lines as the reader gives them";
  f.shortcuts = true;
  f.frames(1);
  EXPECT_TRUE(f.s.a->copyText.empty()) << "the frame's shortcuts took it to the clipboard";
  std::vector<std::string> toasts;
  for (const auto& q : ui::toastsOf(*f.win.rt).toasts) toasts.push_back(q.t.Title);
  EXPECT_EQ(toasts, std::vector<std::string>{loc::ToastCopied()});
}

// Selecting across inline code copies the words without the spacers.
APP_TEST(CockpitMarkdown, CopyLeavesTheSpacersOut) {
  mdWin f("Use `make test` now");
  f.frames();
  ui::node* p = f.text("Use make test now");
  ASSERT_NE(p, nullptr);
  const ui::Rect r = p->Bounds();
  f.win.pointer(ui::surface::PointerMove, r.X + 1, r.Y + r.H / 2);
  f.win.pointer(ui::surface::PointerDown, r.X + 1, r.Y + r.H / 2);
  f.frames(1);
  f.win.pointer(ui::surface::PointerMove, r.X + r.W - 1, r.Y + r.H / 2);
  f.frames(1);
  f.win.pointer(ui::surface::PointerUp, r.X + r.W - 1, r.Y + r.H / 2);
  f.frames(1);
  const size_t before = f.win.h.clipData.size();
  f.win.command("copy");
  ASSERT_EQ(f.win.h.clipData.size(), before + 1);
  auto got = f.win.h.clipData.back().Read(vexa::transfer::kText);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "Use make test now");
}

// A reply that is one long list (32 KB of items) lays out the items near the visible part
// only: the others stand in as boxes of their heights, so the first item shows and the last is
// not built; a short list is laid out whole.
APP_TEST(CockpitMarkdown, ALongListLaysOutOnlyWhatIsInSight) {
  for (const int items : {100, 2500}) {
    std::string src = "- first item\n";
    for (int k = 0; k < items; k++) src += "- item " + std::to_string(k) + "\n";
    src += "- last item\n";
    ASSERT_LT(src.size(), size_t{32768});
    mdWin f(src);
    f.frames();
    int bullets = 0;
    ui::testing::findNode(f.win.rt->c.root, [&](ui::node* n) {
      if (n->ls.kind == ui::kindText && n->ls.text == "•") bullets++;
      return false;
    });
    EXPECT_NE(f.text("first item"), nullptr) << items;
    if (items < 200) {
      EXPECT_EQ(bullets, items + 2);
      EXPECT_NE(f.text("last item"), nullptr);
    } else {
      EXPECT_LT(bullets, 300) << "of " << items;
      EXPECT_EQ(f.text("last item"), nullptr);
    }
  }
}

}  // namespace
}  // namespace dravo::app
