/*
 * Checks buffer, graphemes and heights first on small texts with hand-worked answers, then on
 * seeded random input against a second source for the same answer. Rope mode is held against plain
 * mode, an edited paragraph table against one built afresh, the height index against a plain sum,
 * UTF-16 offsets against Node, and grapheme and word moves against ICU. The random texts come from
 * generate() or a short list of word characters. Questions asked between edits fill the caches, so
 * the next round also tests that a change drops or moves what was remembered. Constant seeds make
 * a failing round repeat.
 */
#include "vexa/ui/fieldbuf.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>

#include "base/process.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"
#include "base/utf8.h"
#include "vexa/internal/text/engine.h"

namespace vexa::ui {
namespace {

// The position part of a paragraph. A paragraph owns its layout through a unique_ptr and so can't
// be copied, while these can be collected and compared freely.
struct entry {
  int rune, byte, units;
};

// Reads the stored starts straight from paras, which hold positions in plain mode only; for a
// rope-mode buffer ask start() and byteStart() instead.
std::vector<entry> table(const buffer& b) {
  std::vector<entry> out;
  for (const paragraph& p : b.paras) out.push_back({p.rune, p.byte, p.units});
  return out;
}

bool operator==(const entry& a, const entry& b) { return a.rune == b.rune && a.byte == b.byte && a.units == b.units; }

TEST(UIFieldBuffer, CountsAndParagraphs) {
  buffer b;
  b.set("");
  EXPECT_EQ(b.paragraphs(), 1);
  EXPECT_EQ(b.n, 0);
  EXPECT_EQ(b.units, 0);
  EXPECT_EQ(b.wordAt(0), (std::pair<int, int>{0, 0}));

  b.set("a\n");
  ASSERT_EQ(b.paragraphs(), 2);
  EXPECT_TRUE(table(b)[1] == (entry{2, 2, 2})) << "the empty last paragraph";
  EXPECT_EQ(b.text(0), "a");
  EXPECT_EQ(b.text(1), "");
  EXPECT_EQ(b.para(1), 0) << "the line feed belongs to the paragraph it ends";
  EXPECT_EQ(b.para(2), 1);

  // One code point that takes four UTF-8 bytes and two UTF-16 units, so the three kinds of offset
  // differ. UTF-16 offset 1 lies between the two surrogates and rounds down to code point 0.
  b.set("\U0001F600");
  EXPECT_EQ(b.n, 1);
  EXPECT_EQ(b.units, 2);
  EXPECT_EQ(b.runeAtUTF16(1), 0) << "inside the pair";
  EXPECT_EQ(b.runeAtUTF16(2), 1);
  EXPECT_EQ(b.utf16At(1), 2);
  EXPECT_EQ(b.byteOf(1), 4);

  // The literal is split because b is a hex digit and would otherwise be read as part of the \x
  // escape. slice() must give the stray byte back as it was, not a replacement character.
  b.set("a\xff" "b");
  EXPECT_EQ(b.n, 3) << "a stray byte is one code point";
  EXPECT_EQ(b.units, 3);
  EXPECT_EQ(b.slice(1, 3), "\xff" "b");
}

TEST(UIFieldBuffer, ReplaceRewritesOnlyTheSegmentsAfterTheEdit) {
  buffer b;
  b.set("a\nb\nc");
  uint64_t v = b.version;
  // Code points 2 to 3 are the "b", the whole of paragraph 1. That one entry gives way to two,
  // starting at 2 and 4, and the last paragraph moves from 4 to 6.
  replaced r = b.replace(2, 3, "x\ny");
  EXPECT_EQ(b.string(), "a\nx\ny\nc");
  EXPECT_EQ(b.version, v + 1);
  EXPECT_EQ(r.first, 1);
  ASSERT_EQ(r.old.size(), 1u);
  // The replaced entry is handed out with its old start, not one adjusted to the edit.
  EXPECT_EQ(r.old[0].rune, 2);
  EXPECT_EQ(r.after, 2);
  ASSERT_EQ(b.paragraphs(), 4);
  EXPECT_TRUE(table(b)[3] == (entry{6, 6, 6})) << "the last paragraph moved by two in every unit";
  EXPECT_TRUE(table(b)[2] == (entry{4, 4, 4}));

  // A replacement that joins paragraphs, and one of a multi-byte text.
  b.replace(1, 4, "é");
  // The range 1 to 4 held "\nx\n", so two line feeds go and four paragraphs become two. The é is
  // one code point and one unit but two bytes, hence a last start of 4, 5 and 4.
  EXPECT_EQ(b.string(), "aéy\nc");
  EXPECT_EQ(b.paragraphs(), 2);
  EXPECT_TRUE(table(b)[1] == (entry{4, 5, 4}));
}

TEST(UIFieldBuffer, WordsAndGraphemes) {
  buffer b;
  // The words stand at 2 to 5 and 6 to 9. Moving forward skips the leading spaces and stops at a
  // word's end, moving back stops at a word's start, and an offset past the text is answered with
  // the last word.
  b.set("  foo bar");
  EXPECT_EQ(b.nextWord(0), 5) << "right after the first word";
  EXPECT_EQ(b.prevWord(9), 6) << "right before the second word";
  EXPECT_EQ(b.wordAt(3), (std::pair<int, int>{2, 5}));
  EXPECT_EQ(b.wordAt(99), (std::pair<int, int>{6, 9}));

  b.set("ab\ncd");
  EXPECT_EQ(b.wordAt(1), (std::pair<int, int>{0, 2})) << "a line feed is a hard boundary";
  EXPECT_EQ(b.wordAt(3), (std::pair<int, int>{3, 5}));
  EXPECT_EQ(b.wordAt(2), (std::pair<int, int>{2, 2})) << "on the line feed itself";
  graphemes g;
  EXPECT_EQ(g.prev(b, 3), 2) << "the start of a paragraph goes back onto the line feed";
  EXPECT_EQ(g.next(b, 2), 3);

  // The code points are e, the mark, x, CR, LF and y. g was last asked about paragraph 0 of the
  // earlier text, so its cache must notice the new version. Going back from 5, the start of a
  // paragraph, crosses both CR and LF to 3, where a lone line feed would be one step.
  b.set("e\u0301x\r\ny");
  EXPECT_EQ(g.next(b, 0), 2) << "a letter with its combining mark";
  EXPECT_EQ(g.next(b, 3), 5) << "CR LF is one cluster";
  EXPECT_EQ(g.prev(b, 5), 3);
}

TEST(UIFieldBuffer, HeightIndex) {
  std::vector<paragraph> ps(3);
  ps[0].h = 10;
  ps[2].h = 20;
  heights h;
  h.est = 15;
  // The unmeasured paragraph counts as 15, so the tops are 0, 10 and 25, and top(3), one past the
  // last paragraph, is the whole height of 45. at(24) falls in the span from 10 to 25; positions
  // outside the text go to the first or last paragraph.
  h.reset(ps);
  EXPECT_EQ(h.top(0), 0);
  EXPECT_EQ(h.top(1), 10);
  EXPECT_EQ(h.top(2), 25);
  EXPECT_EQ(h.top(3), 45);
  EXPECT_EQ(h.at(24), 1);
  EXPECT_EQ(h.at(-5), 0);
  EXPECT_EQ(h.at(1000), 2);
  // add() takes differences, not new values: 5 more of measured height and one unmeasured
  // paragraph fewer. The top of paragraph 2 becomes 10 + 5.
  h.add(1, 5, -1);  // paragraph 1 measured at 5
  EXPECT_EQ(h.top(2), 15);
  EXPECT_EQ(h.unknownCount(), 0);
  EXPECT_EQ(h.measuredSum(), 35);

  heights none;
  // With est left at 0 the single paragraph has no height at all, and at() must still answer a
  // valid index.
  none.reset(std::vector<paragraph>(1));
  EXPECT_EQ(none.at(3), 0);
}

// Tops asked for between changes stay those of the changed index: a change drops exactly the
// tops after it.
TEST(UIFieldBuffer, KeptTopsFollowChanges) {
  std::mt19937 rng(3);
  // More tops than the 64 kept slots: tops 6 and 70 share a slot, so a kept top must be told apart
  // by its paragraph.
  const int P = 90;
  heights h;
  h.reset(std::vector<paragraph>(P));
  h.est = 7;
  std::vector<double> measured(P, 0);
  std::vector<int> unknown(P, 1);
  for (int step = 0; step < 2000; step++) {
    int p = static_cast<int>(rng() % P);
    if (rng() % 3 == 0) {
      double d = static_cast<double>(rng() % 9) - 4;
      // The first change of a paragraph turns it from unmeasured to measured; later ones alter
      // only its height. The count must go down just once.
      int u = unknown[static_cast<size_t>(p)] ? -1 : 0;
      h.add(p, d, u);
      measured[static_cast<size_t>(p)] += d;
      unknown[static_cast<size_t>(p)] += u;
    }
    // est is a plain field, so the index isn't told of the change. A kept top has to be compared
    // with the current est before it is used.
    if (rng() % 50 == 0) h.est = static_cast<double>(rng() % 10);
    for (int k = 0; k < 4; k++) {
      int q = static_cast<int>(rng() % (P + 1));
      double want = 0;
      for (int i = 0; i < q; i++) want += measured[static_cast<size_t>(i)] + h.est * unknown[static_cast<size_t>(i)];
      // Exact comparison of doubles works here because heights and estimates are small whole
      // numbers, whose sums carry no rounding.
      ASSERT_EQ(h.top(q), want) << "top " << q << " at step " << step;
    }
  }
}

// Generated texts: ASCII, two-byte and three-byte letters, astral characters, combining
// marks, line feeds and carriage returns.
std::string generate(std::mt19937& rng, int len) {
  // len counts segments, not code points: the thumb with its skin tone adds two code points, eight
  // bytes and four units. Every segment is valid UTF-8, so texts made here hold no stray bytes.
  static const char* segments[] = {"a", "b", " ", "\n", "é", "ж", "中", "\U0001F600", "\U0001F44D\U0001F3FD",
                                 "e\u0301", "\r\n", "1", "_", "-", "!", "\u05D0", "x"};
  std::string s;
  for (int i = 0; i < len; i++) s += segments[rng() % (sizeof(segments) / sizeof(*segments))];
  return s;
}

// A buffer in rope mode answers every question as the same text in plain mode.
TEST(UIFieldBuffer, RopeModeAgreesWithPlainMode) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; round++) {
    std::string s = generate(rng, static_cast<int>(rng() % 60));
    buffer plain, roped;
    plain.set(s);
    roped.setSnapshot(TextSnapshot::Of(s));
    for (int edit = 0; edit < 8; edit++) {
      ASSERT_EQ(plain.n, roped.n);
      ASSERT_EQ(plain.units, roped.units);
      ASSERT_EQ(plain.paragraphs(), roped.paragraphs());
      ASSERT_EQ(plain.string(), roped.string());
      for (int p = 0; p < plain.paragraphs(); p++) {
        ASSERT_EQ(plain.start(p), roped.start(p));
        ASSERT_EQ(plain.next(p), roped.next(p));
        ASSERT_EQ(plain.text(p), roped.text(p));
      }
      for (int i = 0; i <= plain.n; i++) {
        ASSERT_EQ(plain.para(i), roped.para(i)) << i;
        ASSERT_EQ(plain.byteOf(i), roped.byteOf(i)) << i;
        ASSERT_EQ(plain.utf16At(i), roped.utf16At(i)) << i;
        // Asked back right after, as the input method does, and one unit on.
        int u = roped.utf16At(i);
        // Asking for u + 1 right after u was remembered catches an answer that reuses the
        // remembered code point too freely. It is still i inside a surrogate pair and i + 1 after
        // a one-unit character; at i = n it lies past the end, where both modes must also agree.
        ASSERT_EQ(plain.runeAtUTF16(u + 1), roped.runeAtUTF16(u + 1)) << i;
        ASSERT_EQ(plain.runeAtUTF16(u), roped.runeAtUTF16(u)) << i;
        ASSERT_EQ(plain.nextWord(i), roped.nextWord(i)) << i;
        ASSERT_EQ(plain.prevWord(i), roped.prevWord(i)) << i;
        ASSERT_EQ(plain.wordAt(i), roped.wordAt(i)) << i;
        ASSERT_EQ(plain.runeAt(i), roped.runeAt(i)) << i;
      }
      for (int u = 0; u <= plain.units; u++) ASSERT_EQ(plain.runeAtUTF16(u), roped.runeAtUTF16(u)) << u;
      int a = plain.n ? static_cast<int>(rng() % static_cast<unsigned>(plain.n + 1)) : 0;
      // z is not clamped and can lie up to three past the end, so both modes must treat such a
      // range alike.
      int z = a + static_cast<int>(rng() % 4);
      std::string ins = generate(rng, static_cast<int>(rng() % 4));
      // Leaves a remembered unit offset behind for the edit to outdate. The text before a is
      // unchanged, so the same offset must still lead to a afterwards.
      int before = roped.utf16At(a);
      replaced rp = plain.replace(a, z, ins), rr = roped.replace(a, z, ins);
      ASSERT_EQ(plain.runeAtUTF16(before), roped.runeAtUTF16(before)) << "units asked before the edit";
      ASSERT_EQ(rp.first, rr.first);
      ASSERT_EQ(rp.old.size(), rr.old.size());
      ASSERT_EQ(rp.after, rr.after);
    }
  }
}

