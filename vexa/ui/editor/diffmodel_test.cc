/*
 * Runs the diff model on real buffers and compares its hunks, word ranges, line queries and the
 * texts left by revert and accept with known answers. Small texts have hand-written hunks, while
 * random ones are judged from outside: GNU patch has to rebuild the new text from the hunks, and
 * git's histogram diff has to agree or the difference has to be accounted for. A buffer edit shows
 * in the hunks after the next update, so the tests call it between changing a buffer and reading
 * them. Generators are seeded with constants, so a failing round comes back on the next run.
 */
#include "vexa/ui/editor/diffmodel.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>

#include "base/testutil/testutil.h"
#include "vexa/internal/diff/differ.h"
#include "vexa/internal/diff/print_test.h"
#include "vexa/ui/editor/difftools_test.h"

namespace vexa::editor {
namespace {

using testing::fileOf;
using testing::readFile;
using testing::writeFile;

// Two buffers and a model already brought up to date on them, so hunks can be read right after
// construction. Inside this namespace the name hides any unqualified use of the standard pair,
// which is therefore spelled with std:: below.
struct pair {
  std::shared_ptr<Buffer> a, b;
  diffModel m;
  pair(std::string_view x, std::string_view y) : a(NewBuffer(x)), b(NewBuffer(y)) {
    m.set(a, b);
    m.update();
  }
};

// Splits a text with the model's own helpers, so that the patches written below count lines as the
// hunks do; an empty text gives no lines, not one empty line.
std::vector<std::string> linesOf(const std::string& s) {
  return ropeLines(rope::New(s), 0, diffLines(rope::New(s)));
}

TEST(DiffModelTest, EndsAndEmptyTexts) {
  {
    pair p("", "a\nb");
    // A hunk reads A0, A1, B0, B1: a half-open range of old lines, then one of new lines. Against
    // an empty old text both lines are pure insertion, not a change of one empty line.
    EXPECT_EQ(p.m.hunks, (std::vector<Hunk>{{0, 0, 0, 2}}));
    p.m.revert(0);
    EXPECT_EQ(p.b->String(), "");
    p.m.update();
    EXPECT_TRUE(p.m.hunks.empty());
  }
  {
    pair p("a\nb\nc", "a");
    EXPECT_EQ(p.m.hunks, (std::vector<Hunk>{{1, 3, 1, 1}}));
    EXPECT_EQ(p.m.pastEnd(), 0);
    EXPECT_EQ(p.m.hunkAtNew(0), 0);
    EXPECT_EQ(p.m.hunksTouching(0, 0), (std::vector<int>{0}));
    // The text "a" ends without a line feed, so the edit has to bring one in front of "b" as well
    // as between "b" and "c".
    p.m.revert(0);
    EXPECT_EQ(p.b->String(), "a\nb\nc");
  }
  {
    pair p("a", "a\nb\nc");
    EXPECT_EQ(p.m.hunks, (std::vector<Hunk>{{1, 1, 1, 3}}));
    EXPECT_EQ(p.m.hunkAt(0, true), 0);
    p.m.revert(0);
    EXPECT_EQ(p.b->String(), "a");
  }
  {
    // Accepting into an empty old text leaves no line feed of its own behind.
    pair p("", "a\nb");
    p.m.accept(0);
    EXPECT_EQ(p.a->String(), "a\nb");
  }
  {
    // Nor does reverting into an empty new text.
    pair p("a\nb\n", "");
    p.m.revert(0);
    EXPECT_EQ(p.b->String(), "a\nb\n");
  }
  {
    auto one = NewBuffer("same\ntext");
    diffModel m;
    m.set(one, one);
    m.update();
    EXPECT_TRUE(m.hunks.empty());
  }
}

TEST(DiffModelTest, Queries) {
  // Hunks: line 1 changed, lines 3-4 inserted, old line 5 deleted.
  pair p("0\n1\n2\n5\n6\n7", "0\nX\n2\n3\n4\n5\n7");
  // An insertion has an empty old range and a deletion an empty new one. The deleted line has
  // index 4 and reads "6"; its new range is empty at 6, where "7" now stands.
  ASSERT_EQ(p.m.hunks, (std::vector<Hunk>{{1, 2, 1, 2}, {3, 3, 3, 5}, {4, 5, 6, 6}}));
  struct row {
    int64_t line;
    int want;
  };
  for (auto [line, want] : std::vector<row>{{0, -1}, {1, 0}, {2, -1}, {3, 1}, {4, 1}, {5, -1}, {6, 2}})
    EXPECT_EQ(p.m.hunkAtNew(line), want) << line;
  EXPECT_EQ(p.m.hunkAt(3, true), 1);  // the insertion sits before old line 3
  EXPECT_EQ(p.m.hunkAt(4, true), 2);
  EXPECT_EQ(p.m.newLineOf(0), 0);
  EXPECT_EQ(p.m.newLineOf(1), -1);
  EXPECT_EQ(p.m.newLineOf(3), 5);
  EXPECT_EQ(p.m.newLineOf(5), 6);
  EXPECT_EQ(p.m.hunksTouching(2, 3), (std::vector<int>{1}));
  EXPECT_EQ(p.m.hunksTouching(0, 6), (std::vector<int>{0, 1, 2}));
  // Added lines come first: 1 + 2 + 0 = 3 added, 1 + 0 + 1 = 2 removed.
  EXPECT_EQ(p.m.stats(), (std::pair<int64_t, int64_t>{3, 2}));
}

TEST(DiffModelTest, TypedInsertionIsTheOneMarked) {
  // A line "x" typed below an existing "x".
  pair p("x\nz", "x\nz");
  p.b->Edit({{2, 2, "x\n"}});
  EXPECT_TRUE(p.m.update());
  EXPECT_EQ(p.m.hunks, (std::vector<Hunk>{{1, 1, 1, 2}}));
  // Two equal places for an inserted pair of lines: the one overlapping the edited lines wins,
  // and on equal overlap the line diff's place stays.
  pair q("a\nb\nz", "a\nb\na\nb\nz");
  const std::vector<Hunk> byDiff = q.m.hunks;
  ASSERT_EQ(byDiff.size(), 1U);
  struct row {
    int64_t from, to;
    int b0;
  };
  for (auto [from, to, b0] : std::vector<row>{{0, 0, 0}, {1, 1, 0}, {3, 3, 2}, {0, 4, byDiff[0].B0}}) {
    // The call below moves the hunks in place, so each row has to start again from the diff's own
    // answer.
    q.m.hunks = byDiff;
    // One flag for the single hunk. It is a plain array because a std::vector<bool> stores no bool
    // objects that a span could point to.
    const bool touched[] = {true};
    q.m.redo(from, to, touched);
    ASSERT_EQ(q.m.hunks.size(), 1U);
    EXPECT_EQ(q.m.hunks[0], (Hunk{b0, b0, b0, b0 + 2})) << from << ".." << to;
  }
}

TEST(DiffModelTest, SeveralEditsInOneStepShiftLaterHunks) {
  std::string old;
  for (int i = 0; i < 200; ++i) old += "line " + std::to_string(i) + "\n";
  old += "end";
  std::string now = old;
  now.replace(now.find("line 150"), 8, "LINE 150");
  pair p(old, now);
  ASSERT_EQ(p.m.hunks.size(), 1U);
  const uint64_t v = p.m.version;
  // Two cursors: a line added at line 10 and one at line 100.
  const int64_t at10 = static_cast<int64_t>(now.find("line 10\n")), at100 = static_cast<int64_t>(now.find("line 100\n"));
  // Both offsets count in the text before the step: the second is not raised by the bytes the
  // first edit inserts.
  p.b->Edit({{at10, at10, "new a\n"}, {at100, at100, "new b\n"}});
  EXPECT_TRUE(p.m.update());
  EXPECT_GT(p.m.version, v);
  EXPECT_EQ(p.m.hunks, (std::vector<Hunk>{{10, 10, 10, 11}, {100, 100, 101, 102}, {150, 151, 152, 153}}));
  EXPECT_FALSE(p.m.update());
}

TEST(DiffModelTest, WordModes) {
  struct row {
    std::string a, b;
    DiffInline mode;
    std::vector<diffRange> ra, rb;
  };
  // Ranges are byte offsets, so the two-byte é gives 3 to 5 against 3 to 4 for a plain e. Word
  // mode keeps the dot out and yields two ranges where the joining mode yields one, but a single
  // space between two changed words is covered in both. A gap of five bytes, as between 2 and 7,
  // is too wide to join; the whole-line mode spans it anyway.
  const std::vector<row> rows = {
      {"a.b", "c.d", DiffInlineWord, {{0, 1}, {2, 3}}, {{0, 1}, {2, 3}}},
      {"a.b", "c.d", DiffInlineWordAlt, {{0, 3}}, {{0, 3}}},
      {"a b", "c d", DiffInlineWord, {{0, 3}}, {{0, 3}}},
      {"a b", "c d", DiffInlineWordAlt, {{0, 3}}, {{0, 3}}},
      {"ab x y zq", "cd x y zr", DiffInlineWordLine, {{0, 9}}, {{0, 9}}},
      {"ab x y zq", "cd x y zr", DiffInlineWordAlt, {{0, 2}, {7, 9}}, {{0, 2}, {7, 9}}},
      {"café", "cafe", DiffInlineChar, {{3, 5}}, {{3, 4}}},
      {"x(é)y", "x(e)y", DiffInlineWordAlt, {{2, 4}}, {{2, 3}}},
  };
  for (const row& r : rows) {
    auto [ra, rb] = inlineDiff(r.a, r.b, r.mode);
    EXPECT_EQ(ra, r.ra) << r.a << " / " << r.b << " mode " << int(r.mode);
    EXPECT_EQ(rb, r.rb) << r.a << " / " << r.b << " mode " << int(r.mode);
  }
  pair p("k\na.b\nk", "k\nc.d\nk");
  const hunkWords& w = p.m.wordsOf(0, DiffInlineWord);
  EXPECT_EQ(w.oldWords.at(1), (std::vector<diffRange>{{0, 1}, {2, 3}}));
  EXPECT_EQ(w.newWords.at(1), (std::vector<diffRange>{{0, 1}, {2, 3}}));
  EXPECT_EQ(&p.m.wordsOf(0, DiffInlineWord), &w);  // cached
  // The mode belongs to the cache key, so asking for another one must not return the ranges stored
  // for word mode.
  EXPECT_TRUE(p.m.wordsOf(0, DiffInlineNone).oldWords.empty());
  EXPECT_EQ(p.m.wordsOf(0, DiffInlineWordLine).oldWords.at(1), (std::vector<diffRange>{{0, 3}}));
}

TEST(DiffModelTest, ShorterSideAlignsBySimilarity) {
  pair p("s\nalpha(1);\nbeta = 2;\n  gamma();\ns",
         "s\nunrelated one\nsomething else\nalpha( 1 );\n  beta = 2 ;\ngamma();\ns");
  ASSERT_EQ(p.m.hunks, (std::vector<Hunk>{{1, 4, 1, 6}}));
  const hunkWords& w = p.m.wordsOf(0, DiffInlineWord);
  // Three old lines can lie against the five new ones at offset 0, 1 or 2. At 2 they meet alpha,
  // beta and gamma, which differ from them in white space alone.
  EXPECT_EQ(w.offset, 2);
  // Old line j pairs with new line j + 2, and white space alone leaves gamma unmarked.
  EXPECT_TRUE(w.newWords.count(3));
  EXPECT_FALSE(w.newWords.count(1));
  // White space does not count towards similarity, and one differing character out of four costs a
  // quarter.
  EXPECT_EQ(similarity(" a b ", "ab"), 1);
  EXPECT_DOUBLE_EQ(similarity("abcd", "abXd"), 0.75);
  // All 5000 places match equally well, and the first one has to be the answer.
  EXPECT_EQ(alignBySimilarity(std::vector<std::string>{"a"}, std::vector<std::string>(5000, "a")), 0);
}

// Random edits through the buffer, one step at a time; after each step the model's hunks,
// written as a patch, must turn the old file into the new one under GNU patch.
TEST(DiffModelTest, HunksPatchOldIntoNewUnderGnuPatch) {
  base::testutil::TempDir dir("vexa-diffmodel");
  std::mt19937 rng(7);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  static const char* const words[] = {"x", "y = 1;", "}", "", "call();", "return;"};
  int checked = 0;
  for (int round = 0; round < 30; ++round) {
    std::string old;
    // Six possible lines, one of them empty, make repeats very common, so the diff often has
    // several valid answers. The last line gets no line feed, and a count of zero gives an empty
    // text.
    for (int n = pick(40); n > 0; --n) old += std::string(words[pick(6)]) + (n > 1 ? "\n" : "");
    pair p(old, old);
    for (int step = 0; step < 6; ++step) {
      const Snapshot s = p.b->Snapshot();
      std::vector<Edit> edits;
      int64_t at = 0;
      for (int k = 1 + pick(2); k > 0 && at <= s.Len(); --k) {
        // The added 1 lets an edit start at the very end of the text, and keeps the range given to
        // the generator above zero when the text is empty.
        const int64_t start = std::min<int64_t>(s.Len(), at + pick(static_cast<int>(std::max<int64_t>(s.Len() - at, 0)) + 1));
        const int64_t end = std::min<int64_t>(s.Len(), start + pick(8));
        std::string text;
        for (int n = pick(3); n > 0; --n) text += std::string(words[pick(6)]) + "\n";
        if (pick(3) == 0) text += words[pick(6)];
        edits.push_back({start, end, text});
        // Edits of one step have to be in ascending order without overlap; the next one starts at
        // least a byte after this one's end. If this one reached the end of the text, the loop
        // condition stops the step here.
        at = end + 1;
      }
      p.b->Edit(edits);
      p.m.update();
      const std::string now = p.b->String();
      // The edited model and one that diffs from scratch may settle on different hunks, both
      // correct, so each is put to the patch test rather than compared with the other.
      diffModel fresh;
      fresh.set(p.a, p.b);
      fresh.update();
      for (const auto* m : {&p.m, &fresh}) {
        ++checked;
        if (m->hunks.empty()) {
          ASSERT_EQ(old, now);
          continue;
        }
        writeFile(dir.path() + "/a", fileOf(old));
        writeFile(dir.path() + "/p", testing::zeroContextPatch(linesOf(old), linesOf(now), m->hunks));
        auto r = testing::run(dir.path(), {"patch", "-s", "-f", "--no-backup-if-mismatch", "-o", "out", "-i", "p", "a"});
        ASSERT_EQ(r.exit_code, 0) << r.stdout_data << r.stderr_data << "\nold:\n" << old << "\nnew:\n" << now;
        ASSERT_EQ(readFile(dir.path() + "/out"), fileOf(now)) << "round " << round << " step " << step;
      }
    }
  }
  // 30 rounds of 6 steps with 2 models each make 360, which proves that no round was cut short.
  EXPECT_EQ(checked, 360);
}

// Reverting or accepting hunk i leaves exactly the other hunks: on a pair made by hand and on
// random edits of texts whose lines are all distinct (so that the diff has one answer).
TEST(DiffModelTest, RevertAndAcceptRemoveOneHunk) {
  std::vector<std::pair<std::string, std::string>> cases;
  {
    // Every ten lines hold one change, one deletion and one insertion, kept apart by equal lines
    // so that they do not merge: 18 hunks, and a 19th for the line after the end.
    std::string old, now;
    for (int i = 0; i < 60; ++i) {
      old += "l" + std::to_string(i) + "\n";
      if (i % 10 == 3) now += "changed " + std::to_string(i) + "\n";
      if (i % 10 == 6) continue;
      if (i % 10 == 8) now += "added\n";
      if (i % 10 != 3) now += "l" + std::to_string(i) + "\n";
    }
    cases.push_back({old + "last", now + "last\nmore"});
  }
  std::mt19937 rng(21);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int round = 0; round < 6; ++round) {
    std::vector<std::string> a, b;
    for (int i = 0; i < 50; ++i) a.push_back("u" + std::to_string(i));
    b = a;
    for (int k = 0; k < 8; ++k) {
      const auto at = static_cast<ptrdiff_t>(pick(static_cast<int>(b.size())));
      switch (pick(3)) {
        // Round and step number go into each new line, which keeps all lines distinct. At most 8
        // of 50 lines can be erased, so the list never runs empty.
        case 0: b[static_cast<size_t>(at)] = "c" + std::to_string(round) + "." + std::to_string(k); break;
        case 1: b.erase(b.begin() + at); break;
        default: b.insert(b.begin() + at, "n" + std::to_string(round) + "." + std::to_string(k));
      }
    }
    auto join = [](const std::vector<std::string>& v) {
      std::string t;
      for (size_t i = 0; i < v.size(); ++i) t += (i ? "\n" : "") + v[i];
      return t;
    };
    cases.push_back({join(a), join(b)});
  }
  for (const auto& [old, now] : cases)
  for (bool accept : {false, true}) {
    pair probe(old, now);
    const size_t n = probe.m.hunks.size();
    ASSERT_GE(n, 1U);
    for (size_t i = 0; i < n; ++i) {
      // A new pair for each hunk, because the action changes a buffer and with it the positions of
      // the hunks that follow.
      pair p(old, now);
      const std::vector<Hunk> before = p.m.hunks;
      if (accept)
        p.m.accept(static_cast<int>(i));
      else
        p.m.revert(static_cast<int>(i));
      p.m.update();
      std::vector<Hunk> want;
      const Hunk& h = before[i];
      // Lines the hunk adds, net. Accepting grows the old text by that much and reverting shrinks
      // the new one by it, so later hunks shift on that side only. For the hunk 3, 3, 3, 5 it is
      // 2: later old ranges rise by 2 on accept, later new ranges fall by 2 on revert.
      const int da = (h.B1 - h.B0) - (h.A1 - h.A0);
      for (size_t k = 0; k < n; ++k) {
        if (k == i) continue;
        Hunk x = before[k];
        if (k > i && accept) x.A0 += da, x.A1 += da;
        if (k > i && !accept) x.B0 -= da, x.B1 -= da;
        want.push_back(x);
      }
      EXPECT_EQ(::testing::PrintToString(p.m.hunks), ::testing::PrintToString(want))
          << (accept ? "accept " : "revert ") << i;
      // One undo brings the hunk back.
      EXPECT_TRUE((accept ? p.a : p.b)->Undo());
      p.m.update();
      EXPECT_EQ(p.m.hunks, before);
    }
  }
}

// The model's full diff is git's histogram diff, except where our histogram handed a range
// to Myers or anchored on another copy of a repeated line (the line diff's own tests cover
// those); the patch applies either way.
TEST(DiffModelTest, FullHunksAgreeWithGit) {
  base::testutil::TempDir dir("vexa-diffmodel-git");
  std::mt19937 rng(11);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  static const char* const stmts[] = {"func f() {", "    x = 1;", "    y = x + 2;", "}", "", "    return x;",
                                      "// note"};
  int same = 0, triaged = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> a;
    for (int n = 20 + pick(80); n > 0; --n) a.push_back(stmts[pick(7)]);
    std::vector<std::string> b = a;
    for (int n = 1 + pick(6); n > 0; --n) {
      const size_t at = static_cast<size_t>(pick(static_cast<int>(b.size()) + 1));
      // The position may equal the size, where nothing can be erased; that case falls through to
      // an insertion at the end.
      if (pick(2) == 0 && at < b.size())
        b.erase(b.begin() + static_cast<ptrdiff_t>(at));
      else
        b.insert(b.begin() + static_cast<ptrdiff_t>(at), "    changed" + std::to_string(pick(100)) + ";");
    }
    std::string ta, tb;
    for (size_t i = 0; i < a.size(); ++i) ta += (i ? "\n" : "") + a[i];
    for (size_t i = 0; i < b.size(); ++i) tb += (i ? "\n" : "") + b[i];
    pair p(ta, tb);
    writeFile(dir.path() + "/a", fileOf(ta));
    writeFile(dir.path() + "/b", fileOf(tb));
    auto r = testing::git(dir.path(), {"diff", "--no-index", "--histogram", "--no-color", "-U0", "a", "b"});
    // With --no-index git exits with 1 when the files differ, so only other codes are failures.
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.stderr_data;
    std::vector<Hunk> theirs;
    std::istringstream in(r.stdout_data);
    static const std::regex header(R"(^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@)");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, header)) continue;
      auto range = [&](int at, int count) {
        // A count left out of a hunk header means 1.
        const int s = std::stoi(m[at].str()), c = m[count].matched ? std::stoi(m[count].str()) : 1;
        // Header lines count from 1, but with a count of 0 the number names the line before the
        // gap, which already equals the position counted from 0. So "-3,0 +4,2" becomes 3, 3, 3,
        // 5.
        const int from = c == 0 ? s : s - 1;
        return std::pair<int, int>{from, from + c};
      };
      auto [a0, a1] = range(1, 2);
      auto [b0, b1] = range(3, 4);
      theirs.push_back({a0, a1, b0, b1});
    }
    if (p.m.hunks == theirs) {
      ++same;
      continue;
    }
    std::vector<std::string_view> va(a.begin(), a.end()), vb(b.begin(), b.end());
    int fallbacks = 0;
    diff::lines(va, vb, &fallbacks);
    const bool explained = fallbacks > 0 || diff::lines(va, vb, nullptr, false) == theirs;
    EXPECT_TRUE(explained) << "round " << round << "\nours " << ::testing::PrintToString(p.m.hunks) << "\ngit  "
                           << ::testing::PrintToString(theirs);
    ++triaged;
  }
  // Of 40 rounds at most 9 may pass by explanation; the rest have to match git hunk for hunk.
  EXPECT_GT(same, 30) << triaged << " triaged";
}

}  // namespace
}  // namespace vexa::editor
