/*
 * Checks the sixel converter by exact output bytes, kept images and leftover state. redSixel
 * supplies a picture with known pixels, pieces takes converted output apart into control keys and
 * payloads, and inflate undoes the compression so that pixels can be compared. Because held bytes
 * and kept images carry over between calls, independent cases get a fresh sixelConv, while the
 * chunk tests feed one converter repeatedly and depend on that carry-over.
 */
#include "internal/dravo/client/sixelconv.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/base64.h"

namespace dravo::client {
namespace {

const std::string kESC = "\x1b";
const std::string kST = "\x1b\\";

// A 100 x 45 pixel sixel in colour register 1, painted solid red.
std::string redSixel() {
  // The raster attributes declare 100 x 45 pixels, and colour 1 is defined as RGB in percent, so
  // 100;0;0 is full red.
  std::string data = "\"1;1;100;45#1;2;100;0;0";
  for (int band = 0; band < 8; ++band) {
    // "~" sets all six pixels of a column and "!100" repeats it. Eight bands cover 48 pixel rows,
    // enough for the declared 45.
    data += "#1!100~";
    if (band < 7) data += "-";
  }
  return "0;1q" + data;
}

// The kitty pieces of a converted image: their control keys and payloads.
struct piece {
  std::string ctrl;
  std::string data;
};
std::vector<piece> pieces(std::string_view out) {
  std::vector<piece> v;
  size_t at = 0;
  while ((at = out.find("\x1b_G", at)) != std::string_view::npos) {
    size_t semi = out.find(';', at);
    size_t end = out.find(kST, at);
    // Skips the three bytes ESC _ G and splits at the first semicolon. This expects well-formed
    // pieces, with a semicolon and an ST; text between pieces is ignored.
    v.push_back({std::string(out.substr(at + 3, semi - at - 3)),
                 std::string(out.substr(semi + 1, end - semi - 1))});
    at = end + 2;
  }
  return v;
}

std::string inflate(std::string_view z, size_t size) {
  std::string out(size, '\0');
  uLongf n = size;
  // The size must be at least the unpacked length, or uncompress fails and the result is empty. A
  // shorter picture shows up as a shorter string, which the caller's size check catches.
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()),
                 z.size()) != Z_OK) {
    return "";
  }
  out.resize(n);
  return out;
}

TEST(SixelConv, PlainOutputIsTheSameBufferAndIsObserved) {
  sixelConv c;
  // A kitty image in plain output: no ESC P, so the fast path, yet the scanner sees it.
  std::string in = "text " + kESC + "_Ga=T,f=100,i=7,c=4;AAAA" + kST + " more text, long enough";
  const char* data = in.data();
  std::string out = c.convert(std::move(in), 8, 16);
  // Equal pointers prove the move. The input has to be too long for the string's inline storage,
  // because a short string is copied even when moved.
  EXPECT_EQ(out.data(), data);
  ASSERT_EQ(c.keep.list.size(), 1u);
  EXPECT_EQ(c.keep.list[0].id, 7u);
  EXPECT_EQ(c.keep.list[0].cols, 4);
}

TEST(SixelConv, ImageWithoutCellSize) {
  sixelConv c;
  std::string out = c.convert("a" + kESC + "P" + redSixel() + kST + "b", 0, 0);
  ASSERT_TRUE(out.starts_with("a" + kESC + "_Ga=T,f=32,o=z,C=1,q=2,s=100,v=45,m=0;")) << out;
  // Without a cell size 10 x 20 is assumed: 45 pixels need 3 rows, hence three ESC D, and 100
  // pixels give the 10 columns checked at the end.
  EXPECT_TRUE(out.ends_with(kST + "\r" + kESC + "D" + kESC + "D" + kESC + "D" + "b"));
  std::vector<piece> ps = pieces(out);
  ASSERT_EQ(ps.size(), 1u);
  auto z = base::base64::Decode(ps[0].data);
  ASSERT_TRUE(z.has_value());
  // Four bytes per pixel; the first and last pixel must both be opaque red, so the whole height
  // was painted.
  std::string rgba = inflate(*z, 100 * 45 * 4);
  ASSERT_EQ(rgba.size(), 100u * 45 * 4);
  EXPECT_EQ(rgba.substr(0, 4), std::string("\xff\x00\x00\xff", 4));
  EXPECT_EQ(rgba.substr(rgba.size() - 4), std::string("\xff\x00\x00\xff", 4));
  // The converted image is kept, as the kitty text alone, for the next snapshot.
  ASSERT_EQ(c.keep.list.size(), 1u);
  EXPECT_EQ(c.keep.list[0].cols, 10);
  EXPECT_EQ(c.keep.list[0].id, 0u);
  EXPECT_TRUE(c.keep.list[0].data.starts_with(kESC + "_Ga=T"));
  EXPECT_TRUE(c.keep.list[0].data.ends_with(kST));
  EXPECT_EQ(c.keep.total, c.keep.list[0].data.size());
}

