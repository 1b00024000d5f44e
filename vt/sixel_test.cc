/*
 * Checks the way from a sixel control string to pixels on tiny images, then the cell markers and
 * the lookup tables. The colour and painting tests go through ParseSixelCommand first, because
 * DecodeSixel takes the image size from the parsed command. The helper that builds markers draws
 * on the diacritic table, so tests can name digits by value.
 */
#include "vt/sixel.h"

#include <gtest/gtest.h>

#include <climits>

#include "base/utf8.h"
#include "vt/tables.h"

namespace kelvo::vt {
namespace {

// n indexes the table directly and must lie within it.
std::string diacritic(int n) { return base::utf8::Encode(kittyDiacritics()[static_cast<size_t>(n)]); }
// Takes any number of digits, so that malformed markers can be built as well.
std::string marker(std::initializer_list<int> digits) {
  std::string s(kSixelMarkerBytes);
  for (int d : digits) s += diacritic(d);
  return s;
}

TEST(ParseSixelCommand, Parameters) {
  EXPECT_FALSE(ParseSixelCommand(""));
  EXPECT_FALSE(ParseSixelCommand("1;2;3"));
  auto bare = ParseSixelCommand("q");
  ASSERT_TRUE(bare);
  // The command is valid without any data, but its 0 x 0 size makes DecodeSixel refuse it.
  EXPECT_EQ(bare->Width, 0);
  EXPECT_EQ(bare->Height, 0);
  EXPECT_EQ(bare->AspectRatio, 2);
  EXPECT_FALSE(DecodeSixel(bare));

  auto c = ParseSixelCommand(" 0 ; 1;x;9q#0~~");
  ASSERT_TRUE(c);
  // The blanks around the first two numbers are trimmed before they are parsed.
  EXPECT_EQ(c->AspectRatio, 0);
  EXPECT_EQ(c->BackgroundMode, 1);
  EXPECT_EQ(c->HorizontalGrid, 0);  // "x" is skipped; the fourth part is not a parameter
  EXPECT_EQ(c->Data, "#0~~");
  EXPECT_EQ(c->RawSequence, " 0 ; 1;x;9q#0~~");
  EXPECT_EQ(c->Width, 2);
  EXPECT_EQ(c->Height, 6);
}

TEST(SixelDimensions, Table) {
  // In "!5~$~~-!3?" the lines reach 5, 2 and 3 columns, so the width is 5, and the one "-" makes
  // two bands, 12 rows. The "?" cells paint nothing but still count for the width. In the last
  // case each count fits in 64 bits and is cut to 2147483647, where the sum stays as well.
  struct Case {
    std::string data;
    int w, h;
  } cases[] = {
      {"", 0, 0},
      {"\"1;1;10;12~", 10, 12},
      {"\"1;1;10;12" + std::string(50, '~'), 10, 12},
      {"\";1;10;12~~~", 3, 6},  // the empty first number leaves three: scanned instead
      {"\"1;1;0;12~~", 2, 6},
      {"~-~", 1, 12},
      {"!5~$~~-!3?", 5, 12},
      {"!~~", 2, 6},    // no digits: a count of 1
      {"!7#1~", 1, 6},  // a repeat not followed by a sixel character adds nothing
      {"#1;2;3;4;5~~~", 3, 6},
      {"ab\x01\x02", 2, 6},
      // huge repeat counts saturate instead of overflowing
      {"!6666000000000020669~!6666000000000020664~", 2147483647, 6},
  };
  for (const Case& tc : cases) {
    SixelSize s = calculateSixelDimensions(tc.data);
    EXPECT_EQ(s.width, tc.w) << tc.data;
    EXPECT_EQ(s.height, tc.h) << tc.data;
  }
}

TEST(DecodeSixel, SizeLimits) {
  // 8192 is the longest side allowed. 4096 x 4096 is exactly 16777216 pixels and passes, while
  // 4097 x 4097 is 16785409 and does not.
  struct Case {
    int w, h;
    bool ok;
  } cases[] = {{8192, 1, true}, {8193, 1, false}, {4096, 4096, true}, {4097, 4097, false},
               {1, 0, false}};
  for (const Case& tc : cases) {
    SixelCommand c;
    // The size is set by hand and Data stays empty, so the size checks alone decide the outcome.
    c.Width = tc.w;
    c.Height = tc.h;
    EXPECT_EQ(DecodeSixel(c).has_value(), tc.ok) << tc.w << "x" << tc.h;
  }
  EXPECT_FALSE(DecodeSixel(std::nullopt));
}

TEST(SixelColor, Table) {
  // For space 1 the values are hue, lightness and saturation, otherwise red, green and blue. In
  // the second row 50 rounds to (50 * 255 + 50) / 100 = 128, and 150 and -4 are clamped to 100 and
  // 0. The row with saturation 0 is grey whatever its hue: 0.4 * 255 = 102.
  struct Case {
    int space, a, b, c;
    RGBAColor want;
  } cases[] = {
      {2, 100, 0, 0, {255, 0, 0, 255}},
      {2, 50, 150, -4, {128, 255, 0, 255}},
      {1, 120, 50, 100, {255, 0, 0, 255}},
      {1, 0, 50, 100, {0, 0, 255, 255}},
      {1, 240, 50, 100, {0, 255, 0, 255}},
      {1, 77, 40, 0, {102, 102, 102, 255}},
      {1, -120, 50, 100, {0, 255, 0, 255}},  // a negative hue wraps like 240
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(sixelColor(tc.space, tc.a, tc.b, tc.c), tc.want)
        << tc.space << " " << tc.a << " " << tc.b << " " << tc.c;
  }
  // The hue is not clamped; the largest one wraps like any other.
  EXPECT_EQ(sixelColor(1, INT32_MAX, 50, 100), sixelColor(1, INT32_MAX % 360, 50, 100));
}

TEST(DecodeSixel, Colours) {
  // The raster attribute makes each image 1 x 6, which "~" fills completely, so Exact depends on
  // the register alone. 1500 wraps to 1500 - 1024 = 476, and registers from 256 up clear Exact.
  struct Case {
    std::string body;
    int reg;            // current register expected to hold the pixel
    RGBAColor colour;   // of pixel (0,0)
    bool exact;
  } cases[] = {
      {"0;1q\"1;1;1;6#5;2;100;0;0~", 5, {255, 0, 0, 255}, true},
      {"0;1q\"1;1;1;6#5;2;100~", 5, {0x33, 0xcc, 0xcc, 255}, true},  // selection only
      // Register r starts as VT340 entry r mod 16: 300 and 476 both as entry 12.
      {"0;1q\"1;1;1;6#300~", 300, {0x99, 0x57, 0x99, 255}, false},
      {"0;1q\"1;1;1;6#1500~", 476, {0x99, 0x57, 0x99, 255}, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.body);
    auto img = DecodeSixel(ParseSixelCommand(tc.body));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->Pix[0], tc.reg + 1);
    EXPECT_EQ(img->Exact, tc.exact);
    std::string px = img->RGBA({0, 0, 1, 1});
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ((RGBAColor{uint8_t(px[0]), uint8_t(px[1]), uint8_t(px[2]), uint8_t(px[3])}), tc.colour);
  }
}

TEST(DecodeSixel, BackgroundAndPainting) {
  // "@" sets only the top row; with background mode 1 the rest stays transparent.
  auto clear = DecodeSixel(ParseSixelCommand("0;1q\"1;1;2;6#2@"));
  ASSERT_TRUE(clear);
  EXPECT_TRUE(clear->Exact);
  // Four bytes per pixel, row by row: offset 4 is column 1 of the top row, offset 8 is column 0 of
  // the second.
  std::string all = clear->RGBA({0, 0, 2, 6});
  ASSERT_EQ(all.size(), 2u * 6 * 4);
  EXPECT_EQ(all.substr(0, 4), std::string("\xcc\x24\x24\xff", 4));
  EXPECT_EQ(all.substr(4, 4), std::string(4, '\0'));
  EXPECT_EQ(all.substr(8, 4), std::string(4, '\0'));

  auto filled = DecodeSixel(ParseSixelCommand("0;0q\"1;1;2;6#2@"));
  ASSERT_TRUE(filled);
  // One of the twelve pixels is painted and the other eleven are filled, which clears Exact.
  EXPECT_FALSE(filled->Exact);
  EXPECT_EQ(filled->Pix[1], 1);  // register 0
  EXPECT_EQ(filled->RGBA({1, 0, 2, 1}), std::string("\0\0\0\xff", 4));

  // A repeat wider than the image paints to the right edge and clears Exact.
  auto wide = DecodeSixel(ParseSixelCommand("0;1q\"1;1;4;6#3!99~"));
  ASSERT_TRUE(wide);
  EXPECT_FALSE(wide->Exact);
  // The count 99 is cut to 4 + 1 = 5 and four columns are painted; register 3 is stored as 4.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(wide->Pix[static_cast<size_t>(x)], 4);

  // Bits below the image height are dropped and clear Exact.
  auto tall = DecodeSixel(ParseSixelCommand("0;1q\"1;1;1;3#1~"));
  ASSERT_TRUE(tall);
  EXPECT_FALSE(tall->Exact);
  // Of the six rows "~" sets, the three that lie inside the image are painted.
  EXPECT_EQ(tall->Pix.size(), 3u);
  EXPECT_EQ(tall->Pix[2], 2);

  // Second band, carriage return and a clipped rectangle.
  auto bands = DecodeSixel(ParseSixelCommand("0;1q#1~~-#2?~$@"));
  ASSERT_TRUE(bands);
  // No raster attribute here, so the size comes from the scan: two columns, two bands. In the
  // second band "?" skips column 0, "~" fills column 1, and after "$" the "@" sets the top pixel
  // of column 0. Row 7 of that column stays unset under background mode 1.
  EXPECT_EQ(bands->Width, 2);
  EXPECT_EQ(bands->Height, 12);
  EXPECT_EQ(bands->Pix[6 * 2 + 0], 3);  // "@" at column 0 of the second band
  EXPECT_EQ(bands->Pix[6 * 2 + 1], 3);  // "~" at column 1
  EXPECT_EQ(bands->Pix[7 * 2 + 0], 0);
  // The rectangle is clipped to the single pixel (0,0), four bytes.
  EXPECT_EQ(bands->RGBA({-5, -5, 1, 1}).size(), 4u);
  EXPECT_EQ(bands->RGBA({5, 5, 9, 9}), "");
}

TEST(SixelMarkers, Parse) {
  // The digits are row, column, id high and id low, so the id is 0 * 297 + 7.
  auto m = ParseSixelMarker(marker({2, 3, 0, 7}));
  EXPECT_TRUE(m.ok);
  EXPECT_EQ(m.row, 2);
  EXPECT_EQ(m.col, 3);
  EXPECT_EQ(m.id, 7);
  // 296 * 297 + 296 = 88208.
  auto big = ParseSixelMarker(marker({296, 0, 296, 296}));
  EXPECT_TRUE(big.ok);
  EXPECT_EQ(big.id, 88208);
  EXPECT_EQ(big.row, 296);
  // Too many digits, too few, a letter after the digits and text before the marker are each
  // refused.
  EXPECT_FALSE(ParseSixelMarker(marker({1, 2, 3, 4, 5})).ok);
  EXPECT_FALSE(ParseSixelMarker(marker({1, 2, 3})).ok);
  EXPECT_FALSE(ParseSixelMarker(marker({1, 2, 3}) + "a").ok);
  EXPECT_FALSE(ParseSixelMarker("x" + marker({1, 2, 3, 4})).ok);
  EXPECT_EQ(diacritic(0), "\xcc\x85");  // U+0305 is digit 0
  EXPECT_EQ(kittyDiacritics().back(), U'\U0001D244');
}

TEST(SixelMarkers, Strip) {
  EXPECT_EQ(StripSixelMarkers("ab" + marker({1, 2, 3, 4}) + "cd"), "ab cd");
  // The first marker has no digits and ends where the second begins, so two spaces come out.
  EXPECT_EQ(StripSixelMarkers(marker({}) + marker({1}) + "x"), "  x");
  std::string plain = "no marker \xff here";
  EXPECT_EQ(StripSixelMarkers(plain), plain);
  // The leading diacritic follows no marker and is kept; the invalid byte ends the digits and is
  // kept too.
  EXPECT_EQ(StripSixelMarkers("\xcc\x85" + marker({1}) + "\xff"), "\xcc\x85 \xff");
}

TEST(VtTables, Built) {
  EXPECT_EQ(asciiStr()['A'], "A");
  EXPECT_EQ(symbolStr().size(), 9216u);
  EXPECT_EQ(symbolText(U'\u2500'), "\xe2\x94\x80");
  EXPECT_EQ(symbolText(U'a'), "");
  EXPECT_EQ(charsetUK('#'), "\xc2\xa3");
  // 272 is 16 basic colours plus 256 indexed ones, so indexed colour n sits at 16 + n. Basic
  // colours from 8 up use the bright codes: entry 9 is 91.
  ASSERT_EQ(fgSGR().size(), 272u);
  EXPECT_EQ(fgSGR()[1], "\x1b[31m");
  EXPECT_EQ(fgSGR()[9], "\x1b[91m");
  EXPECT_EQ(bgSGR()[15], "\x1b[107m");
  EXPECT_EQ(bgSGR()[16 + 200], "\x1b[48;5;200m");
  EXPECT_EQ(recognisedModes().size(), 27u);
  EXPECT_EQ(diacriticIndex(U'\u0305'), 0);
  // The -1 for any other character is what ends the digits of a marker.
  EXPECT_EQ(diacriticIndex(U'a'), -1);
  EXPECT_EQ(gridBlank().Content, " ");
  EXPECT_EQ(gridBlank().Width, 1);
  EXPECT_EQ(gridBlank().Style, snapshot::StyleState{});
}

TEST(VtTables, KittyFunctionalKeys) {
  // The 23 matches F13 to F35, codes 57376 to 57398, and the 13 matches the codes 57428 to 57440.
  // The codes 57399 to 57427 are only 29, but two keys share 57416, which makes 30 entries.
  EXPECT_EQ(kittyFunctionalKeys().size(), 30u + 3 + 23 + 13);
  struct Case {
    KeyCode key;
    int want;
  } cases[] = {
      {KeyCode::kKp0, 57399},        {KeyCode::kKpSeparator, 57416}, {KeyCode::kKpComma, 57416},
      {KeyCode::kKpBegin, 57427},    {KeyCode::kPrintScreen, 57361}, {KeyCode::kMenu, 57363},
      {KeyCode::kF13, 57376},        {KeyCode::kF35, 57398},         {KeyCode::kMediaPlay, 57428},
      {KeyCode::kMuteVolume, 57440}, {static_cast<KeyCode>('a'), 0},
  };
  // A key with no code of its own yields 0.
  for (const Case& tc : cases) {
    EXPECT_EQ(kittyFunctionalKey(tc.key), tc.want) << static_cast<uint32_t>(tc.key);
  }
}

}  // namespace
}  // namespace kelvo::vt
