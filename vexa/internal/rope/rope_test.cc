/*
 * Tests the rope functions and the Text wrapper on top of them, with fixed cases first and random
 * edits last. The fixed cases pin leaf sizes, merging, offset conversions, line iteration and
 * stopped writes. The random test applies each edit both to a rope and to a plain string, builds a
 * Model from that string, and compares the two through checkAgainst while checkTree verifies the
 * shape of the tree. The generators use fixed seeds, so a failing run can be repeated with the
 * same standard library.
 */
#include "vexa/internal/rope/rope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "vexa/internal/rope/text.h"

namespace vexa::rope {
namespace {

// The model: a string decoded into runes, each with its byte offset and UTF-16 offset.
struct Model {
  std::string s;
  std::vector<int64_t> byteOf;  // per rune, then the length
  std::vector<int64_t> unitOf;  // per rune, then the unit count
  std::vector<char32_t> runes;
  std::vector<int> sizes;

  explicit Model(std::string text) : s(std::move(text)) {
    int64_t u = 0;
    for (size_t i = 0; i < s.size();) {
      base::utf8::Decoded d = base::utf8::Decode(std::string_view(s).substr(i));
      byteOf.push_back(static_cast<int64_t>(i));
      unitOf.push_back(u);
      runes.push_back(d.rune);
      sizes.push_back(static_cast<int>(d.size));
      u += d.rune > 0xFFFF ? 2 : 1;
      i += d.size;
    }
    // The closing entries let the position after the last rune be looked up like any other, so
    // checks at the end of the text need no special case.
    byteOf.push_back(static_cast<int64_t>(s.size()));
    unitOf.push_back(u);
    starts.push_back(0);
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\n') starts.push_back(static_cast<int64_t>(i) + 1);
    }
  }
  int64_t runeCount() const { return static_cast<int64_t>(runes.size()); }
  int64_t lines() const { return static_cast<int64_t>(starts.size()) - 1; }
  // Counts the runes that end at or before unit u. For a two-unit rune followed by x, unitOf is
  // {0, 2, 3}: u = 1 gives 0, inside the pair, u = 2 gives 1, and anything from 3 on gives 2, the
  // rune count.
  int64_t runeOfUnit(int64_t u) const {
    return std::upper_bound(unitOf.begin() + 1, unitOf.end(), u) - (unitOf.begin() + 1);
  }
  std::vector<int64_t> starts;  // of every line
  // Lines below the first clamp to 0 and lines past the last to the end of the text, as the rope's
  // LineStart does.
  int64_t lineStart(int64_t line) const {
    if (line <= 0) return 0;
    if (line >= static_cast<int64_t>(starts.size())) return static_cast<int64_t>(s.size());
    return starts[static_cast<size_t>(line)];
  }
};

// Heights of siblings differ by at most one, summaries add up, leaves are never empty.
void checkTree(const NodeRef& n) {
  // An ASSERT leaves only the current call, so after a failure in one subtree the callers still
  // check the rest and may report more.
  if (!n) return;
  if (n->isLeaf()) {
    ASSERT_FALSE(n->text().empty());
    // Recounts the text, which catches a leaf whose summary was derived by adding or subtracting
    // and no longer fits.
    ASSERT_EQ(n->sum(), Summarize(n->text()));
    ASSERT_EQ(n->height(), 1);
    return;
  }
  ASSERT_TRUE(n->left() && n->right());
  int hl = n->left()->height(), hr = n->right()->height();
  ASSERT_LE(std::abs(hl - hr), 1);
  ASSERT_EQ(n->height(), 1 + std::max(hl, hr));
  ASSERT_EQ(n->sum(), n->left()->sum() + n->right()->sum());
  checkTree(n->left());
  checkTree(n->right());
}

std::vector<std::string> leavesOf(const NodeRef& n) {
  std::vector<std::string> out;
  // The lambda calls itself, so it needs a std::function with a name it can capture by reference.
  std::function<void(const NodeRef&)> walk = [&](const NodeRef& m) {
    if (!m) return;
    if (m->isLeaf()) {
      out.push_back(m->text());
      return;
    }
    walk(m->left());
    walk(m->right());
  };
  walk(n);
  return out;
}

TEST(RopeTest, EmptyAndLines) {
  Text e = New("");
  EXPECT_EQ(e.Root(), nullptr);
  EXPECT_EQ(e.Len(), 0);
  EXPECT_EQ(e.LineCount(), 1);
  EXPECT_EQ(e.Line(0), "");
  EXPECT_EQ(e.ByteAt(0), 0);
  EXPECT_EQ(e.RuneAt(0), (std::pair<char32_t, int>{0, 0}));

  Text t = New("ab\ncd\nef\n");
  EXPECT_EQ(t.LineCount(), 4);
  EXPECT_EQ(t.LineEnd(3), t.Len());
  EXPECT_EQ(t.LineEnd(0), 2);
  EXPECT_EQ(t.Line(1), "cd");
  EXPECT_EQ(t.Line(3), "");
  EXPECT_EQ(t.LineStart(2), 6);
  EXPECT_EQ(t.LineStart(9), t.Len());
  EXPECT_EQ(t.LineOf(3), 1);
  // A reversed range is empty rather than swapped, unlike the rune version of Replace, which
  // orders its ends.
  EXPECT_EQ(t.Slice(4, 1), "");
  EXPECT_EQ(t.Slice(-5, 2), "ab");
  EXPECT_EQ(t.Slice(7, 100), "f\n");
}

TEST(RopeTest, BuildLeaves) {
  std::vector<size_t> sizes;
  for (const std::string& l : leavesOf(Build(std::string(10000, 'x')))) sizes.push_back(l.size());
  // 10000 = 2 * 4096 + 1808: only the last leaf may be short.
  EXPECT_EQ(sizes, (std::vector<size_t>{4096, 4096, 1808}));

  // A three-byte rune across byte 4096 stays in the first leaf.
  std::string s = std::string(4095, 'a') + "\xe2\x82\xac" + std::string(10, 'b');
  std::vector<std::string> ls = leavesOf(Build(s));
  ASSERT_EQ(ls.size(), 2u);
  EXPECT_EQ(ls[0].size(), 4098u);
  // An invalid byte is a rune of its own: the leaf ends right after it.
  s = std::string(4095, 'a') + "\xff" + "\x80" + std::string(10, 'b');
  ls = leavesOf(Build(s));
  // The target byte 4096 holds 0x80, which looks like the tail of a rune. Stepping back to 0xff
  // and decoding it as a single byte returns to 4096, so 0x80 opens the second leaf.
  EXPECT_EQ(ls[0].size(), 4096u);
  // 256 full leaves, enough to check balance over several levels.
  checkTree(Build(std::string(1 << 20, 'q')));
}

// Joining small pieces merges them into one leaf, so that typing a character at a time does
// not grow a leaf per keystroke; pieces too large together stay two leaves.
TEST(RopeTest, JoinMergesSmallLeaves) {
  EXPECT_EQ(leavesOf(Join(leaf("ab"), leaf("cd"))), (std::vector<std::string>{"abcd"}));
  std::string half(2048, 'h');
  EXPECT_EQ(leavesOf(Join(leaf(half), leaf(half))).size(), 1u) << "exactly kLeafBytes together";
  // One byte over the limit, 4097 together, keeps the leaves apart.
  EXPECT_EQ(leavesOf(Join(leaf(half), leaf(half + "x"))).size(), 2u);
  NodeRef typed;
  // Starts from a null tree, so the first insert also covers editing an empty text. Each later one
  // splits at the very end and merges its single byte into the existing leaf.
  for (int i = 0; i < 1000; i++) typed = ReplaceBytes(typed, i, i, "k");
  EXPECT_EQ(leavesOf(typed), (std::vector<std::string>{std::string(1000, 'k')}));
  NodeRef middle = Build("ad");
  // Splits "ad" into "a" and "d", merges "b" into the first and then "d" back in, which leaves the
  // single leaf "abd" for the next insert.
  middle = ReplaceBytes(middle, 1, 1, "b");
  middle = ReplaceBytes(middle, 2, 2, "c");
  EXPECT_EQ(leavesOf(middle), (std::vector<std::string>{"abcd"})) << "inserts inside a leaf too";
  checkTree(typed);
}

TEST(RopeTest, Conversions) {
  Text t = New("\xf0\x9f\x98\x80x");  // U+1F600 then x
  // The first rune takes four bytes and two UTF-16 units, so unit 1 falls inside its pair and maps
  // back to byte 0, while unit 2 is where x starts.
  EXPECT_EQ(t.UTF16(4), 2);
  EXPECT_EQ(t.FromUTF16(1), 0);
  EXPECT_EQ(t.FromUTF16(2), 4);
  EXPECT_EQ(t.FromUTF16(99), 5);
  EXPECT_EQ(RuneOfUnit(t.Root(), 1), 0);
  EXPECT_EQ(RuneOfUnit(t.Root(), 2), 1);
  EXPECT_EQ(ByteOfRune(t.Root(), 1), 4);
  EXPECT_EQ(ByteOfRune(t.Root(), 7), 5);
  EXPECT_EQ(ByteOfRune(t.Root(), -1), 0);

  // Each byte of an invalid sequence counts as one rune.
  EXPECT_EQ(Summarize("a\xff\xe2\x82z\n"), (Summary{6, 6, 6, 1}));
  // A three-byte rune of one unit and a four-byte rune of two: 7 bytes, 2 runes, 3 units.
  EXPECT_EQ(Summarize("\xe2\x82\xac\xf0\x9f\x98\x80"), (Summary{7, 2, 3, 0}));
}

// The leaf scans read runes and count line feeds as base's decoder does, on any bytes.
TEST(RopeTest, CountsAgreeWithDecoderOnAnyBytes) {
  std::mt19937 rng(5);
  // Lengths up to 40 run both the eight-byte loop and the tail after it. The range of hi is dense
  // in lead and continuation bytes, so well-formed, cut short and overlong sequences all turn up
  // often.
  std::uniform_int_distribution<int> len(0, 40), byte(0, 255), hi(0x80, 0xF5);
  // The last thousand are mostly ASCII, thick with line feeds and the bytes next to them,
  // which the eight-byte count must tell apart.
  const char feedy[] = {'\n', '\n', '\x0b', '\x09', 'a', '\x8a', '\x0a'};
  // Against the feed mask 0x0a, '\x8a' differs only in the high bit and '\x0b' only in the lowest,
  // the near misses that a careless zero-byte test would count.
  std::uniform_int_distribution<size_t> pick(0, sizeof feedy - 1);
  for (int k = 0; k < 4000; ++k) {
    std::string s;
    for (int i = len(rng); i > 0; --i)
      s.push_back(k >= 3000 ? feedy[pick(rng)] : static_cast<char>(k % 2 ? byte(rng) : hi(rng)));
    Summary want{static_cast<int64_t>(s.size()), 0, 0, std::count(s.begin(), s.end(), '\n')};
    std::vector<int64_t> starts;
    for (size_t i = 0; i < s.size();) {
      base::utf8::Decoded d = base::utf8::Decode(std::string_view(s).substr(i));
      starts.push_back(static_cast<int64_t>(i));
      ++want.Runes;
      want.Units += d.rune > 0xFFFF ? 2 : 1;
      i += d.size;
    }
    ASSERT_EQ(Summarize(s), want);
    // An empty s gives a null tree, but starts is empty too, so the loop below does nothing.
    NodeRef n = leaf(s);
    for (size_t r = 0; r < starts.size(); ++r) ASSERT_EQ(ByteOfRune(n, static_cast<int64_t>(r)), starts[r]);
  }
}

TEST(RopeTest, RuneAcrossLeaves) {
  // Each leaf is 4096 bytes, so Join cannot merge them, and the four-byte rune starting at 4094
  // lies half in each. Reading it takes bytes from both leaves.
  NodeRef n = Join(leaf(std::string(4094, 'a') + "\xf0\x9f"), leaf("\x98\x80" + std::string(4094, 'b')));
  // Guards the setup: if the leaves had merged, the checks below would no longer cross an edge.
  ASSERT_FALSE(n->isLeaf());
  Text t(n);
  EXPECT_EQ(t.RuneAt(4094), (std::pair<char32_t, int>{0x1F600, 4}));
  EXPECT_EQ(t.RuneBefore(4098), (std::pair<char32_t, int>{0x1F600, 4}));
  EXPECT_EQ(t.RuneBefore(0), (std::pair<char32_t, int>{0, 0}));
  EXPECT_EQ(t.RuneBefore(1), (std::pair<char32_t, int>{'a', 1}));
}

TEST(RopeTest, ReplaceOrdersAndClampsRunes) {
  NodeRef n = Build("0123456789");
  // The ends are swapped to [2, 5), so "234" goes.
  EXPECT_EQ(Text(Replace(n, 5, 2, "x")).String(), "01x56789");
  EXPECT_EQ(Text(Replace(n, 8, 50, "")).String(), "01234567");
  EXPECT_EQ(Text(Replace(n, -3, 1, "<")).String(), "<123456789");
  // By bytes the ends are not swapped: b below a removes nothing and the text goes in at 4.
  EXPECT_EQ(Text(ReplaceBytes(n, 4, 2, "!")).String(), "0123!456789");
}

TEST(RopeTest, SameIsIdentity) {
  Text a = New("hello");
  Text b = a;
  EXPECT_TRUE(a.Same(b));
  // Same compares trees, not contents: equal text built separately has a root of its own.
  EXPECT_FALSE(a.Same(New("hello")));
}

TEST(RopeTest, EachLineStops) {
  std::string s;
  for (int i = 0; i < 1000; ++i) s += "line " + std::to_string(i) + "\n";
  Text t = New(s);
  int calls = 0;
  t.EachLine(0, t.LineCount(), [&](int64_t i, int64_t, std::string_view) {
    ++calls;
    return i < 10;
  });
  EXPECT_EQ(calls, 11);
  calls = 0;
  t.EachLineBack(999, 0, [&](int64_t i, int64_t, std::string_view) {
    ++calls;
    return i > 990;
  });
  EXPECT_EQ(calls, 10);
}

// Lines longer than a batch and batches of many short lines both come out whole, forwards
// and backwards.
TEST(RopeTest, EachLineBatches) {
  std::string s;
  // Eight lines of 70000 bytes each span many leaves, while the others are 0 to 12 bytes long, so
  // empty lines are covered as well.
  for (int i = 0; i < 700; ++i) s += std::string(i % 97 == 0 ? 70000 : i % 13, 'a' + i % 26) + "\n";
  s += "tail";
  Text t = New(s);
  Model m(s);
  std::vector<std::pair<int64_t, std::string>> fwd, back;
  // Bounds outside the text are clamped: 700 feeds and the unended "tail" make 701 lines.
  t.EachLine(-4, 9999, [&](int64_t i, int64_t start, std::string_view line) {
    EXPECT_EQ(start, m.lineStart(i));
    fwd.emplace_back(i, std::string(line));
    return true;
  });
  ASSERT_EQ(fwd.size(), 701u);
  for (auto& [i, line] : fwd) ASSERT_EQ(line, t.Line(i)) << i;
  t.EachLineBack(9999, -1, [&](int64_t i, int64_t start, std::string_view line) {
    EXPECT_EQ(start, m.lineStart(i));
    back.emplace_back(i, std::string(line));
    return true;
  });
  ASSERT_EQ(back.size(), 701u);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, fwd);
  int n = 0;
  // The comma expression counts the call and returns true, so only the half-open range [5, 8) ends
  // the iteration.
  t.EachLine(5, 8, [&](int64_t, int64_t, std::string_view) { return ++n, true; });
  EXPECT_EQ(n, 3);
}