// Paragraph starts remembered in rope mode stay right whether an edit falls inside, before or
// after the paragraphs asked for so far.
TEST(UIFieldBuffer, RememberedStartsFollowEdits) {
  std::mt19937 rng(5);
  std::string s;
  for (int i = 0; i < 200; i++) s += generate(rng, 3) + "\n";
  buffer plain, roped;
  plain.set(s);
  roped.setSnapshot(TextSnapshot::Of(s));
  for (int step = 0; step < 400; step++) {
    int P = plain.paragraphs();
    int p = static_cast<int>(rng() % static_cast<unsigned>(P));
    // The bound is drawn again before each pass, so the run of neighbouring paragraphs ends by
    // chance, after five at most.
    for (int q = p; q < std::min(P, p + static_cast<int>(rng() % 6)); q++) {
      ASSERT_EQ(plain.start(q), roped.start(q)) << "paragraph " << q << " at step " << step;
      ASSERT_EQ(plain.next(q), roped.next(q)) << "paragraph " << q << " at step " << step;
    }
    int a = static_cast<int>(rng() % static_cast<unsigned>(plain.n + 1));
    int z = std::min(plain.n, a + static_cast<int>(rng() % 8));
    std::string ins = generate(rng, static_cast<int>(rng() % 4));
    plain.replace(a, z, ins);
    roped.replace(a, z, ins);
  }
}

