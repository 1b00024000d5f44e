/*
 * Builds icon files byte by byte and checks what the icon functions make of them. dib32 writes one
 * bitmap image, ico wraps such images behind a directory, and both write their numbers through
 * put16 and put32. The decoding tests compare pixels or the width of the chosen image, and cut
 * files short to see them refused. The address test uses data addresses, so it needs no network,
 * and the cache test works in a temporary folder.
 */
#include "cmd/dravo/browser/favicon.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/file.h"
#include "base/testutil/testutil.h"

namespace dravo::app {
namespace {

// Low byte first, the order ICO and DIB files use. Bits above the sixteenth are dropped.
void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// A 32-bit DIB of w × h pixels, all of colour bgra, with the mask bit set on the left half
// of every row when mask is true.
std::string dib32(int w, int h, std::array<uint8_t, 4> bgra, bool mask) {
  std::string d;
  put32(d, 40);
  put32(d, static_cast<uint32_t>(w));
  // An icon's DIB states twice its height, since the colour rows are followed by as many mask
  // rows: h of 2 is written as 4.
  put32(d, static_cast<uint32_t>(h * 2));
  put16(d, 1);
  put16(d, 32);
  // The fields so far take 16 bytes, and these 24 zeros fill the header to the 40 it declares.
  d.append(24, '\0');
  for (int i = 0; i < w * h; i++) d.append(reinterpret_cast<const char*>(bgra.data()), 4);
  // Mask rows hold one bit per pixel, padded to four bytes: a width of 4 gives 4 bytes, a width of
  // 48 gives 8.
  const int rowBytes = (w + 31) / 32 * 4;
  for (int y = 0; y < h; y++) {
    std::string row(static_cast<size_t>(rowBytes), '\0');
    // The leftmost pixel is the highest bit, so a width of 4 sets 0x80 and 0x40 in the row's first
    // byte.
    for (int x = 0; mask && x < w / 2; x++) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    d += row;
  }
  return d;
}

// An ICO of the images, each with the width byte given.
std::string ico(const std::vector<std::pair<int, std::string>>& images) {
  std::string d;
  put16(d, 0);
  put16(d, 1);
  put16(d, static_cast<uint32_t>(images.size()));
  // Offsets count from the start of the file, past the 6-byte header and 16 bytes per entry: a
  // single image begins at 22, the first of three at 54.
  size_t off = 6 + 16 * images.size();
  std::string data;
  for (const auto& [w, img] : images) {
    d.push_back(static_cast<char>(w));
    d.push_back(static_cast<char>(w));
    d.append(2, '\0');
    put16(d, 1);
    put16(d, 32);
    put32(d, static_cast<uint32_t>(img.size()));
    put32(d, static_cast<uint32_t>(off + data.size()));
    data += img;
  }
  return d + data;
}

TEST(Favicon, Origins) {
  EXPECT_EQ(siteOrigin("https://www.a.test/x?y"), "https://www.a.test");
  EXPECT_EQ(siteOrigin("http://127.0.0.1:8080/"), "http://127.0.0.1:8080");
  for (const char* no : {"about:blank", "file:///x", "data:image/png;base64,AA==", "https://"}) {
    EXPECT_EQ(siteOrigin(no), "") << no;
  }
}

TEST(Favicon, DIBMaskAgainstAlpha) {
  // Alpha all zero: the mask decides, and clear bits make the pixel opaque.
  auto img = decodeDIB(dib32(4, 2, {10, 20, 30, 0}, true));
  ASSERT_TRUE(img);
  ASSERT_EQ(img->w, 4);
  ASSERT_EQ(img->h, 2);
  // Colours go in as blue, green, red and come out as red, green, blue, so 10, 20, 30 turns into
  // 30, 20, 10. The two masked pixels are zero throughout.
  const std::vector<uint8_t> row = {0, 0, 0, 0, 0, 0, 0, 0, 30, 20, 10, 255, 30, 20, 10, 255};
  EXPECT_EQ(std::vector<uint8_t>(img->px.begin(), img->px.begin() + 16), row);
  // Real alpha: the mask is ignored.
  img = decodeDIB(dib32(4, 2, {10, 20, 30, 128}, true));
  ASSERT_TRUE(img);
  for (size_t i = 0; i < 8; i++) EXPECT_EQ(img->px[i * 4 + 3], 128) << i;

  // A palette image, bottom row first, index past the palette transparent.
  std::string d;
  put32(d, 40);
  put32(d, 2);
  put32(d, 4);
  put16(d, 1);
  put16(d, 8);
  // Zeros from byte 16 up to byte 32, where the header keeps its palette count.
  d.append(16, '\0');
  put32(d, 1);  // one palette colour
  d.append(4, '\0');
  d += std::string("\x01\x02\x03\x00", 4);  // blue, green, red
  d += std::string("\x00\x05\x00\x00", 4);  // bottom row: colour 0, then index 5
  d += std::string("\x05\x00\x00\x00", 4);  // top row
  img = decodeDIB(d);
  ASSERT_TRUE(img);
  const std::vector<uint8_t> want = {0, 0, 0, 0, 3, 2, 1, 255, 3, 2, 1, 255, 0, 0, 0, 0};
  EXPECT_EQ(img->px, want);

  // One byte short of a header; 600 pixels wide, refused though its data is complete; and cut at
  // 60 bytes where header and pixels need 72.
  for (const std::string& bad : {std::string(39, '\0'), dib32(600, 2, {0, 0, 0, 0}, false),
                                 dib32(4, 2, {0, 0, 0, 0}, false).substr(0, 60)}) {
    EXPECT_FALSE(decodeDIB(bad));
  }
}

TEST(Favicon, ICOChoosesByWidth) {
  // A width of 256 does not fit the directory's byte, and the format writes it as 0.
  auto sized = [](int w) { return std::pair<int, std::string>{w == 256 ? 0 : w, dib32(w, w, {0, 0, 255, 255}, false)}; };
  struct row {
    std::vector<int> widths;
    // The rows fit one rule wherever the image stands in the file: the narrowest of at least 32,
    // else the widest.
    float want;
  } rows[] = {{{16, 32, 48}, 32}, {{48, 16, 32}, 32}, {{16, 24}, 24}, {{256, 16}, 256}, {{64, 256}, 64}};
  for (const auto& r : rows) {
    std::vector<std::pair<int, std::string>> imgs;
    for (int w : r.widths) imgs.push_back(sized(w));
    auto got = decodeICO(ico(imgs));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->imageSize().first, r.want);
  }
  const std::string one = ico({sized(16)});
  // The first cut ends inside the image's mask, short of the size its entry states. The second
  // ends inside the directory, which needs 22 bytes.
  EXPECT_FALSE(decodeICO(one.substr(0, one.size() - 10)));
  EXPECT_FALSE(decodeICO(one.substr(0, 20)));
  EXPECT_FALSE(decodeICO(std::string_view("\x00\x00\x02\x00\x01\x00", 6))) << "a cursor file";
  // An ICO is tried first, then SVG, then bitmap files.
  EXPECT_TRUE(decodeFavicon(one));
  EXPECT_TRUE(decodeFavicon("  <?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>"));
  EXPECT_FALSE(decodeFavicon("<html>no icon</html>"));
}

TEST(Favicon, DataAddresses) {
  const std::string png = std::string("\x89PNG", 4);
  auto got = getFavicon({}, "data:image/png;base64," + base::base64::Encode(png));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, png);
  // A plus sign stays a plus: the text is percent-decoded, not read as form data.
  got = getFavicon({}, "data:image/svg+xml,%3Csvg%3E+");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "<svg>+");
  got = getFavicon({}, "data:image/png");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "bad data URL");
  EXPECT_FALSE(getFavicon({}, "data:,%zz"));
  // One byte over the limit once decoded, which fails here instead of giving a shortened icon.
  EXPECT_FALSE(getFavicon({}, "data:;base64," + base::base64::Encode(std::string(kMaxIconBytes + 1, 'x'))));
}