TEST(RopeTest, WriteToStopsOnShortWrite) {
  Text t = New(std::string(10000, 'z'));
  std::string got;
  auto [n, err] = WriteTo(t.Root(), [&](std::string_view p) -> base::Result<int64_t> {
    got.append(p);
    return static_cast<int64_t>(p.size());
  });
  EXPECT_EQ(n, 10000);
  EXPECT_FALSE(err);
  EXPECT_EQ(got, t.String());
  int calls = 0;
  auto [n2, err2] = WriteTo(t.Root(), [&](std::string_view p) -> base::Result<int64_t> {
    // The leaves hold 4096, 4096 and 1808 bytes. The second call takes 2048 of its piece, so the
    // total is 6144 and the third leaf is never offered.
    return ++calls == 2 ? static_cast<int64_t>(p.size() / 2) : static_cast<int64_t>(p.size());
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(n2, 4096 + 2048);
  ASSERT_TRUE(err2);
  EXPECT_EQ(err2->Message(), "short write");
  auto [n3, err3] = WriteTo(t.Root(), [](std::string_view) -> base::Result<int64_t> {
    return base::Err("disk full");
  });
  EXPECT_EQ(n3, 0);
  ASSERT_TRUE(err3);
  EXPECT_EQ(err3->Message(), "disk full");
}

// Random pieces of text: ASCII, line feeds, two-, three- and four-byte runes, and bytes that
// are never valid. Stray continuation bytes are left out: a caller never splits a rune, and
// one written before a lone lead byte would make the rune count depend on leaf edges.
std::string randomPiece(std::mt19937& rng, int maxRunes) {
  static const char* const kPieces[] = {"a", "b", "\n", " ", "\xc3\xa9", "\xe2\x82\xac",
                                        "\xf0\x9f\x98\x80", "\xff", "\xe2", "\xf0\x9f", "z\n"};
  // No piece begins with a continuation byte, so a truncated lead such as "\xe2" stays invalid
  // whatever follows it, and the counts of neighbouring pieces simply add up.
  std::uniform_int_distribution<int> len(0, maxRunes), pick(0, std::size(kPieces) - 1);
  std::string s;
  for (int i = len(rng); i > 0; --i) s += kPieces[pick(rng)];
  return s;
}

// Compares the whole text and its totals first, then twenty random positions, each tried through
// every conversion. Random rune offsets are turned into byte offsets through the model, so the
// byte-based calls are only asked about rune boundaries.
void checkAgainst(const Text& t, const Model& m, std::mt19937& rng) {
  ASSERT_EQ(t.String(), m.s);
  const NodeRef& n = t.Root();
  Summary want{static_cast<int64_t>(m.s.size()), m.runeCount(), m.unitOf.back(), m.lines()};
  ASSERT_EQ(n ? n->sum() : Summary{}, want);
  ASSERT_EQ(t.LineCount(), m.lines() + 1);
  // The ranges reach past both ends so that the clamping is tested too; rc is the same offset
  // clamped on the model's side.
  std::uniform_int_distribution<int64_t> rune(-2, m.runeCount() + 2);
  std::uniform_int_distribution<int64_t> unit(-2, m.unitOf.back() + 2);
  std::uniform_int_distribution<int64_t> line(-1, m.lines() + 2);
  for (int k = 0; k < 20; ++k) {
    int64_t r = rune(rng);
    int64_t rc = std::clamp<int64_t>(r, 0, m.runeCount());
    ASSERT_EQ(ByteOfRune(n, r), m.byteOf[static_cast<size_t>(rc)]) << r;
    int64_t u = unit(rng);
    // Only the lower end needs clamping here, as runeOfUnit already answers the rune count for
    // units past the end.
    int64_t ur = m.runeOfUnit(std::max<int64_t>(u, 0));
    ASSERT_EQ(RuneOfUnit(n, u), ur) << u;
    ASSERT_EQ(ByteOfUnit(n, u), m.byteOf[static_cast<size_t>(ur)]) << u;
    int64_t b = m.byteOf[static_cast<size_t>(rc)];
    ASSERT_EQ(Prefix(n, b), Summarize(std::string_view(m.s).substr(0, static_cast<size_t>(b))));
    ASSERT_EQ(t.UTF16(b), m.unitOf[static_cast<size_t>(rc)]);
    ASSERT_EQ(t.LineOf(b), std::count(m.s.begin(), m.s.begin() + b, '\n'));
    // At the end of the text the model has no rune to compare with, and at the start there is none
    // before it.
    if (rc < m.runeCount()) {
      ASSERT_EQ(t.RuneAt(b), (std::pair<char32_t, int>{m.runes[rc], m.sizes[rc]})) << b;
      ASSERT_EQ(t.ByteAt(b), static_cast<uint8_t>(m.s[b]));
    }
    if (rc > 0) {
      ASSERT_EQ(t.RuneBefore(b), (std::pair<char32_t, int>{m.runes[rc - 1], m.sizes[rc - 1]}));
    }
    int64_t l = line(rng);
    ASSERT_EQ(t.LineStart(l), m.lineStart(l)) << l;
    int64_t r2 = std::clamp<int64_t>(rune(rng), 0, m.runeCount());
    int64_t b2 = m.byteOf[static_cast<size_t>(r2)];
    // b2 may lie before b, which must give an empty slice.
    ASSERT_EQ(t.Slice(b, b2), b < b2 ? m.s.substr(b, b2 - b) : "");
  }
}

TEST(RopeTest, ModelProperty) {
  std::mt19937 rng(12345);
  // Pairs a text with the string it should hold, so that older trees can be read again after later
  // edits that share nodes with them.
  struct Kept {
    Text t;
    std::string s;
  };
  for (int round = 0; round < 6; ++round) {
    std::string start;
    // Round 0 starts from empty text; round 5 joins 15000 pieces and so begins with a tree of many
    // leaves.
    for (int k = 0; k < round * 3000; ++k) start += randomPiece(rng, 4);
    Text t = New(start);
    Model m(start);
    std::vector<Kept> kept;
    for (int step = 0; step < 150; ++step) {
      std::uniform_int_distribution<int64_t> rune(0, m.runeCount());
      int64_t a = rune(rng), b = rune(rng);
      // Large inserts now and then so leaves split and the tree grows.
      std::string ins = randomPiece(rng, step % 17 == 0 ? 3000 : 8);
      // Every third step edits by rune offsets and passes a and b unordered, since the rune
      // version sorts them itself. The other steps go through Text with byte offsets sorted
      // beforehand.
      if (step % 3 == 0) {
        t = Text(Replace(t.Root(), a, b, ins));
      } else {
        int64_t lo = std::min(a, b), hi = std::max(a, b);
        t = t.Replace(m.byteOf[lo], m.byteOf[hi], ins);
      }
      int64_t lo = std::min(a, b), hi = std::max(a, b);
      // The same edit on the plain string, cut at rune starts taken from the model, gives the
      // expected text without using any rope code.
      std::string next = m.s.substr(0, m.byteOf[lo]) + ins + m.s.substr(m.byteOf[hi]);
      m = Model(next);
      // Checks the shape before the contents, after every edit, so a lost balance or a stale count
      // shows up at the step that caused it.
      checkTree(t.Root());
      checkAgainst(t, m, rng);
      if (step % 10 == 0) kept.push_back({t, m.s});
    }
    // Old versions are untouched by the edits made after them.
    for (const Kept& k : kept) ASSERT_EQ(k.t.String(), k.s);
  }
}

}  // namespace
}  // namespace vexa::rope