// The paragraph table after edits equals the table built from the text afresh.
TEST(UIFieldBuffer, EditedTableEqualsAFreshOne) {
  std::mt19937 rng(11);
  buffer b;
  b.set(generate(rng, 30));
  for (int i = 0; i < 300; i++) {
    int a = static_cast<int>(rng() % static_cast<unsigned>(b.n + 1));
    int z = std::min(b.n, a + static_cast<int>(rng() % 5));
    // The same buffer goes through all the edits, so a table entry shifted wrongly once would stay
    // wrong and show up in the comparison.
    b.replace(a, z, generate(rng, static_cast<int>(rng() % 3)));
    buffer fresh;
    fresh.set(b.string());
    ASSERT_EQ(b.n, fresh.n);
    ASSERT_EQ(b.units, fresh.units);
    auto t = table(b), f = table(fresh);
    ASSERT_EQ(t.size(), f.size());
    for (size_t k = 0; k < t.size(); k++) ASSERT_TRUE(t[k] == f[k]) << "entry " << k << " after edit " << i;
  }
}

// Hex keeps each text on one line of the input, whatever line feeds it holds; é is sent as c3a9.
// The loop takes unsigned bytes, since a negative char would index outside the digits.
std::string hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// UTF-16 offsets of every code-point prefix against the string lengths of Node.
TEST(UIFieldBuffer, UTF16OffsetsAgreeWithNode) {
  NEED_PACKAGES(base::testutil::Missing("node", "nodejs"));
  auto node = base::LookPath("node");
  std::mt19937 rng(3);
  std::vector<std::string> texts;
  std::string input;
  for (int i = 0; i < 60; i++) {
    texts.push_back(generate(rng, static_cast<int>(rng() % 40)));
    input += hex(texts.back()) + "\n";
  }
  base::ProcessSpec spec;
  // The script prints one line per text. Iterating a string goes by code points, and c.length is 1
  // or 2 units, so "a", an emoji and "b" give 0,1,3,4. slice(0, -1) drops the empty piece after
  // the last line feed, while an empty text keeps its blank line and gives 0.
  spec.argv = {*node, "-e",
               "const lines = require('fs').readFileSync(0, 'utf8').split('\\n');"
               "for (const l of lines.slice(0, -1)) {"
               "  const s = Buffer.from(l, 'hex').toString('utf8');"
               "  const out = [0]; let n = 0;"
               "  for (const c of s) { n += c.length; out.push(n); }"
               "  console.log(out.join(','));"
               "}"};
  spec.stdin_data = input;
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto r = base::RunProcess(spec);
  ASSERT_TRUE(r && r->Success()) << (r ? r->stderr_data : r.error().Message());
  std::istringstream lines(r->stdout_data);
  for (const std::string& t : texts) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<int> want;
    std::istringstream parts(line);
    for (std::string v; std::getline(parts, v, ',');) want.push_back(std::stoi(v));
    buffer b;
    b.set(t);
    ASSERT_EQ(static_cast<int>(want.size()), b.n + 1) << t;
    EXPECT_EQ(b.units, want.back());
    for (int i = 0; i <= b.n; i++) {
      ASSERT_EQ(b.utf16At(i), want[static_cast<size_t>(i)]) << t << " at " << i;
      ASSERT_EQ(b.runeAtUTF16(want[static_cast<size_t>(i)]), i);
      // A step of two units marks a surrogate pair, whose middle must round down to the code point
      // it belongs to.
      if (i < b.n && want[static_cast<size_t>(i) + 1] - want[static_cast<size_t>(i)] == 2) {
        ASSERT_EQ(b.runeAtUTF16(want[static_cast<size_t>(i)] + 1), i) << "a unit inside a pair";
      }
    }
  }
}

