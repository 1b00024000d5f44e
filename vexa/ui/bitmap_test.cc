/*
 * Checks bitmaps at three depths: exact pixel values for halving and updates, hand-built bytes for
 * the orientation walk and the size limits, and whole files compared with what ImageMagick makes
 * of them. Small builders produce the inputs, and expectSame() brings the reference to
 * premultiplied form before comparing. The tests that run outside programs skip themselves when
 * these are missing, so a pass without them says nothing about the formats.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>

#include "base/file.h"
#include "base/png/png.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/scene/scene.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/tools_test.h"

namespace vexa::ui {
namespace {

using testing::haveMagick;
using testing::haveTool;
using testing::magick;
using testing::readPAM;
using testing::runTool;

std::shared_ptr<scene::Image> numbered(int w, int h) {
  auto img = std::make_shared<scene::Image>(w, h);
  // 7 is odd, so the byte values repeat only after 256 bytes. In pictures of up to 64 pixels each
  // byte is therefore unique, and a sample read from the wrong place shows.
  for (size_t i = 0; i < img->Pix.size(); i++) img->Pix[i] = static_cast<uint8_t>(i * 7);
  return img;
}

const uint8_t* px(const scene::Image& img, int x, int y) { return &img.Pix[(static_cast<size_t>(y) * img.W + x) * 4]; }

TEST(UIBitmap, HalvingRepeatsOddEdges) {
  auto base = numbered(5, 3);
  Bitmap b(base);
  scene::Image* l1 = b.smaller(2);
  // log2(8) = 3, so two more levels follow the first: 5 × 3 becomes 3 × 2, 2 × 1 and 1 × 1. l1
  // stays valid while the list grows, because the list holds pointers to the images.
  scene::Image* l3 = b.smaller(8);
  ASSERT_EQ(b.data()->levels.size(), 3u);
  EXPECT_EQ((std::pair{l1->W, l1->H}), (std::pair{3, 2}));
  EXPECT_EQ((std::pair{b.data()->levels[1]->W, b.data()->levels[1]->H}), (std::pair{2, 1}));
  EXPECT_EQ((std::pair{l3->W, l3->H}), (std::pair{1, 1}));
  for (int c = 0; c < 4; c++) {
    int sum = px(*base, 0, 0)[c] + px(*base, 1, 0)[c] + px(*base, 0, 1)[c] + px(*base, 1, 1)[c];
    // For channel 0 the four bytes are 0, 28, 140 and 168; their sum 336 gives 338 / 4 = 84.
    EXPECT_EQ(px(*l1, 0, 0)[c], (sum + 2) / 4);
    // Column 2 of the level would read columns 4 and 5, row 1 rows 2 and 3; both clamp to the
    // last, so all four samples are pixel (4, 2) and the average is that pixel.
    EXPECT_EQ(px(*l1, 2, 1)[c], px(*base, 4, 2)[c]) << "the last column and row averaged with themselves";
  }
  Bitmap tiny(numbered(1, 1));
  EXPECT_EQ(tiny.smaller(8), tiny.image()) << "no level below 2 × 2";
  EXPECT_TRUE(tiny.data()->levels.empty());
}

TEST(UIBitmap, UpdatesKeepTheImageOfTheSameSize) {
  Bitmap b(numbered(8, 8));
  scene::Image* img = b.image();
  uint64_t id = img->ID(), v = img->Version();
  scene::Image* half = b.smaller(2);
  uint64_t hv = half->Version();
  std::vector<uint8_t> white(8 * 8 * 4, 255);
  // The stride of 32 is 8 pixels of 4 bytes. Size and format match the base, so this takes the
  // path that copies into its storage.
  b.Update(scene::PixelView{white.data(), 8, 8, 32, scene::PixelFormat::RGBA});
  EXPECT_EQ(b.image(), img);
  EXPECT_EQ(b.image()->ID(), id);
  // Exactly one step: the copy reports its change once, however many rows it wrote.
  EXPECT_EQ(b.image()->Version(), v + 1);
  EXPECT_EQ(b.smaller(2), half) << "a stale level is recomputed in place";
  EXPECT_GT(half->Version(), hv);
  // The level was averaged from the new white pixels, not left over from the numbered ones.
  EXPECT_EQ(half->Pix[0], 255);
  std::vector<uint8_t> other(6 * 4 * 4, 9);
  // From here img and half point at images the bitmap has let go of, so they must not be read
  // again.
  b.Update(std::move(other), 6, 4);
  EXPECT_NE(b.image()->ID(), id) << "another size replaces the image";
  EXPECT_EQ(b.Size(), (std::pair{6, 4}));
  EXPECT_TRUE(b.data()->levels.empty());
}

std::vector<uint8_t> pngOf(int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  // Every fourth byte is an alpha of 255. With opaque pixels the premultiplied and straight values
  // are equal, so the encoder changes no colour.
  for (size_t i = 0; i < rgba.size(); i++) rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 3);
  auto png = base::png::EncodePremultiplied(w, h, rgba.data(), static_cast<size_t>(w) * 4);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return one.
  EXPECT_TRUE(png);
  return std::vector<uint8_t>(png->begin(), png->end());
}

TEST(UIBitmap, ReleasedPixelsComeBackByDecodingAgain) {
  auto b = DecodeBitmap(pngOf(8, 6));
  ASSERT_TRUE(b.has_value()) << b.error().Message();
  // A copy taken before the release, as the image's own buffer is about to be emptied.
  std::vector<uint8_t> decoded = b->image()->Pix;
  b->ReleasePixels();
  EXPECT_TRUE(b->image()->Pix.empty());
  EXPECT_EQ(b->image()->Pixels(), decoded) << "restored by decoding the bytes again";
  b->image()->Uploaded();
  EXPECT_TRUE(b->image()->Pix.empty()) << "dropped again after the upload";
  // This level is made after the release, so smaller() has to restore the base, halve it, hang the
  // hooks on the new level and empty the base again.
  scene::Image* half = b->smaller(2);
  EXPECT_FALSE(half->Pix.empty());
  EXPECT_TRUE(b->image()->Pix.empty()) << "restored only to be halved";
  half->Uploaded();
  EXPECT_TRUE(half->Pix.empty());
  // The level is 4 × 3. Its hook decodes the whole picture again and halves it once, without
  // touching the base image.
  EXPECT_EQ(half->Pixels().size(), 4u * 3 * 4u);

  std::vector<uint8_t> white(8 * 6 * 4, 255);
  b->Update(scene::PixelView{white.data(), 8, 6, 32, scene::PixelFormat::RGBA});
  // The update took the decoder away, so this call returns at once and the only copy of the pixels
  // survives.
  b->ReleasePixels();
  EXPECT_FALSE(b->image()->Pix.empty()) << "after an update there is nothing to decode";
  scene::Scene sub;
  auto canvas = std::make_shared<scene::Image>(4, 4);
  // A non-null Scene is all that makes an image a canvas here. sub is declared first and so
  // outlives the images that point to it.
  canvas->Scene = &sub;
  Bitmap c(canvas);
  c.ReleasePixels();
  EXPECT_FALSE(c.image()->Pix.empty());
  EXPECT_EQ(c.smaller(16), canvas.get()) << "canvases have no levels";
}

// A JPEG prefix with one APP1 block holding a TIFF directory.
std::vector<uint8_t> exifJPEG(const std::vector<uint8_t>& tiff) {
  std::vector<uint8_t> d = {0xFF, 0xD8, 0xFF, 0xE1};
  // The length counts its own 2 bytes, the 6 of the Exif mark and the directory data: 34 bytes
  // from tiffWith() give 42.
  size_t len = tiff.size() + 8;
  d.push_back(static_cast<uint8_t>(len >> 8));
  d.push_back(static_cast<uint8_t>(len));
  // The explicit count of 6 keeps the two zero bytes; without it the string would end at the first
  // one.
  for (char c : std::string("Exif\0\0", 6)) d.push_back(static_cast<uint8_t>(c));
  d.insert(d.end(), tiff.begin(), tiff.end());
  d.insert(d.end(), {0xFF, 0xDA, 0, 2});
  return d;
}

std::vector<uint8_t> tiffWith(bool little, uint32_t first, uint16_t tag, uint16_t type, uint16_t value) {
  auto u16 = [&](std::vector<uint8_t>& v, uint16_t x) {
    if (little) v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)});
    else v.insert(v.end(), {uint8_t(x >> 8), uint8_t(x)});
  };
  std::vector<uint8_t> t = little ? std::vector<uint8_t>{'I', 'I', 42, 0} : std::vector<uint8_t>{'M', 'M', 0, 42};
  // first is the offset of the directory from the start of this data. The entries below are always
  // written at 8, so another value points away from them.
  if (little) t.insert(t.end(), {uint8_t(first), uint8_t(first >> 8), uint8_t(first >> 16), uint8_t(first >> 24)});
  else t.insert(t.end(), {uint8_t(first >> 24), uint8_t(first >> 16), uint8_t(first >> 8), uint8_t(first)});
  u16(t, 2);
  u16(t, 0x0100), u16(t, 3), u16(t, 0), u16(t, 1), u16(t, 0), u16(t, 0);  // width, not it
  // An entry takes 12 bytes, written as six 16-bit numbers. A SHORT sits in the first two of the
  // four value bytes in either byte order, hence the zero after it.
  u16(t, tag), u16(t, type), u16(t, 0), u16(t, 1), u16(t, value), u16(t, 0);
  return t;
}

TEST(UIBitmap, ExifOrientationWalk) {
  // 274 is the orientation tag and 3 the type SHORT. The entry stands second, so the walk has to
  // step over another one to reach it.
  EXPECT_EQ(exifOrientation(exifJPEG(tiffWith(true, 8, 274, 3, 6))), 6);
  EXPECT_EQ(exifOrientation(exifJPEG(tiffWith(false, 8, 274, 3, 3))), 3);
  EXPECT_EQ(exifOrientation(exifJPEG(tiffWith(true, 8, 274, 3, 9))), 0) << "9 is no orientation";
  EXPECT_EQ(exifOrientation(exifJPEG(tiffWith(true, 8, 274, 4, 6))), 0) << "not a SHORT";
  EXPECT_EQ(exifOrientation(exifJPEG(tiffWith(true, 4, 274, 3, 6))), 0) << "a first directory at 4 is ignored";
  std::vector<uint8_t> cut = exifJPEG(tiffWith(true, 8, 274, 3, 6));
  // The TIFF data begins at byte 12, so 20 bytes keep its 8-byte header and cut the directory off,
  // while the block still declares its full length.
  cut.resize(20);
  EXPECT_EQ(exifOrientation(cut), 0);
  EXPECT_EQ(exifOrientation(pngOf(2, 2)), 0);
  EXPECT_EQ(tiffOrientation(tiffWith(true, 1000, 274, 3, 6)), 0) << "a directory past the data";
}

// Straight RGBA from ImageMagick against ours, premultiplied and opaque here.
void expectSame(const testing::picture& want, const scene::Image& got, int tolerance, const std::string& what) {
  // A failed ASSERT leaves this function, which keeps the loop below from reading past the end of
  // a smaller image.
  ASSERT_EQ(got.W, want.w) << what;
  ASSERT_EQ(got.H, want.h) << what;
  int worst = 0;
  for (size_t i = 0; i < want.pix.size(); i += 4) {
    unsigned a = want.pix[i + 3];
    for (size_t c = 0; c < 4; c++) {
      // Premultiplies with rounding: a value of 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      // Alpha itself is compared as it is.
      int w = c == 3 ? static_cast<int>(a) : static_cast<int>((want.pix[i + c] * a + 127) / 255);
      worst = std::max(worst, std::abs(w - static_cast<int>(got.Pix[i + c])));
    }
  }
  EXPECT_LE(worst, tolerance) << what;
}

// 3 × 2 blocks of 8 × 8 in distinct colours.
std::vector<uint8_t> blocks() {
  const uint8_t colours[6][3] = {{230, 20, 20}, {20, 200, 20}, {20, 20, 220}, {240, 240, 20}, {20, 220, 220}, {200, 20, 200}};
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 24; x++) {
      // Three blocks to a row: pixel (17, 9) gives 1 * 3 + 2 = 5, the last colour. The blocks fall
      // on JPEG's own 8 × 8 grid, so no coded block holds an edge between two colours.
      const uint8_t* c = colours[(y / 8) * 3 + x / 8];
      rgb.insert(rgb.end(), c, c + 3);
    }
  }
  return rgb;
}

TEST(UIBitmap, OrientationsAgainstImageMagick) {
  if (!haveMagick() || !haveTool("exiftool", "libimage-exiftool-perl")) GTEST_SKIP() << "ImageMagick or exiftool missing";
  base::testutil::TempDir dir;
  std::string src = (dir / "blocks.ppm").string(), jpg = (dir / "blocks.jpg").string();
  ASSERT_TRUE(base::WriteFile(src, testing::ppm(24, 16, blocks())));
  // Full quality and unreduced chroma keep the coding loss small, so that a wrong turn stands out
  // from the rounding.
  ASSERT_TRUE(runTool({magick(), src, "-quality", "100", "-sampling-factor", "1x1", jpg}));
  auto plain = base::ReadFile(jpg);
  ASSERT_TRUE(plain);
  for (int o = 1; o <= 8; o++) {
    std::string file = (dir / ("o" + std::to_string(o) + ".jpg")).string();
    // Each round starts from the same encoded file, so the eight files differ in their metadata
    // and not in their picture data.
    ASSERT_TRUE(base::WriteFile(file, *plain));
    ASSERT_TRUE(runTool({"exiftool", "-q", "-n", "-Orientation=" + std::to_string(o), "-overwrite_original", file}));
    auto bytes = base::ReadFile(file);
    ASSERT_TRUE(bytes);
    std::vector<uint8_t> data(bytes->begin(), bytes->end());
    EXPECT_EQ(exifOrientation(data), o);
    auto ours = decodeImage(data);
    ASSERT_TRUE(ours) << ours.error().Message();
    // -auto-orient makes the reference apply the tag as decodeImage() does. The picture is 24 ×
    // 16, so a missing quarter turn already fails on the size.
    auto ref = runTool({magick(), file, "-auto-orient", "-depth", "8", "pam:-"});
    ASSERT_TRUE(ref) << ref.error().Message();
    auto want = readPAM(*ref);
    ASSERT_TRUE(want) << want.error().Message();
    expectSame(*want, **ours, 2, "orientation " + std::to_string(o));
  }
}

TEST(UIBitmap, FormatsAgainstImageMagick) {
  if (!haveMagick()) GTEST_SKIP() << "ImageMagick missing";
  base::testutil::TempDir dir;
  // A picture with transparency: a gradient whose alpha falls to the right.
  std::string src = (dir / "src.pam").string();
  std::string pam = "P7\nWIDTH 13\nHEIGHT 7\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (int y = 0; y < 7; y++) {
    for (int x = 0; x < 13; x++) {
      // The largest values are 12 * 19 = 228 and 6 * 36 = 216, and alpha falls from 255 to 135, so
      // nothing wraps around in a byte.
      pam += static_cast<char>(x * 19), pam += static_cast<char>(y * 36), pam += static_cast<char>(200);
      pam += static_cast<char>(255 - x * 10);
    }
  }
  ASSERT_TRUE(base::WriteFile(src, pam));
  // The last argument is the format prefix that gets the file's path appended. The files have no
  // extension, so the prefix decides what is written.
  struct row {
    const char* name;
    std::vector<std::string> args;
    int tolerance;
  } rows[] = {
      {"png", {"png32:"}, 1},
      {"gif", {"gif:"}, 0},
      {"bmp", {"-define", "bmp:format=bmp3", "bmp3:"}, 1},
      {"bmp32", {"-define", "bmp:format=bmp4", "bmp:"}, 1},
      {"tiff", {"tiff:"}, 1},
      {"webp", {"-define", "webp:lossless=true", "webp:"}, 1},
      {"jpeg", {"-quality", "100", "-sampling-factor", "1x1", "jpg:"}, 2},
  };
  for (const row& r : rows) {
    std::string file = (dir / r.name).string();
    std::vector<std::string> argv = {magick(), src};
    argv.insert(argv.end(), r.args.begin(), r.args.end() - 1);
    argv.push_back(r.args.back() + file);
    ASSERT_TRUE(runTool(argv)) << r.name;
    auto bytes = base::ReadFile(file);
    ASSERT_TRUE(bytes) << r.name;
    std::vector<uint8_t> data(bytes->begin(), bytes->end());
    auto ours = decodeImage(data);
    ASSERT_TRUE(ours) << r.name << ": " << ours.error().Message();
    // The reference reads the encoded file, not the source, so whatever the encoding lost is
    // missing on both sides and only the decoders are compared.
    auto ref = runTool({magick(), file, "-depth", "8", "pam:-"});
    ASSERT_TRUE(ref) << r.name;
    auto want = readPAM(*ref);
    ASSERT_TRUE(want) << r.name;
    expectSame(*want, **ours, r.tolerance, r.name);
  }
}

std::vector<uint8_t> pngHeader(uint32_t w, uint32_t h) {
  std::vector<uint8_t> d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  auto be32 = [&](uint32_t v) { d.insert(d.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
  be32(w);
  be32(h);
  d.insert(d.end(), {8, 6, 0, 0, 0});
  // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes, starting
  // after the 8-byte signature and the 4-byte length.
  be32(static_cast<uint32_t>(crc32(0, d.data() + 12, 17)));
  // An empty data chunk ends the header.
  size_t at = d.size();
  d.insert(d.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});
  // With no data, only the four type bytes are summed.
  be32(static_cast<uint32_t>(crc32(0, d.data() + at + 4, 4)));
  return d;
}

TEST(UIBitmap, HugeDeclaredSizesAreRefusedBeforeDecoding) {
  struct row {
    const char* name;
    std::vector<uint8_t> data;
  };
  std::vector<row> rows = {
      {"png", pngHeader(100000, 100000)},
      {"gif screen", {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B}},
      {"gif frame",
       {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0, 0xFF, 0xFF,
        0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, 0x3B}},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xEA, 0x60, 0xEA, 0x60, 1, 1, 0x11, 0, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0,
                63, 0}},
      {"bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 24, 0,
               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    auto img = decodeImage(r.data);
    ASSERT_FALSE(img) << r.name;
    // A decoder could also fail because the picture data is cut short; asking for this message
    // proves that the size was the reason.
    EXPECT_NE(img.error().Message().find("too large"), std::string::npos) << r.name << ": " << img.error().Message();
  }
  EXPECT_FALSE(decodeImage(std::vector<uint8_t>{'n', 'o', 'p', 'e'}));
}

}  // namespace
}  // namespace vexa::ui
