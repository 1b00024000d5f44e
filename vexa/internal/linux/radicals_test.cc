/*
 * Checks the walk first with plain functions as glyph tables, then end to end with a font built in
 * memory. The font is written to a temporary directory and added to fontconfig's current
 * configuration, so the lookup by name, the FreeType reading and the walk all run on a character
 * map the test chose.
 */
#include "vexa/internal/linux/radicals.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace vexa::gtkb {
namespace {

// A TrueType font with no outlines whose character map is the test's table, so the walk is
// checked against the font's own tables.
class fontWriter {
 public:
  // The std::map keeps the nine tables sorted by tag, the order the table directory needs.
  std::string build(const std::string& psName, const std::map<char32_t, uint16_t>& cmap, uint16_t glyphs) {
    std::map<std::string, std::string> t;
    t["head"] = head();
    t["hhea"] = hhea(glyphs);
    t["maxp"] = u32(0x00010000) + u16(glyphs) + std::string(26, '\0');
    for (uint16_t i = 0; i < glyphs; i++) t["hmtx"] += u16(1000) + u16(0);
    // One offset more than there are glyphs, in the short 16-bit form that head announces. All are
    // zero, so each glyph has length zero and glyf can stay empty.
    t["loca"] = std::string(2 * (glyphs + 1u), '\0');
    t["glyf"] = "";
    t["cmap"] = cmapTable(cmap);
    t["name"] = nameTable(psName);
    t["post"] = u32(0x00030000) + std::string(28, '\0');
    // The search fields fit exactly nine tables: the largest power of two is 8, so 8 * 16 = 128,
    // its exponent is 3, and 9 * 16 - 128 = 16. Adding or removing a table means changing them.
    std::string out = u32(0x00010000) + u16(static_cast<uint16_t>(t.size())) + u16(128) + u16(3) + u16(16);
    // Table data starts after the 12-byte header and the directory: 12 + 16 * 9 = 156.
    size_t offset = 12 + 16 * t.size();
    std::string body;
    for (auto& [tag, data] : t) {
      out += tag + u32(sum(data)) + u32(static_cast<uint32_t>(offset + body.size())) + u32(static_cast<uint32_t>(data.size()));
      body += data;
      // Padding to four bytes keeps the next offset aligned, while the directory records the
      // unpadded length.
      body.resize((body.size() + 3) & ~size_t{3}, '\0');
    }
    return out + body;
  }