TEST(Favicon, DiskCache) {
  base::testutil::TempDir dir;
  base::testutil::ScopedEnv env({"DRAVO_HOME"});
  env.Set("DRAVO_HOME", dir.path());
  const std::string origin = "https://a.test";
  // Holds only if the file's name is exactly 24 characters long and stands directly in the
  // favicons folder.
  EXPECT_EQ(faviconPath(origin).substr(dir.path().size()), "/favicons/" + faviconPath(origin).substr(faviconPath(origin).size() - 24));
  EXPECT_FALSE(readFavicon(origin));
  const std::string icon = ico({{16, dib32(16, 16, {1, 2, 3, 255}, false)}});
  writeFavicon(origin, "https://a.test/favicon.ico", icon);
  // An address with a line feed in it leaves no readable entry, as the last read shows.
  writeFavicon("https://b.test", "bad\naddress", icon);
  auto got = readFavicon(origin);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->url, "https://a.test/favicon.ico");
  EXPECT_EQ(got->data, icon);
  ASSERT_TRUE(got->img);
  EXPECT_EQ(got->img->imageSize().first, 16);
  EXPECT_FALSE(readFavicon("https://b.test"));
  EXPECT_EQ(base::Stat(faviconDir())->Perm(), 0700u);
}

}  // namespace
}  // namespace dravo::app