TEST(SixelConv, CellSizeDecidesTheCells) {
  sixelConv c;
  std::string out = c.convert(kESC + "P" + redSixel() + kST, 8, 16);
  // 45 / 16 -> 3 rows; 100 / 8 -> 13 columns.
  EXPECT_TRUE(out.ends_with("\r" + kESC + "D" + kESC + "D" + kESC + "D"));
  // The check above would also accept a longer run of ESC D; this one rules out a fourth.
  EXPECT_FALSE(out.ends_with("\r" + kESC + "D" + kESC + "D" + kESC + "D" + kESC + "D"));
  ASSERT_EQ(c.keep.list.size(), 1u);
  EXPECT_EQ(c.keep.list[0].cols, 13);
}

TEST(SixelConv, AnySplitGivesTheSameOutput) {
  // The second sixel is ended by the ESC of "[0m" instead of an ST, so the cuts cover both kinds
  // of ending.
  const std::string whole = "before " + kESC + "P" + redSixel() + kST + " after " + kESC +
                            "[1m" + kESC + "P0;1q\"1;1;4;6#1~~~~" + kESC + "[0m end";
  sixelConv ref;
  const std::string want = ref.convert(whole, 8, 16);
  ASSERT_EQ(pieces(want).size(), 2u);
  // One cut at every place, then cuts into three around the introducer and the ends.
  std::vector<std::vector<size_t>> cuts;
  for (size_t i = 1; i < whole.size(); ++i) cuts.push_back({i});
  size_t dcs = whole.find(kESC + "P"), st = whole.find(kST);
  // These put the pieces of a sequence into chunks of their own: the P alone, the sixel from its P
  // up to the ESC of the ST, a cut inside the parameters, and the final backslash alone.
  cuts.push_back({dcs + 1, dcs + 2});
  cuts.push_back({dcs + 1, st + 1});
  cuts.push_back({dcs + 4, st});
  cuts.push_back({st + 1, st + 2});
  for (const auto& at : cuts) {
    sixelConv c;
    std::string got;
    size_t from = 0;
    for (size_t cut : at) {
      got += c.convert(whole.substr(from, cut - from), 8, 16);
      from = cut;
    }
    got += c.convert(whole.substr(from), 8, 16);
    EXPECT_EQ(got, want) << "cut at " << at[0];
    // Nothing may stay behind once the whole text has been fed, wherever it was cut.
    EXPECT_TRUE(c.held.empty());
    EXPECT_EQ(c.keep.list.size(), 2u) << "cut at " << at[0];
  }
}

TEST(SixelConv, Endings) {
  struct tc {
    std::string name, in, want;
  };
  // "+" and "$" are neither parameter bytes nor "q", so those sequences come out unchanged. CAN
  // and SUB remove the sixel along with themselves. An image without a size covers no cells and
  // does not even move the cursor.
  std::vector<tc> cases = {
      {"not a sixel introducer", "x" + kESC + "P+q" + kST + "y", "x" + kESC + "P+q" + kST + "y"},
      {"parameters then no q", kESC + "P1;2$" + kST, kESC + "P1;2$" + kST},
      {"cancelled by CAN", "a" + kESC + "P0;1q#1~~~\x18" + "b", "ab"},
      {"cancelled by SUB", "a" + kESC + "P0;1q#1~~~\x1a" + "b", "ab"},
      {"no size vanishes", "a" + kESC + "Pq" + kST + "b", "ab"},
  };
  for (const auto& t : cases) {
    sixelConv c;
    EXPECT_EQ(c.convert(t.in, 8, 16), t.want) << t.name;
    EXPECT_TRUE(c.held.empty()) << t.name;
  }
}

