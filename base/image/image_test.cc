// The shared JPEG and GIF readers: pixels and channels, and the limits that refuse a picture
// before its pixels are allocated.

#include "base/image/image.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace base::image {
namespace {

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// An 8 × 8 JPEG of one colour (gray when components is 1); progressive with levels scans of
// successive approximation per coefficient when levels > 0.
std::string jpegOf(int components, int levels = 0) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = 8, c.image_height = 8;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  std::vector<jpeg_scan_info> scans;
  for (int comp = 0; comp < components && levels > 0; ++comp) {
    for (int k = 0; k < 64; ++k) {
      for (int al = levels - 1; al >= 0; --al) {
        jpeg_scan_info si{};
        si.comps_in_scan = 1;
        si.component_index[0] = comp;
        si.Ss = k, si.Se = k;
        si.Ah = al == levels - 1 ? 0 : al + 1;
        si.Al = al;
        scans.push_back(si);
      }
    }
  }
  if (!scans.empty()) {
    c.scan_info = scans.data();
    c.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(8 * components), 120);
  for (int y = 0; y < 8; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), len);
  std::free(buf);
  return out;
}

// The same file with the size in its frame header replaced.
std::string withSize(std::string j, int w, int h) {
  for (size_t i = 2; i + 9 < j.size(); ++i) {
    auto m = static_cast<unsigned char>(j[i + 1]);
    if (static_cast<unsigned char>(j[i]) == 0xff && (m == 0xc0 || m == 0xc2)) {
      j[i + 5] = static_cast<char>(h >> 8), j[i + 6] = static_cast<char>(h);
      j[i + 7] = static_cast<char>(w >> 8), j[i + 8] = static_cast<char>(w);
      break;
    }
  }
  return j;
}

TEST(JPEG, ChannelsScansAndSizes) {
  auto rgb = DecodeJPEG(bytes(jpegOf(3)));
  ASSERT_TRUE(rgb) << rgb.error().Message();
  EXPECT_EQ(rgb->Channels, 4);
  ASSERT_EQ(rgb->Pix.size(), 8u * 8 * 4);
  EXPECT_NEAR(rgb->Pix[0], 120, 2);
  EXPECT_EQ(rgb->Pix[3], 255);
  auto gray = DecodeJPEG(bytes(jpegOf(1)));
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->Channels, 1);
  EXPECT_EQ(gray->Pix.size(), 64u);
  // 3 × 64 × 2 scans pass; 3 × 64 × 3 are more than the limit (the stricter of the readers
  // this one replaced).
  EXPECT_TRUE(DecodeJPEG(bytes(jpegOf(3, 2))));
  auto many = DecodeJPEG(bytes(jpegOf(3, 3)));
  ASSERT_FALSE(many);
  EXPECT_NE(many.error().Message().find("scans"), std::string::npos) << many.error().Message();
  // Sizes past the limits, or past what the caller allows, are refused from the header.
  for (auto [w, h] : {std::pair{10001, 8}, {8, 10001}, {9000, 9000}}) {
    EXPECT_FALSE(DecodeJPEG(bytes(withSize(jpegOf(3), w, h)))) << w << "x" << h;
  }
  EXPECT_FALSE(DecodeJPEG(bytes(jpegOf(3)), 7, 8));
  EXPECT_FALSE(DecodeJPEG(bytes("not a jpeg")));
}

int gifWrite(GifFileType* g, const GifByteType* b, int n) {
  static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
  return n;
}

struct frameSpec {
  int x, y, w, h, color;
};

// A GIF with a screen of w × h and a two-colour table (index 1 transparent).
std::string gifOf(int w, int h, const std::vector<frameSpec>& frames) {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &err);
  GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
  ColorMapObject* cm = GifMakeMapObject(2, colors);
  EGifPutScreenDesc(g, w, h, 1, 0, cm);
  for (const frameSpec& f : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = 2;
    gcb.DelayTime = 7;
    gcb.TransparentColor = 1;
    GifByteType ext[4];
    size_t len = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
    EGifPutImageDesc(g, f.x, f.y, f.w, f.h, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(f.w), static_cast<GifPixelType>(f.color));
    for (int y = 0; y < f.h; ++y) EGifPutLine(g, line.data(), f.w);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(cm);
  return out;
}

TEST(GIF, FramesPalettesAndLimits) {
  std::string two = gifOf(4, 3, {{0, 0, 4, 3, 0}, {1, 1, 2, 2, 1}});
  auto g = ReadGIF(bytes(two), false);
  ASSERT_TRUE(g) << g.error().Message();
  EXPECT_EQ(g->Width, 4);
  EXPECT_EQ(g->Height, 3);
  ASSERT_EQ(g->Frames.size(), 2u);
  const GIFFrame& f = g->Frames[1];
  EXPECT_EQ(f.X, 1);
  EXPECT_EQ(f.W, 2);
  EXPECT_EQ(f.Delay, 7);
  EXPECT_EQ(f.Disposal, 2);
  EXPECT_EQ(f.Transparent, 1);
  EXPECT_EQ(f.Colors, 2);
  EXPECT_EQ(f.Pix, std::vector<uint8_t>(4, 1));
  EXPECT_EQ(g->Frames[0].Palette[0], 255);
  EXPECT_EQ(g->Frames[0].Palette[3], 255);
  EXPECT_EQ(f.Palette[7], 0) << "the transparent entry";
  auto first = ReadGIF(bytes(two), true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Frames.size(), 1u);
  // A file that ends without its trailer keeps the frames read whole.
  auto kept = ReadGIF(bytes(two.substr(0, two.size() - 1)), false);
  ASSERT_TRUE(kept) << kept.error().Message();
  EXPECT_EQ(kept->Frames.size(), 2u);
  // A frame larger than its screen, or a screen past the limits, is refused.
  EXPECT_FALSE(ReadGIF(bytes(gifOf(4, 3, {{0, 0, 5, 3, 0}})), false));
  EXPECT_FALSE(ReadGIF(bytes(gifOf(10001, 2, {{0, 0, 1, 1, 0}})), false));
  EXPECT_FALSE(ReadGIF(bytes("GIF89a"), false));
}

}  // namespace
}  // namespace base::image
