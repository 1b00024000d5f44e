/*
 * Tests the incremental highlighter with a toy tokenizer whose state is a single flag, so that
 * expected marks and states can be worked out by hand. Most tests build a tokenHighlighter
 * directly, pass it edits taken from a buffer and read its marks. A full scan from the first line
 * serves as the reference for the stored states. The last tests go through Buffer::highlighter
 * instead, to cover log replay, replacement and the factory path.
 */
#include "vexa/ui/editor/syntax.h"

#include <gtest/gtest.h>

#include <random>

#include "vexa/ui/editor/languages.h"

namespace vexa::editor {
namespace {

using std::chrono::hours;

// A tokenizer whose state is whether a "/*" comment is open, so edits can open and close
// things that run over many lines.
uint64_t toyTokenize(std::string_view line, uint64_t state, Tokens& tokens) {
  size_t i = 0;
  while (i < line.size()) {
    if (state) {
      size_t e = line.find("*/", i);
      if (e == std::string_view::npos) {
        i = line.size();
      } else {
        i = e + 2;
        state = 0;
      }
      tokens.push_back({static_cast<int>(i), TokenComment});
    } else {
      size_t e = line.find("/*", i);
      size_t end = e == std::string_view::npos ? line.size() : e;
      if (end > i) tokens.push_back({static_cast<int>(end), TokenText});
      i = end;
      if (e != std::string_view::npos) state = 1;
    }
  }
  return state;
}
const TokenizerFunc toy(toyTokenize);

std::string lines(int n) {
  std::string s;
  // The last line gets no "\n", so lines(100) has exactly 100 lines, numbered 0 to 99.
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + (i + 1 < n ? "\n" : "");
  return s;
}

// The start states a fresh scan gives.
std::vector<uint64_t> fresh(const Tokenizer& t, const Snapshot& s) {
  std::vector<uint64_t> out{0};
  Tokens scratch;
  // EachLine stops before its second argument, so the last line is not scanned: its end state
  // starts no line. The result has one entry per line, as the highlighter's list does.
  s.Text().EachLine(0, s.LineCount() - 1, [&](int64_t, int64_t, std::string_view line) {
    scratch.clear();
    out.push_back(t.Tokenize(line, out.back(), scratch));
    return true;
  });
  return out;
}

TEST(Highlighter, EmptyDocument) {
  auto b = NewBuffer("");
  tokenHighlighter h(&toy, b->Snapshot());
  EXPECT_TRUE(h.Highlight(0, hours(1)));
  Tokens toks;
  EXPECT_TRUE(h.Tokens(0, "", toks));
  EXPECT_TRUE(toks.empty());
}

TEST(Highlighter, EditsMoveTheMarks) {
  struct Case {
    const char* name;
    // The edit is a function because its offsets come from the snapshot of a buffer made afresh
    // for each case.
    std::function<Edit(const Snapshot&)> edit;
    int64_t frontier, confirmed, dirty;
    size_t states;
  } cases[] = {
      {"type inside line 5", [](const Snapshot& s) { return Edit{s.LineStart(5) + 2, s.LineStart(5) + 2, "x"}; },
       6, 100, 5, 100},
      {"line break at the end of line 5", [](const Snapshot& s) { return Edit{s.LineEnd(5), s.LineEnd(5), "\n"}; },
       6, 101, 6, 101},
      {"delete lines 10 to 20", [](const Snapshot& s) { return Edit{s.LineStart(10), s.LineStart(20), ""}; }, 11,
       90, 10, 90},
  };
  for (const auto& c : cases) {
    auto b = NewBuffer(lines(100));
    auto h = std::static_pointer_cast<tokenHighlighter>(NewTokenHighlighter(&toy, b->Snapshot()));
    // 1000 is cut to the last line, 99, so the frontier ends at 100.
    ASSERT_TRUE(h->Highlight(1000, hours(1)));
    EXPECT_EQ(h->frontier, 100);
    Snapshot old = b->Snapshot();
    std::vector<change> ch;
    {
      // b->edit runs with the buffer's mutex held and hands back the changes, which the test
      // passes on itself.
      std::lock_guard l(b->mutex());
      ch = b->edit({c.edit(old)}, editOther, nullptr, nullptr);
    }
    std::vector<Change> pub;
    for (auto& x : ch) pub.push_back(x.pub());
    h->Edit(old, b->Snapshot(), pub);
    EXPECT_EQ(h->frontier, c.frontier) << c.name;
    EXPECT_EQ(h->confirmed, c.confirmed) << c.name;
    EXPECT_EQ(h->dirty, c.dirty) << c.name;
    EXPECT_EQ(h->states.size(), c.states) << c.name;
    // Lines past the frontier are guesses until the scan catches up, then it converges.
    Tokens toks;
    EXPECT_FALSE(h->Tokens(50, "line 50", toks));
    EXPECT_TRUE(h->Highlight(1000, hours(1)));
    EXPECT_EQ(h->frontier, b->LineCount()) << c.name;
    EXPECT_EQ(h->dirty, -1) << c.name;
    EXPECT_EQ(h->states, fresh(toy, b->Snapshot())) << c.name;
  }
}

TEST(Highlighter, ABudgetOfZeroScans63Lines) {
  auto b = NewBuffer(lines(1000));
  auto h = std::static_pointer_cast<tokenHighlighter>(NewTokenHighlighter(&toy, b->Snapshot()));
  EXPECT_FALSE(h->Highlight(999, base::Duration(0)));
  EXPECT_EQ(h->frontier, 64);
  EXPECT_FALSE(h->Highlight(999, base::Duration(0)));
  EXPECT_EQ(h->frontier, 127);
  Tokens toks;
  EXPECT_FALSE(h->Tokens(5000, "x", toks));
  EXPECT_EQ(toks, (Tokens{{1, TokenText}}));
  EXPECT_TRUE(h->Highlight(5000, hours(1)));  // past the end means the last line
  EXPECT_EQ(h->frontier, 1000);
}

TEST(Highlighter, ConvergenceJumpsToTheConfirmedFrontier) {
  auto b = NewBuffer(lines(100));
  auto h = std::static_pointer_cast<tokenHighlighter>(NewTokenHighlighter(&toy, b->Snapshot()));
  // The full scan puts confirmed at 100; without it there would be nowhere to jump to.
  ASSERT_TRUE(h->Highlight(99, hours(1)));
  Snapshot old = b->Snapshot();
  std::vector<change> ch;
  {
    std::lock_guard l(b->mutex());
    ch = b->edit({{old.LineStart(5) + 1, old.LineStart(5) + 1, "x"}}, editOther, nullptr, nullptr);
  }
  h->Edit(old, b->Snapshot(), {ch[0].pub()});
  // One line rescanned: even a budget of 0 reaches the end through the jump.
  EXPECT_TRUE(h->Highlight(99, base::Duration(0)));
  EXPECT_EQ(h->frontier, 100);
  EXPECT_EQ(h->dirty, -1);
}

TEST(Highlighter, LongLinesTestTheBudget) {
  std::string longLine(maxTokenize + 1, 'a');
  auto b = NewBuffer(longLine + "\n" + longLine + "\n" + longLine);
  tokenHighlighter h(&toy, b->Snapshot());
  EXPECT_FALSE(h.Highlight(2, base::Duration(0)));
  EXPECT_EQ(h.frontier, 2);
  EXPECT_TRUE(h.Highlight(2, hours(1)));
}

TEST(Highlighter, LongLinesShowNoColoursButCarryTheirState) {
  std::string longLine = "/*" + std::string(maxTokenize, 'a');
  auto b = NewBuffer(longLine + "\nx */ y");
  tokenHighlighter h(&toy, b->Snapshot());
  ASSERT_TRUE(h.Highlight(1, hours(1)));
  Tokens toks;
  EXPECT_TRUE(h.Tokens(0, longLine, toks));
  EXPECT_TRUE(toks.empty());
  EXPECT_TRUE(h.Tokens(1, "x */ y", toks));
  EXPECT_EQ(toks, (Tokens{{4, TokenComment}, {6, TokenText}}));
}

// After random edits that open and close comments, split and join lines and undo, every
// stored state equals a fresh scan.
TEST(Highlighter, RandomEditsMatchAFreshScan) {
  // A fixed seed makes a failure repeatable.
  std::mt19937 rng(7);
  const char* pieces[] = {"/*", "*/", "\n", "ab", " ", "\n\n", "x/*y*/z"};
  for (int round = 0; round < 20; ++round) {
    auto b = NewBuffer(lines(40));
    auto h = NewTokenHighlighter(&toy, b->Snapshot());
    Snapshot seen = b->Snapshot();
    for (int step = 0; step < 60; ++step) {
      int64_t len = b->Len();
      // One step in ten undoes, two replace up to 7 bytes and seven only insert.
      int what = static_cast<int>(rng() % 10);
      if (what == 0) {
        b->Undo();
      } else {
        int64_t a = len ? static_cast<int64_t>(rng() % static_cast<uint64_t>(len + 1)) : 0;
        int64_t z = what < 3 ? std::min(len, a + static_cast<int64_t>(rng() % 8)) : a;
        b->Edit({{a, z, pieces[rng() % std::size(pieces)]}});
      }
      auto since = b->entriesSince(seen.Version());
      ASSERT_TRUE(since.ok);
      // Replays the log entry by entry, as Buffer::highlighter does.
      for (const auto& e : since.entries) {
        std::vector<Change> pub;
        for (auto& c : e.changes) pub.push_back(c.pub());
        Snapshot next(e.text, e.version, false);
        h->Edit(seen, next, pub);
        seen = next;
      }
      // The target may lie up to 5 lines past the end, and every third step has no budget, so
      // edits also meet half-finished scans.
      int64_t last = static_cast<int64_t>(rng() % static_cast<uint64_t>(b->LineCount() + 5));
      h->Highlight(last, step % 3 ? hours(1) : base::Duration(0));
    }
    ASSERT_TRUE(h->Highlight(1 << 30, hours(1)));
    auto* th = static_cast<tokenHighlighter*>(h.get());
    EXPECT_EQ(th->states, fresh(toy, b->Snapshot())) << round;
  }
}

TEST(Highlighter, BufferFollowsItsLog) {
  auto b = NewBuffer("a\nb");
  EXPECT_EQ(b->highlighter(), nullptr);
  b->SetLanguage(LanguageNamed("go"));
  auto h = b->highlighter();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(b->highlighter(), h);
  b->Edit({{0, 0, "/*"}});
  EXPECT_EQ(b->highlighter(), h);
  ASSERT_TRUE(h->Highlight(1, hours(1)));
  Tokens toks;
  EXPECT_TRUE(h->Tokens(1, "b", toks));
  EXPECT_EQ(toks, (Tokens{{1, TokenComment}}));

  // More edits than the log holds: a brand-new highlighter.
  for (int i = 0; i < 300; ++i) b->Edit({{0, 0, "x"}});
  auto h2 = b->highlighter();
  EXPECT_NE(h2, h);
  // A single 0 is the list before any scan, which shows that no old states were carried over.
  EXPECT_EQ(static_cast<tokenHighlighter*>(h2.get())->states, std::vector<uint64_t>{0});

  // A new language drops the old state.
  b->SetLanguage(LanguageNamed("python"));
  auto h3 = b->highlighter();
  EXPECT_NE(h3, h2);
  EXPECT_EQ(static_cast<tokenHighlighter*>(h3.get())->states, std::vector<uint64_t>{0});
}

TEST(Highlighter, FactoryHighlighterGetsTheWakeUp) {
  int made = 0;
  Language lang;
  lang.Name = "Toy";
  lang.Highlighter = [&](const Snapshot& s, std::function<void()> wake) {
    ++made;
    wake();  // no window watches: nothing happens
    return NewTokenHighlighter(&toy, s);
  };
  // Declared after lang, so the buffer is destroyed before the language it points to.
  auto b = NewBuffer("x");
  b->SetLanguage(&lang);
  ASSERT_NE(b->highlighter(), nullptr);
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace vexa::editor