TEST(SixelConv, OtherEscapeEndsTheImageAndStays) {
  sixelConv c;
  std::string out = c.convert(kESC + "P0;1q\"1;1;4;6#1~~~~" + kESC + "[31mred", 8, 16);
  EXPECT_EQ(pieces(out).size(), 1u);
  // Six pixels in cells of 16 take one row, so a single ESC D precedes the colour sequence, whose
  // ESC must survive.
  EXPECT_TRUE(out.ends_with("\r" + kESC + "D" + kESC + "[31mred")) << out;
}

TEST(SixelConv, ChunkEndingInEscapeHoldsIt) {
  sixelConv c;
  EXPECT_EQ(c.convert("abc" + kESC, 8, 16), "abc");
  EXPECT_EQ(c.held, kESC);
  std::string out = c.convert("P0;1q\"1;1;4;6#1~~~~" + kST + "z", 8, 16);
  EXPECT_EQ(pieces(out).size(), 1u);
  EXPECT_TRUE(out.ends_with("z"));
  // A held ESC that turns out to start something else comes out unchanged.
  EXPECT_EQ(c.convert("q" + kESC, 8, 16), "q");
  // This chunk has no ESC of its own; the held one is put in front of it before the search.
  EXPECT_EQ(c.convert("[0m", 8, 16), kESC + "[0m");
}

TEST(SixelConv, TallImageMovesAtMost296Lines) {
  sixelConv c;
  // 20000 pixels in cells of 20 would be 1000 rows; the cap leaves 296.
  std::string out = c.convert(kESC + "P0;1q\"1;1;1;20000#1~" + kST, 10, 20);
  // Too tall to decode: no picture, but the cursor still moves as far as the cap allows.
  EXPECT_TRUE(pieces(out).empty());
  std::string down;
  for (int i = 0; i < 296; ++i) down += kESC + "D";
  EXPECT_EQ(out, "\r" + down);
  EXPECT_TRUE(c.keep.list.empty());
}

TEST(SixelConv, HugeRasterSizesAreCapped) {
  struct tc {
    std::string raster;
    int cellW, cellH, downs;
  };
  // Sizes beyond any image still give the capped cursor movement instead of vanishing.
  for (const tc& t : std::vector<tc>{{"1;1;2147483647;1", 8, 16, 1},
                                     {"1;1;1;2147483647", 8, 16, 296},
                                     {"1;1;2147483647;2147483647", 1, 1, 296},
                                     {"1;1;2147483647;2147483647", 0, 0, 296}}) {
    // The first size is huge only in width, so its height of 1 moves one line. The others exceed
    // the cap in rows; the last also goes through the assumed cell size.
    sixelConv c;
    std::string out = c.convert(kESC + "P0;1q\"" + t.raster + "#1~" + kST + "x", t.cellW, t.cellH);
    std::string down;
    for (int i = 0; i < t.downs; ++i) down += kESC + "D";
    EXPECT_EQ(out, "\r" + down + "x") << t.raster;
  }
}

TEST(SixelConv, KittyPieces) {
  struct tc {
    size_t len;
    std::vector<std::string> flags;
  };
  // Lengths on both sides of the piece boundary: 4096 fits one piece, 4097 needs a second, and
  // 8192 fills two without an empty third. An empty payload still gives one final piece.
  for (const tc& t : std::vector<tc>{{0, {"0"}}, {100, {"0"}}, {4096, {"0"}}, {4097, {"1", "0"}},
                                     {8192, {"1", "0"}}, {8200, {"1", "1", "0"}}}) {
    std::string b64(t.len, 'A');
    std::string out;
    appendKittyImage(out, 3, 5, b64);
    std::vector<piece> ps = pieces(out);
    ASSERT_EQ(ps.size(), t.flags.size()) << t.len;
    std::string joined;
    for (size_t i = 0; i < ps.size(); ++i) {
      std::string m = "m=" + t.flags[i];
      // Continuation pieces carry the m key alone.
      if (i == 0) m = "a=T,f=32,o=z,C=1,q=2,s=3,v=5," + m;
      EXPECT_EQ(ps[i].ctrl, m) << t.len;
      EXPECT_LE(ps[i].data.size(), kKittyPiece);
      joined += ps[i].data;
    }
    EXPECT_EQ(joined, b64);
  }
}

