#include "internal/dravo/preview/font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/testutil/need.h"
#include "base/testutil/testutil.h"
#include "base/utf8.h"
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {
namespace {

const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const dejavuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const dejavuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* const wqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 | static_cast<unsigned char>(s[at + 3]);
}
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// A collection made of whole single fonts, each font's table offsets moved to where it lands.
std::string collection(const std::vector<std::string>& fonts) {
  std::string out = "ttcf";
  out += std::string("\x00\x01\x00\x00", 4);
  out += std::string(4 + 4 * fonts.size(), '\0');
  put32(out, 8, static_cast<uint32_t>(fonts.size()));
  for (size_t i = 0; i < fonts.size(); ++i) {
    while (out.size() % 4 != 0) out.push_back('\0');
    auto base = static_cast<uint32_t>(out.size());
    put32(out, 12 + 4 * i, base);
    std::string f = fonts[i];
    unsigned tables = static_cast<unsigned char>(f[4]) << 8 | static_cast<unsigned char>(f[5]);
    for (unsigned t = 0; t < tables; ++t) put32(f, 12 + 16 * t + 8, be32(f, 12 + 16 * t + 8) + base);
    out += f;
  }
  return out;
}

// The font with its name table swapped for one holding only a licence (name 13) of the text.
std::string withLicence(std::string font, const std::u16string& text) {
  auto put16 = [](std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xff));
  };
  std::string name;
  put16(name, 0);       // format
  put16(name, 1);       // one record
  put16(name, 6 + 12);  // where the strings start
  for (unsigned v : {3u, 1u, 0x409u, 13u, static_cast<unsigned>(text.size() * 2), 0u}) put16(name, v);
  for (char16_t ch : text) put16(name, ch);
  while (font.size() % 4 != 0) font.push_back('\0');
  const auto at = static_cast<uint32_t>(font.size());
  font += name;
  const unsigned tables = static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
  for (unsigned t = 0; t < tables; ++t) {
    if (font.compare(12 + 16 * t, 4, "name") != 0) continue;
    put32(font, 12 + 16 * t + 8, at);
    put32(font, 12 + 16 * t + 12, static_cast<uint32_t>(name.size()));
  }
  return font;
}

TEST(Font, SingleFont) {
  NEED_PACKAGES(base::testutil::Missing(dejavu, "fonts-dejavu-core"));
  auto ff = OpenFont(dejavu);
  ASSERT_TRUE(ff) << ff.error().Message();
  const FontInfo& i = (*ff)->Info;
  EXPECT_EQ(i.Family, "DejaVu Sans");
  EXPECT_EQ(i.Style, "Book");
  EXPECT_EQ(i.Full, "DejaVu Sans");
  EXPECT_FALSE(i.Version.starts_with("Version")) << i.Version;
  EXPECT_FALSE(i.Version.empty());
  EXPECT_EQ(i.Faces, 1);
  EXPECT_GT(i.Glyphs, 5000);
  EXPECT_LE(i.License.size(), 303u);
}

// A long licence is cut to 300 bytes at a character's start: a cut inside a character showed
// a broken one before the ellipsis.
TEST(Font, ALongLicenceIsCutBetweenCharacters) {
  NEED_PACKAGES(base::testutil::Missing(dejavu, "fonts-dejavu-core"));
  std::u16string text = u"x";
  for (int i = 0; i < 200; ++i) text += u"\u00e9";  // 401 bytes of UTF-8; byte 300 is inside a character
  auto ff = parseFont(withLicence(slurp(dejavu), text));
  ASSERT_TRUE(ff) << ff.error().Message();
  std::string want = "x";
  for (int i = 0; i < 149; ++i) want += "\u00e9";
  EXPECT_EQ((*ff)->Info.License, want + "\u2026");
  EXPECT_TRUE(base::utf8::Valid((*ff)->Info.License));
}

TEST(Font, Collections) {
  NEED_PACKAGES(base::testutil::Missing({{wqy, "fonts-wqy-microhei"}, {dejavuMono, "fonts-dejavu-core"}}));
  {
    auto ff = OpenFont(wqy);
    ASSERT_TRUE(ff) << ff.error().Message();
    EXPECT_EQ((*ff)->Info.Faces, 2);
    EXPECT_EQ((*ff)->Info.Family, "WenQuanYi Micro Hei");
  }
  auto three = parseFont(collection({slurp(dejavuMono), slurp(dejavu), slurp(dejavuBold)}));
  ASSERT_TRUE(three) << three.error().Message();
  EXPECT_EQ((*three)->Info.Faces, 3);
  EXPECT_EQ((*three)->Info.Family, "DejaVu Sans Mono");
}

TEST(Font, Refusals) {
  auto junk = parseFont("ttcf this is not a font at all");
  ASSERT_FALSE(junk);
  EXPECT_TRUE(junk.error().Is(ErrUnreadable()));
  base::testutil::TempDir tmp;
  std::string big = tmp.path() + "/big.ttf";
  { std::ofstream(big) << "x"; }
  std::filesystem::resize_file(big, (int64_t{64} << 20) + 1);
  auto b = OpenFont(big);
  ASSERT_FALSE(b);
  EXPECT_TRUE(b.error().Is(ErrTooLarge()));
}

TEST(Font, Specimen) {
  NEED_PACKAGES(base::testutil::Missing(dejavu, "fonts-dejavu-core"));
  auto ff = OpenFont(dejavu);
  ASSERT_TRUE(ff);
  auto none = (*ff)->Specimen(0, 1, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "no width");
  Colour red{200, 10, 10, 255};
  auto one = (*ff)->Specimen(400, 1, red);
  auto two = (*ff)->Specimen(400, 2, red);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->W, 400);
  // Every line at least doubles in height (each part is rounded up on its own).
  EXPECT_NEAR(two->H, 2 * one->H, 20);
  // Ink in the colour given, on a transparent ground; nothing ever exceeds its alpha.
  int inked = 0, clear = 0;
  for (size_t p = 0; p < one->Pix.size(); p += 4) {
    const uint8_t* px = &one->Pix[p];
    EXPECT_LE(px[0], px[3]);
    if (px[3] == 255) {
      ++inked;
      EXPECT_EQ(px[0], 200);
      EXPECT_EQ(px[1], 10);
    }
    if (px[3] == 0) ++clear;
  }
  EXPECT_GT(inked, 1000);
  EXPECT_GT(clear, inked);
  // The first line's ascent holds "A": ink in the top rows but none in row 0's first pixels.
  EXPECT_EQ(one->Pix[3], 0);
}

}  // namespace
}  // namespace dravo::preview