// Boundaries of ICU's break iterator for a text, as code-point offsets; with word rules,
// only the ends of segments that are words, and their starts.
struct icuBreaks {
  std::vector<int> all, wordStarts, wordEnds;
};

// ICU counts in UTF-16 units and the buffer in code points, so runeOfUnit notes the code point of
// each unit while the UTF-16 text is built.
icuBreaks icu(const std::string& s, UBreakIteratorType type) {
  std::u32string runes = base::utf8::ToRunes(s);
  std::u16string u16;
  std::vector<int> runeOfUnit;
  for (size_t i = 0; i < runes.size(); i++) {
    char32_t r = runes[i];
    if (r > 0xFFFF) {
      // U+1F600 less 0x10000 is 0xF600: the upper bits 0x3D give D83D and the lower ten, 0x200,
      // give DE00. Both units are entered under the same code point.
      u16 += static_cast<char16_t>(0xD800 + ((r - 0x10000) >> 10));
      u16 += static_cast<char16_t>(0xDC00 + ((r - 0x10000) & 0x3FF));
      runeOfUnit.push_back(static_cast<int>(i));
    } else {
      u16 += static_cast<char16_t>(r);
    }
    runeOfUnit.push_back(static_cast<int>(i));
  }
  // The last boundary lies at the end of the text, one past the last unit, and needs an entry too.
  runeOfUnit.push_back(static_cast<int>(runes.size()));
  UErrorCode err = U_ZERO_ERROR;
  // The iterator reads u16 in place, so the string must stay unchanged until ubrk_close.
  UBreakIterator* it = ubrk_open(type, "en", reinterpret_cast<const UChar*>(u16.data()),
                                 static_cast<int32_t>(u16.size()), &err);
  icuBreaks out;
  if (U_FAILURE(err)) {
    ADD_FAILURE() << u_errorName(err);
    return out;
  }
  int prev = 0;
  for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) {
    int r = runeOfUnit[static_cast<size_t>(b)];
    out.all.push_back(r);
    // The rule status describes the segment that ends at b. Spaces and punctuation have a status
    // below UBRK_WORD_NUMBER and are left out; the boundary at 0 ends no segment.
    if (type == UBRK_WORD && b > 0 && ubrk_getRuleStatus(it) >= UBRK_WORD_NUMBER) {
      out.wordStarts.push_back(prev);
      out.wordEnds.push_back(r);
    }
    prev = r;
  }
  ubrk_close(it);
  return out;
}