 private:
  // TrueType numbers are big-endian, so the high byte goes first.
  static std::string u16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
  static std::string u32(uint32_t v) { return u16(static_cast<uint16_t>(v >> 16)) + u16(static_cast<uint16_t>(v)); }
  // Adds the table up as big-endian 32-bit words, wrapping on overflow. The argument is a copy, so
  // the padding does not reach the caller's data.
  static uint32_t sum(std::string d) {
    d.resize((d.size() + 3) & ~size_t{3}, '\0');
    uint32_t s = 0;
    for (size_t i = 0; i < d.size(); i += 4) {
      s += (uint32_t(uint8_t(d[i])) << 24) | (uint32_t(uint8_t(d[i + 1])) << 16) | (uint32_t(uint8_t(d[i + 2])) << 8) |
           uint8_t(d[i + 3]);
    }
    return s;
  }
  static std::string head() {
    return u32(0x00010000) + u32(0x00010000) + u32(0) + u32(0x5F0F3CF5) + u16(0) + u16(1000) + std::string(16, '\0') +
           std::string(8, '\0') + u16(0) + u16(8) + u16(2) + u16(0) + u16(0);
  }
  // The last field is the count of metrics, which must agree with the entries build writes to
  // hmtx.
  static std::string hhea(uint16_t glyphs) {
    return u32(0x00010000) + u16(800) + u16(static_cast<uint16_t>(-200)) + u16(0) + u16(1000) + std::string(6, '\0') +
           u16(1) + u16(0) + u16(0) + std::string(8, '\0') + u16(0) + u16(glyphs);
  }
  static std::string cmapTable(const std::map<char32_t, uint16_t>& cmap) {
    std::string groups;
    // One group per character, start and end equal. The map iterates in ascending order, as format
    // 12 requires.
    for (auto [c, g] : cmap) groups += u32(c) + u32(c) + u32(g);
    std::string sub = u16(12) + u16(0) + u32(static_cast<uint32_t>(16 + groups.size())) + u32(0) +
                      u32(static_cast<uint32_t>(cmap.size())) + groups;
    // The subtable begins at byte 12: 4 bytes of header and one 8-byte encoding record.
    return u16(0) + u16(1) + u16(3) + u16(10) + u32(12) + sub;
  }
  static std::string nameTable(const std::string& ps) {
    std::vector<std::pair<uint16_t, std::string>> names = {{1, "Test Radicals"}, {2, "Regular"}, {4, "Test Radicals"}, {6, ps}};
    std::string records, strings;
    for (const auto& [id, text] : names) {
      std::string utf16;
      // Each char becomes one UTF-16 unit, which is right for ASCII names only.
      for (char c : text) utf16 += u16(static_cast<uint8_t>(c));
      records += u16(3) + u16(1) + u16(0x409) + u16(id) + u16(static_cast<uint16_t>(utf16.size())) +
                 u16(static_cast<uint16_t>(strings.size()));
      strings += utf16;
    }
    // The strings start after 6 bytes of header and four 12-byte records, at byte 54.
    return u16(0) + u16(static_cast<uint16_t>(names.size())) + u16(static_cast<uint16_t>(6 + records.size())) + records +
           strings;
  }
};

TEST(Radicals, WalkNeedsARadicalInTheBasicPlane) {
  // Both values fall outside 1..U+FFFF, so the walk returns before asking for a glyph.
  auto none = radicalWalk({0x2F800, 0}, [](char32_t) { return 1u; });
  EXPECT_FALSE(none);
  // A usable font where nothing matches: an empty table, not none.
  auto empty = radicalWalk({0x2F00}, [](char32_t c) { return c == 0x2F00 ? 7u : 0u; });
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Radicals, AgainstTheFontsOwnTables) {
  base::testutil::TempDir dir("radicals");
  std::map<char32_t, uint16_t> cmap = {
      {0x2E80, 1}, {0x2F00, 1},                // two radicals, one glyph
      {0x4E00, 1}, {0x4E01, 1}, {0x3400, 1},   // the lowest of the first block wins
      {0x2F08, 2}, {0x3401, 2},                // found in the second block only
      {0x2F09, 3},                             // no ideograph draws it
      {0x2F0B, 4}, {0x9FA5, 4},
      {0x2F800, 5}, {0x4E02, 5},               // a radical past U+FFFF is no radical here
  };
  std::string path = dir.path() + "/radicals.ttf";
  ASSERT_TRUE(base::WriteFile(path, fontWriter().build("TestRadicals-Regular", cmap, 6)));
  ASSERT_TRUE(FcInit());
  // The file must be added before the first lookup, which lists the fonts of the current
  // configuration.
  ASSERT_TRUE(FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str())));

  std::vector<char32_t> radicals = {0x2F00, 0x2E80, 0x2F08, 0x2F09, 0x2F0A, 0x2F0B, 0x2F800};
  auto got = radicalIdeographs("TestRadicals-Regular", radicals);
  ASSERT_TRUE(got);
  // U+2F0A has no glyph: unmapped ideographs (glyph 0) never match it.
  radicalMap want = {{0x2F00, 0x4E00}, {0x2E80, 0x4E00}, {0x2F08, 0x3401}, {0x2F0B, 0x9FA5}};
  // Glyph 2 misses the whole first block and is found at U+3401. U+2F09 has glyph 3 but no
  // partner, so it is absent from the map, not mapped to zero.
  EXPECT_EQ(*got, want);

  // The font is found here; the result is none because its only radical is past U+FFFF.
  EXPECT_FALSE(radicalIdeographs("TestRadicals-Regular", {0x2F800}));
  // Only that exact name: no font that merely resembles it.
  EXPECT_FALSE(radicalIdeographs("testradicals-regular", radicals));
  EXPECT_FALSE(radicalIdeographs("TestRadicals-Bold", radicals));
  EXPECT_FALSE(radicalIdeographs("", radicals));
  // fontconfig's tables hide their pointers from the leak checker.
  FcFini();
}

}  // namespace
}  // namespace vexa::gtkb