TEST(SixelConv, ResetDropsPartsButKeepsImages) {
  sixelConv c;
  (void)c.convert(kESC + "P0;1q\"1;1;4;6#1~~~~" + kST, 8, 16);
  // The unfinished sixel is held back whole, so nothing comes out yet.
  EXPECT_EQ(c.convert(kESC + "P0;1q#1~~", 8, 16), "");
  EXPECT_TRUE(c.body);
  c.reset();
  EXPECT_TRUE(c.held.empty());
  EXPECT_FALSE(c.body);
  EXPECT_EQ(c.keep.list.size(), 1u);
  // With the start forgotten, the rest of the sixel is ordinary text and passes unchanged, its ST
  // included.
  EXPECT_EQ(c.convert("~~" + kST + "x", 8, 16), "~~" + kST + "x");
}

TEST(SixelConv, EndlessSixelIsLetThroughPastTheLimit) {
  sixelConv c;
  const std::string chunk(1 << 20, '~');
  std::string got = c.convert(kESC + "P0;1q", 8, 16);
  // The introducer ESC P0;1q is six bytes long.
  size_t sent = 6;
  // Runs a full chunk past the limit, so that the held text is released and at least one more
  // chunk follows as plain output.
  while (sent <= kMaxHeldSixel + chunk.size()) {
    got += c.convert(chunk, 8, 16);
    sent += chunk.size();
  }
  // Equal sizes show that no byte was lost or doubled when the held text was let through.
  EXPECT_EQ(got.size(), sent);
  EXPECT_TRUE(got.starts_with(kESC + "P0;1q~~~"));
  EXPECT_TRUE(c.held.empty());
  EXPECT_FALSE(c.body);
  // Output after it is plain again.
  EXPECT_EQ(c.convert("ok", 8, 16), "ok");
}

TEST(SixelConv, EndlessParametersInSmallChunksAreLetThrough) {
  sixelConv c;
  // Small chunks, as pane output comes: the held parameters are not scanned again each time.
  const std::string chunk = [] {
    // Whole "12;" groups keep the chunk made of parameter bytes only, so the scan runs to the end
    // of what is held on each call.
    std::string p;
    while (p.size() < (64u << 10)) p += "12;";
    return p;
  }();
  std::string got = c.convert(kESC + "P", 8, 16);
  EXPECT_EQ(got, "");
  size_t sent = 2;
  while (sent <= kMaxHeldSixel + chunk.size()) {
    got += c.convert(chunk, 8, 16);
    sent += chunk.size();
  }
  EXPECT_EQ(got.size(), sent);
  EXPECT_TRUE(got.starts_with(kESC + "P12;12;"));
  EXPECT_TRUE(c.held.empty());
  EXPECT_EQ(c.convert("ok", 8, 16), "ok");
}

TEST(SixelConv, ParametersSplitOverChunksStillMakeAnImage) {
  sixelConv c;
  EXPECT_EQ(c.convert("a" + kESC + "P0", 8, 16), "a");
  // Still parameters only: the chunk joins the held introducer and nothing comes out.
  EXPECT_EQ(c.convert(";1", 8, 16), "");
  EXPECT_EQ(c.convert(";", 8, 16), "");
  std::string out = c.convert("q\"1;1;4;6#1~~~~" + kST + "b", 8, 16);
  EXPECT_EQ(pieces(out).size(), 1u);
  EXPECT_TRUE(out.ends_with("\r" + kESC + "Db")) << out;
  // A held introducer that turns out to be something else comes out byte for byte.
  EXPECT_EQ(c.convert(kESC + "P1;2", 8, 16), "");
  // The "$" settles that this is no sixel, and the parameters from both chunks come out in order.
  EXPECT_EQ(c.convert(";3$x" + kST, 8, 16), kESC + "P1;2;3$x" + kST);
}

}  // namespace
}  // namespace dravo::client