// Grapheme moves against ICU's character iterator, and word moves against its word iterator
// on texts whose characters the two word rules treat alike (letters, digits, underscores,
// spaces, line feeds and punctuation that is no part of a word in either).
TEST(UIFieldBuffer, MovesAgreeWithICUBreakIterators) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; round++) {
    std::string s = generate(rng, static_cast<int>(rng() % 40));
    buffer b, roped;
    b.set(s);
    roped.setSnapshot(TextSnapshot::Of(s));
    // A graphemes remembers paragraph and version but not which buffer they came from, so each
    // buffer gets its own.
    graphemes g, gr;
    icuBreaks c = icu(s, UBRK_CHARACTER);
    for (int i = 0; i <= b.n; i++) {
      auto up = std::upper_bound(c.all.begin(), c.all.end(), i);
      int want = up == c.all.end() ? b.n : *up;
      ASSERT_EQ(g.next(b, i), want) << s << " next of " << i;
      auto down = std::lower_bound(c.all.begin(), c.all.end(), i);
      int back = i == 0 ? 0 : *(down - 1);
      ASSERT_EQ(g.prev(b, i), back) << s << " prev of " << i;
      ASSERT_EQ(gr.prev(roped, i), back) << s << " prev of " << i << " in rope mode";
    }
  }
  static const char* wordy[] = {"a", "Q", "ж", "7", " ", "\n", "-", "!", "(", ")", "#", "é"};
  for (int round = 0; round < 200; round++) {
    std::string s;
    int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; i++) s += wordy[rng() % (sizeof(wordy) / sizeof(*wordy))];
    buffer b;
    b.set(s);
    icuBreaks w = icu(s, UBRK_WORD);
    for (int i = 0; i <= b.n; i++) {
      // The next word move goes to the first word end after i, or to the end of the text; the
      // previous one goes to the last word start before i, or to 0. In "a-7" the move on from 1
      // gives 3 and the move back from 2 gives 0.
      auto end = std::upper_bound(w.wordEnds.begin(), w.wordEnds.end(), i);
      ASSERT_EQ(b.nextWord(i), end == w.wordEnds.end() ? b.n : *end) << s << " next word of " << i;
      auto start = std::lower_bound(w.wordStarts.begin(), w.wordStarts.end(), i);
      ASSERT_EQ(b.prevWord(i), start == w.wordStarts.begin() ? 0 : *(start - 1)) << s << " previous word of " << i;
    }
  }
}

}  // namespace
}  // namespace vexa::ui
