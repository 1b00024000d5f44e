/*
 * Checks the picture code from its pixel helpers up to whole decodes of files on disk. Plain tests
 * cover orientation, fitting, the PNM and header readers and the fitting PNG reader on bytes built
 * in memory or written by ImageMagick. The Decode fixture then runs decodeImageWith on files in a
 * temporary folder, with shell scripts standing in for the outside tools, so that a test decides
 * which tool exists, what it prints and which arguments it was given. Synthetic gradients carry
 * each pixel's position in its colours, which lets a test tell where a pixel came from.
 */
#include "internal/dravo/preview/picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/png/png.h"
#include "base/process.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/pack.h"
#include "internal/dravo/preview/tool.h"
#include "vexa/ui/bitmap.h"

namespace dravo::preview {

namespace {

// An opaque picture whose pixel (x, y) is (x, y, x + y).
std::unique_ptr<Image> gradient(int w, int h) {
  auto img = std::make_unique<Image>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img->Pix[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      // The casts wrap at 256, so in wide pictures x = 300 gives 44.
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x + y);
      p[3] = 255;
    }
  }
  return img;
}

std::string pngOf(const Image& img) {
  auto png = base::png::EncodePremultiplied(img.W, img.H, img.Pix.data(), static_cast<size_t>(img.W) * 4);
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void. On failure the
  // caller gets an empty string.
  EXPECT_TRUE(png);
  return png ? *png : std::string();
}

void writeFile(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened reads as an empty string, so the comparison that follows fails and
// not the read.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The pointer leads into img and is valid as long as img lives; x and y are not checked.
const uint8_t* px(const Image& img, int x, int y) {
  return &img.Pix[(static_cast<size_t>(y) * static_cast<size_t>(img.W) + static_cast<size_t>(x)) * 4];
}

TEST(Picture, OrientAllEight) {
  // 2 × 3; each case names where source (0, 0) and (1, 0) land.
  auto src = gradient(2, 3);
  struct Case {
    int o, w, h;
    int x00, y00, x10, y10;
  };
  // For orientation 7 on 2 × 3, (0, 0) goes to (3 - 1 - 0, 2 - 1 - 0) = (2, 1), and (1, 0) to (2,
  // 0).
  const Case cases[] = {
      {1, 2, 3, 0, 0, 1, 0}, {2, 2, 3, 1, 0, 0, 0}, {3, 2, 3, 1, 2, 0, 2}, {4, 2, 3, 0, 2, 1, 2},
      {5, 3, 2, 0, 0, 0, 1}, {6, 3, 2, 2, 0, 2, 1}, {7, 3, 2, 2, 1, 2, 0}, {8, 3, 2, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    auto out = Orient(*src, c.o);
    // The sides are asserted first, since px would read at wrong offsets in an image of another
    // shape.
    ASSERT_EQ(out->W, c.w) << c.o;
    ASSERT_EQ(out->H, c.h) << c.o;
    // Red holds the source x and green the source y, so the two together identify the pixel that
    // landed here. Two neighbours are enough to tell the eight turns apart.
    EXPECT_EQ(px(*out, c.x00, c.y00)[0], 0) << c.o;
    EXPECT_EQ(px(*out, c.x00, c.y00)[1], 0) << c.o;
    EXPECT_EQ(px(*out, c.x10, c.y10)[0], 1) << c.o;
    EXPECT_EQ(px(*out, c.x10, c.y10)[1], 0) << c.o;
  }
  // Orientation 6 turns a quarter clockwise: the bottom-left pixel (0, 2) lands top-left.
  auto six = Orient(*src, 6);
  EXPECT_EQ(px(*six, 0, 0)[1], 2);
}

TEST(Picture, FitAndHalve) {
  auto img = gradient(4, 2);
  auto half = halve(*img);
  ASSERT_EQ(half->W, 2);
  ASSERT_EQ(half->H, 1);
  // (0 + 1 + 0 + 1 + 2) / 4 = 1 for red; green (0 + 0 + 1 + 1 + 2) / 4 = 1.
  EXPECT_EQ(px(*half, 0, 0)[0], 1);
  EXPECT_EQ(px(*half, 0, 0)[1], 1);
  // Columns 2 and 3: (2 + 3 + 2 + 3 + 2) / 4 = 3.
  EXPECT_EQ(px(*half, 1, 0)[0], 3);
  std::shared_ptr<Image> same = gradient(10, 5);
  // A picture that fits comes back as the same object, not a copy.
  EXPECT_EQ(Fit(same, 10).get(), same.get());
  struct Case {
    int w, h, max, tw, th;
  };
  // The first two take the double-size step and the halving. 150 × 10 is less than twice its
  // target, so it is resampled once, and 1000 × 1 shows the short side held at 1.
  for (Case c : {Case{300, 200, 100, 100, 66}, Case{200, 300, 100, 66, 100}, Case{150, 10, 100, 100, 6},
                 Case{1000, 1, 10, 10, 1}}) {
    auto out = Fit(gradient(c.w, c.h), c.max);
    EXPECT_EQ(out->W, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(out->H, c.th) << c.w << "x" << c.h;
  }
  // A flat colour stays flat through both steps.
  auto flat = std::make_shared<Image>(64, 64);
  // 64 to 8 goes through 16 and a halving, so both roundings are exercised; any drift would show
  // as 79 or 81.
  for (size_t i = 0; i < flat->Pix.size(); i += 4) flat->Pix[i] = 80, flat->Pix[i + 3] = 255;
  auto small = Fit(flat, 8);
  for (size_t i = 0; i < small->Pix.size(); i += 4) {
    EXPECT_EQ(small->Pix[i], 80);
    EXPECT_EQ(small->Pix[i + 3], 255);
  }
}

TEST(Picture, PNMKinds) {
  struct Case {
    std::string data;
    int w, h;
    std::vector<int> firstRed;  // red of each pixel of the first row
  };
  // The P1 rows differ in comments and gaps but mean the same. In P4 the ninth pixel sits in a
  // second, padded byte. In the P2 row with maximum 4, 2 × 255 / 4 gives 127. P5 with 65535 reads
  // one sample from two bytes.
  const Case cases[] = {
      {"P1\n# c\n3 1\n0 1\n0", 3, 1, {255, 0, 255}},
      {"P1 3 1 010", 3, 1, {255, 0, 255}},
      {"P2\n2 1\n10\n0 10\n", 2, 1, {0, 255}},
      {"P2 2 1 4 2 9\n", 2, 1, {127, 255}},  // a sample past the maximum counts as the maximum
      {"P3\n1 1\n255\n1 2 3\n", 1, 1, {1}},
      {std::string("P4\n9 1\n") + std::string("\x80\x00", 2), 9, 1, {0, 255, 255, 255, 255, 255, 255, 255, 255}},
      {std::string("P5\n2 1\n255\n") + "\x07\xff", 2, 1, {7, 255}},
      {std::string("P5\n1 1\n65535\n") + "\xff\xff", 1, 1, {255}},
      {std::string("P6\n1 1\n255\n") + "\x01\x02\x03", 1, 1, {1}},
  };
  for (const Case& c : cases) {
    auto img = decodePNM(c.data);
    // The result has to be asserted before it is dereferenced below.
    ASSERT_TRUE(img) << c.data << ": " << img.error().Message();
    EXPECT_EQ((*img)->W, c.w) << c.data;
    EXPECT_EQ((*img)->H, c.h) << c.data;
    for (size_t x = 0; x < c.firstRed.size(); ++x) {
      EXPECT_EQ(px(**img, static_cast<int>(x), 0)[0], c.firstRed[x]) << c.data << " @" << x;
      EXPECT_EQ(px(**img, static_cast<int>(x), 0)[3], 255);
    }
  }
  auto p6 = decodePNM(std::string("P6\n1 1\n255\n") + "\x01\x02\x03");
  // Blue is checked as well, as the table looks at red alone and would miss exchanged channels.
  EXPECT_EQ(px(**p6, 0, 0)[2], 3);
  // "bad PNM" is for header values, "short PNM" for missing data. 99999999999 overflows the number
  // reader, and 20000 × 20000 passes the pixel limit. The last row has enough characters for the
  // length check and fails only when its second sample is read.
  const std::pair<std::string, std::string> bad[] = {
      {"P2\n0 1\n255\n", "bad PNM"},
      {"P2\n1 1\n0\n", "bad PNM"},
      {"P2\n1 1\n65536\n", "bad PNM"},
      {"P2\n99999999999 1\n255\n", "bad PNM"},
      {"P5\n20000 20000\n255\n", "bad PNM"},
      // 10,000 × 10,000 claimed by a 20-byte file: refused before any memory is taken.
      {"P6\n10000 10000\n255\n", "short PNM"},
      {"P1\n4 1\n01", "short PNM"},
      {"P2\n2 1\n9\n1 ", "short PNM"},
  };
  for (const auto& [data, want] : bad) {
    auto img = decodePNM(data);
    ASSERT_FALSE(img) << data;
    EXPECT_EQ(img.error().Message(), want) << data;
  }
}

TEST(Picture, PPMForTools) {
  // The comment after the magic has to be skipped before the width is read. Six bytes make two
  // pixels, so the second starts at 'd'.
  auto ok = decodePPM(std::string("P6 # made\n2 1\n255\n") + "abcdef");
  ASSERT_TRUE(ok);
  EXPECT_EQ(px(**ok, 1, 0)[0], 'd');
  // The second row ends after the width, which is a short header; the last holds 3 of the 12 bytes
  // that 2 × 2 needs.
  const std::pair<std::string, std::string> bad[] = {
      {"P5\n1 1\n255\nx", "not a PPM"},
      {"P6\n1", "short PPM header"},
      {"P6\n1 1\n65535\nxxxxxx", "bad PPM"},
      {"P6\n2 2\n255\nabc", "bad PPM"},
  };
  for (const auto& [data, want] : bad) {
    auto img = decodePPM(data);
    ASSERT_FALSE(img) << data;
    EXPECT_EQ(img.error().Message(), want) << data;
  }
  // The wide maximum that decodePPM refuses, decodePNM reads.
  EXPECT_TRUE(decodePNM("P6\n1 1\n65535\nxxxxxx"));
}

// A JPEG start with an EXIF block naming orientation o, in either byte order.
std::string exifHead(int o, bool little) {
  // The eight-byte TIFF header: order mark, the number 42, and offset 8, which puts the directory
  // right behind it.
  std::string tiff = little ? std::string("II\x2a\x00\x08\x00\x00\x00", 8) : std::string("MM\x00\x2a\x00\x00\x00\x08", 8);
  auto u16 = [&](int v) {
    if (little) {
      tiff.push_back(static_cast<char>(v & 0xff));
      tiff.push_back(static_cast<char>(v >> 8));
    } else {
      tiff.push_back(static_cast<char>(v >> 8));
      tiff.push_back(static_cast<char>(v & 0xff));
    }
  };
  u16(2);                       // entries
  // An entry is written as six 16-bit numbers: tag, type, two for the count and two for the value.
  // This one comes first so that the search must go past an entry that is not the orientation.
  u16(256), u16(4), u16(1), u16(0), u16(64), u16(0);  // ImageWidth, unrelated
  // The orientation goes into the first half of the value field, where a SHORT sits in both byte
  // orders.
  u16(274), u16(3), u16(1), u16(0), u16(o), u16(0);   // Orientation
  std::string body = std::string("Exif\0\0", 6) + tiff;
  // The segment length includes its own two bytes.
  size_t len = body.size() + 2;
  std::string seg = "\xff\xe1";
  seg.push_back(static_cast<char>(len >> 8));
  seg.push_back(static_cast<char>(len & 0xff));
  // The small APP0 in front makes the walk step over a segment. SOI and APP0 take 2 + 6 = 8 bytes,
  // which is why other tests use substr(8) to get the EXIF segment alone.
  return std::string("\xff\xd8") + "\xff\xe0" + std::string("\x00\x04\x00\x00", 4) + seg + body;
}

TEST(Picture, ExifOrientation) {
  for (int o = 1; o <= 8; ++o) {
    EXPECT_EQ(exifOrientation(exifHead(o, true)), o);
    EXPECT_EQ(exifOrientation(exifHead(o, false)), o);
  }
  // 9 is outside the defined range and counts as upright.
  EXPECT_EQ(exifOrientation(exifHead(9, true)), 1);
  // The scan marker ends the search.
  EXPECT_EQ(exifOrientation("\xff\xd8\xff\xda\x00\x10"), 1);
  EXPECT_EQ(exifOrientation(exifHead(6, true).substr(0, 20)), 1);  // cut inside the block
  EXPECT_EQ(exifOrientation("not a jpeg"), 1);
  // Two bytes are fewer than the eight of a TIFF header.
  EXPECT_EQ(tiffOrientation("II"), 1);
}

TEST(Picture, HeaderProbesAndScales) {
  auto png = probeHeader(pngOf(*gradient(7, 5)));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->format, "png");
  EXPECT_EQ(png->w, 7);
  EXPECT_EQ(png->h, 5);
  // 26 bytes is the least that the probe accepts for a BMP, since the height ends at byte 25.
  std::string bmp = "BM" + std::string(24, '\0');
  bmp[14] = 40;
  bmp[18] = 3;
  bmp[22] = static_cast<char>(0xfe), bmp[23] = bmp[24] = bmp[25] = static_cast<char>(0xff);  // -2: top-down
  auto b = probeHeader(bmp);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->w, 3);
  EXPECT_EQ(b->h, 2);
  EXPECT_FALSE(probeHeader("plain text"));
  EXPECT_FALSE(probeHeader(std::string("\xff\xd8\xff\xe0", 4)));  // a JPEG cut before its frame
  EXPECT_EQ(djpegScale(6000, 4000, 1600), 3);  // 3/8 of 6000 = 2250 still covers 1600
  // (8 + 99999) / 100000 gives 1, the smallest step.
  EXPECT_EQ(djpegScale(100000, 10, 1), 1);
  EXPECT_EQ(djpegScale(4000, 3000, 4096), 8);
  // Two complete boxes, 256 × 192 and then 4032 × 3024, and a last name with nothing behind it.
  // The larger must win, and the cut one must end the search without a read past the end.
  std::string heif = std::string(20, '\0') + "ispe" + std::string(4, '\0') + std::string("\x00\x00\x01\x00\x00\x00\x00\xc0", 8) +
                     "ispe" + std::string(4, '\0') + std::string("\x00\x00\x0f\xc0\x00\x00\x0b\xd0", 8) + "ispe";
  ispeSize s = ispeIn(heif);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.w, 4032);
  EXPECT_EQ(s.h, 3024);
  EXPECT_FALSE(ispeIn("no boxes").ok);
}

// A picture with a ramp of alpha, so that premultiplying matters, and detail in every channel.
std::unique_ptr<Image> translucent(int w, int h) {
  auto img = gradient(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img->Pix[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      // Each seventh column is opaque; the others run through the alpha values, wrapping at 256.
      const auto a = static_cast<uint8_t>(x % 7 == 0 ? 255 : (x * 5 + y * 3) & 0xff);
      // Scaling by a keeps each colour at or below its alpha, as premultiplied pixels require.
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] * a / 255);
      p[3] = a;
    }
  }
  return img;
}

// The box average onto tw × th of a full decode: what a PNG decoded to its fitted size holds.
std::unique_ptr<Image> boxed(const Image& src, int tw, int th) {
  auto out = std::make_unique<Image>(tw, th);
  std::vector<uint32_t> sum(static_cast<size_t>(tw) * static_cast<size_t>(th) * 4), n(static_cast<size_t>(tw) * static_cast<size_t>(th));
  for (int y = 0; y < src.H; ++y) {
    for (int x = 0; x < src.W; ++x) {
      // Each source pixel falls into one target cell, rounded down: with 301 columns onto 100, x =
      // 3 gives cell 0 and x = 4 gives cell 1.
      const size_t o = static_cast<size_t>(y * th / src.H) * static_cast<size_t>(tw) + static_cast<size_t>(x * tw / src.W);
      for (int k = 0; k < 4; ++k) sum[o * 4 + static_cast<size_t>(k)] += px(src, x, y)[k];
      n[o]++;
    }
  }
  for (size_t i = 0; i < n.size(); ++i) {
    // Adding half the count rounds to the nearest value.
    for (size_t k = 0; k < 4; ++k) out->Pix[i * 4 + k] = static_cast<uint8_t>(n[i] ? (sum[i * 4 + k] + n[i] / 2) / n[i] : 0);
  }
  return out;
}

// In CI a missing ImageMagick fails the test; elsewhere its comparisons are left out.
bool haveConvert() {
  const std::string why = base::testutil::Missing("/usr/bin/convert", "imagemagick");
  if (!why.empty() && base::testutil::InCI()) ADD_FAILURE() << why;
  return why.empty();
}

TEST(Picture, PNGsDecodedToTheirFittedSize) {
  base::testutil::TempDir tmp;
  const std::string src = tmp.path() + "/src.png";
  // 301 × 203 is no multiple of the fitted 100 × 67, so the cells differ in size.
  writeFile(src, pngOf(*translucent(301, 203)));
  struct kind {
    std::string name;
    std::vector<std::string> args;  // how convert writes it; empty: as base/png wrote it
    bool own;                       // read by the fitting reader, not left to the general one
  };
  // For PNG, convert takes the quality as ten times the zlib level plus the filter type, so 90 to
  // 94 force the five filters one by one. The kinds after them vary the colour type, and the last
  // two are those the fitting reader must decline.
  const std::vector<kind> kinds = {
      {"rgba, adaptive filters", {}, true},
      {"no filter", {"-quality", "90"}, true},
      {"sub", {"-quality", "91"}, true},
      {"up", {"-quality", "92"}, true},
      {"average", {"-quality", "93"}, true},
      {"paeth", {"-quality", "94"}, true},
      {"rgb", {"-background", "white", "-flatten", "-define", "png:color-type=2"}, true},
      {"gray", {"-colorspace", "gray", "-background", "white", "-flatten", "-define", "png:color-type=0"}, true},
      {"gray and alpha", {"-colorspace", "gray", "-define", "png:color-type=4"}, true},
      {"palette with alpha", {"-colors", "200", "-define", "png:color-type=3"}, true},
      {"interlaced", {"-interlace", "PNG"}, false},
      {"16 bits", {"-depth", "16"}, false},
  };
  for (const kind& k : kinds) {
    std::string file = src;
    if (!k.args.empty()) {
      if (!haveConvert()) continue;
      file = tmp.path() + "/k.png";
      std::vector<std::string> argv = {Tool("convert"), src};
      argv.insert(argv.end(), k.args.begin(), k.args.end());
      // The prefix fixes the pixel format of the output file; the lines below replace it for the
      // kinds that need another one.
      argv.push_back((k.name == "palette with alpha" ? "png8:" : "png32:") + file);
      if (k.name == "rgb") argv.back() = "png24:" + file;
      if (k.name.starts_with("gray")) argv.back() = "png:" + file;
      if (k.name == "16 bits") argv.back() = "png64:" + file;
      base::ProcessSpec spec;
      spec.argv = argv;
      auto r = base::RunProcess(spec);
      ASSERT_TRUE(r && r->Success()) << k.name;
    }
    const std::string b = slurp(file);
    // The toolkit's decoder gives the reference pixels, so the fitting reader is compared with an
    // independent decode.
    auto full = vexa::ui::decodeImage(std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    ASSERT_TRUE(full) << k.name;
    auto fit = decodePNGFit(b, 100);
    if (!k.own) {
      // An error is the wanted answer here, as it is what sends decodeImageWith on to the general
      // decoder.
      EXPECT_FALSE(fit) << k.name;
      continue;
    }
    ASSERT_TRUE(fit) << k.name << ": " << fit.error().Message();
    ASSERT_EQ((*fit)->W, 100) << k.name;
    // 203 × 100 / 301 = 67.4, rounded down.
    ASSERT_EQ((*fit)->H, 67) << k.name;
    auto want = boxed(**full, 100, 67);
    int worst = 0;
    for (size_t i = 0; i < want->Pix.size(); ++i) worst = std::max(worst, std::abs(want->Pix[i] - (*fit)->Pix[i]));
    // One step of difference is allowed for rounding.
    EXPECT_LE(worst, 1) << k.name;
    // Within the budget nothing is averaged: the pixels are the full decode's.
    auto same = decodePNGFit(b, 4096);
    ASSERT_TRUE(same) << k.name;
    EXPECT_EQ((*same)->Pix, (*full)->Pix) << k.name;
  }
  // Damaged and cut files fail; the general decoder has the last word on them.
  const std::string good = slurp(src);
  EXPECT_FALSE(decodePNGFit(good.substr(0, good.size() / 2), 100));
  std::string bad = good;
  // Six bytes past the start of "IDAT" is the third byte of its data, just behind the two-byte
  // zlib header, so the damage hits the compressed stream.
  bad[bad.find("IDAT") + 6] ^= 0x55;
  EXPECT_FALSE(decodePNGFit(bad, 100));
  EXPECT_FALSE(decodePNGFit("not a png", 100));
}

// Runs decodeImageWith with a tool cache of its own that looks in the test's bin folder. That
// folder starts empty, so no tool exists until a test adds a stub.
class Decode : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    std::filesystem::create_directories(dir_ + "/bin");
    fresh();
  }
  // A new tool cache: misses are cached, so stubs added later need one.
  void fresh() {
    // The folder name is copied into the lambda, which the cache holds on to.
    tools_ = std::make_unique<toolCache>([d = dir_] {
      toolPlaces p;
      p.path = d + "/bin";
      p.fixed = {};
      return p;
    });
  }
  // The empty context carries no cancellation.
  base::Result<Picture> decode(const std::string& name, int64_t maxPx) {
    return decodeImageWith(*tools_, {}, dir_ + "/" + name, maxPx);
  }
  // Writes an executable shell script under the tool's name. Call fresh afterwards if the cache
  // may have looked for that tool before.
  void stub(const std::string& name, const std::string& body) {
    std::string path = dir_ + "/bin/" + name;
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
  }
  base::testutil::TempDir tmp_;
  std::string dir_;
  std::unique_ptr<toolCache> tools_;
};

TEST_F(Decode, PassesSmallFilesAndShrinksLargeOnes) {
  writeFile(dir_ + "/small.png", pngOf(*gradient(100, 100)));
  // 100 is within the budget, so the file's bytes come through untouched and no image is made.
  auto small = decode("small.png", 1600);
  ASSERT_TRUE(small) << small.error().Message();
  EXPECT_EQ(small->Format, "png");
  EXPECT_FALSE(small->Img);
  EXPECT_EQ(small->Data, slurp(dir_ + "/small.png"));
  EXPECT_EQ(small->W, 100);

  writeFile(dir_ + "/wide.png", pngOf(*gradient(5000, 10)));
  // Zero, negative and too large budgets are all replaced by the maximum of 4096.
  for (int64_t budget : {int64_t{0}, int64_t{10000}, int64_t{-3}}) {
    auto wide = decode("wide.png", budget);
    ASSERT_TRUE(wide) << wide.error().Message();
    ASSERT_TRUE(wide->Img) << budget;
    EXPECT_EQ(wide->Img->W, 4096) << budget;
    EXPECT_EQ(wide->W, 5000);
    EXPECT_EQ(wide->H, 10);
  }
  auto fitted = decode("wide.png", 100);
  ASSERT_TRUE(fitted && fitted->Img);
  EXPECT_EQ(fitted->Img->W, 100);
  // 10 × 100 / 5000 is 0, raised to 1.
  EXPECT_EQ(fitted->Img->H, 1);

  // Eight set bits, so eight black pixels. A PNM is decoded even when it is small, unlike the PNG
  // above.
  writeFile(dir_ + "/a.pbm", "P4\n8 1\n\xff");
  auto pnm = decode("a.pbm", 100);
  ASSERT_TRUE(pnm) << pnm.error().Message();
  EXPECT_EQ(pnm->Format, "pnm");
  EXPECT_EQ(pnm->W, 8);
  EXPECT_EQ(px(*pnm->Img, 0, 0)[0], 0);
}

TEST_F(Decode, Refusals) {
  std::string big = dir_ + "/big.png";
  writeFile(big, "x");
  // Extends the file to 300 MiB without writing the data; the size alone must be enough for the
  // refusal.
  std::filesystem::resize_file(big, int64_t{300} << 20);
  auto tooBig = decode("big.png", 100);
  ASSERT_FALSE(tooBig);
  EXPECT_TRUE(tooBig.error().Is(ErrTooLarge()));
  // A pipe without a writer must give an error and not hang the decode.
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.png").c_str(), 0600), 0);
  EXPECT_FALSE(decode("pipe.png", 100));
  EXPECT_FALSE(decode("missing.png", 100));
  // A header that claims more pixels than memory allows is refused before decoding.
  std::string png = pngOf(*gradient(2, 2));
  // Bytes 16 to 23 of a PNG hold its width and height, high byte first. 65536 × 65536 × 4 is 16
  // GiB, against a limit of 512 MiB.
  png[16] = 0, png[17] = 1, png[18] = 0, png[19] = 0;  // 65536 wide
  png[20] = 0, png[21] = 1, png[22] = 0, png[23] = 0;  // 65536 high
  writeFile(dir_ + "/huge.png", png);
  auto huge = decode("huge.png", 100);
  ASSERT_FALSE(huge);
  EXPECT_TRUE(huge.error().Is(ErrTooLarge()));
  // Sides whose product with the bytes per pixel passes the largest 64-bit integer: refused
  // the same, not wrapped round to a small cost.
  for (int k = 16; k < 24; k++) png[static_cast<size_t>(k)] = '\xff';
  png[24] = 16, png[25] = 6;  // 16-bit RGBA: eight bytes a pixel
  writeFile(dir_ + "/vast.png", png);
  auto vast = decode("vast.png", 100);
  ASSERT_FALSE(vast);
  EXPECT_TRUE(vast.error().Is(ErrTooLarge()));
  // A broken PNG past the budget fails to decode.
  png = pngOf(*gradient(300, 300));
  // 60 bytes keep the signature and IHDR, 33 bytes together, so the probe succeeds and it is the
  // decoding that fails.
  writeFile(dir_ + "/broken.png", png.substr(0, 60));
  auto broken = decode("broken.png", 100);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().Is(ErrUnreadable()));
}

TEST_F(Decode, HEICThroughTheTools) {
  // The ispe box says 4032 × 3024, while the rest is no decodable picture: the pixels can come
  // only from a stub.
  std::string heic = std::string("\x00\x00\x00\x18", 4) + "ftypheic" + std::string(12, '\0') + "ispe" + std::string(4, '\0') +
                     std::string("\x00\x00\x0f\xc0\x00\x00\x0b\xd0", 8) + std::string(100, '\0');
  writeFile(dir_ + "/photo.heic", heic);
  // With an empty bin folder both tools count as missing.
  auto none = decode("photo.heic", 100);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Is(ErrNoDecoder()));

  // ffmpeg only: its arguments are recorded, its output is the first frame as PNG.
  writeFile(dir_ + "/frame.png", pngOf(*gradient(100, 75)));
  // The stub writes its arguments one to a line and prints the prepared frame whatever it is
  // asked.
  stub("ffmpeg", "printf '%s\\n' \"$@\" > " + dir_ + "/args\ncat " + dir_ + "/frame.png\n");
  fresh();
  auto got = decode("photo.heic", 100);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Format, "ffmpeg");
  // The size is the one in the ispe box, not the 100 × 75 of the frame.
  EXPECT_EQ(got->W, 4032);
  EXPECT_EQ(got->H, 3024);
  ASSERT_TRUE(got->Img);
  EXPECT_EQ(got->Img->W, 100);
  std::string args = slurp(dir_ + "/args");
  EXPECT_NE(args.find("-protocol_whitelist\nfile\n-i\n" + dir_ + "/photo.heic\n"), std::string::npos) << args;
  EXPECT_NE(args.find("scale='min(100,iw)':'min(100,ih)':force_original_aspect_ratio=decrease"), std::string::npos);

  // magick, when present, is tried first and told the coder, never left to guess it.
  stub("magick", "printf '%s\\n' \"$@\" > " + dir_ + "/margs\nexit 1\n");
  fresh();
  auto after = decode("photo.heic", 100);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Format, "ffmpeg");
  EXPECT_EQ(slurp(dir_ + "/margs"), "heic:" + dir_ + "/photo.heic[0]\n-auto-orient\n-thumbnail\n100x100>\npng:-\n");
  // Both failing: unreadable, not missing.
  stub("ffmpeg", "exit 1\n");
  fresh();
  auto failed = decode("photo.heic", 100);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Is(ErrUnreadable()));
}

// Runs a program of the JPEG tools; false when it is not installed or fails.
bool jpegTool(const std::vector<std::string>& argv, const std::string& out) {
  base::ProcessSpec spec;
  spec.argv = argv;
  auto r = base::RunProcess(spec);
  if (!r || !r->Success()) return false;
  writeFile(out, r->stdout_data);
  return true;
}

TEST_F(Decode, LargeJPEGsUprightAndScaled) {
  NEED_PACKAGES(base::testutil::Missing(
      {{"cjpeg", "libjpeg-turbo-progs"}, {"jpegtran", "libjpeg-turbo-progs"}, {"djpeg", "libjpeg-turbo-progs"}}));
  std::string cjpeg = Tool("cjpeg"), jpegtran = Tool("jpegtran"), djpegPath = Tool("djpeg");
  // 320 × 240 (whole MCUs, so the lossless turn is exact), with an EXIF block naming 6.
  auto src = gradient(320, 240);
  // PPM has no alpha, so three of every four bytes are copied.
  std::string ppm = "P6\n320 240\n255\n";
  for (size_t i = 0; i < src->Pix.size(); i += 4) ppm.append(reinterpret_cast<const char*>(&src->Pix[i]), 3);
  writeFile(dir_ + "/src.ppm", ppm);
  ASSERT_TRUE(jpegTool({cjpeg, "-quality", "95", dir_ + "/src.ppm"}, dir_ + "/plain.jpg"));
  std::string plain = slurp(dir_ + "/plain.jpg");
  std::string exif = exifHead(6, false).substr(8);  // the APP1 segment alone
  // EXIF goes directly behind the two SOI bytes, ahead of the segments that cjpeg wrote.
  writeFile(dir_ + "/six.jpg", plain.substr(0, 2) + exif + plain.substr(2));
  // The reference: the same picture really turned clockwise, with no EXIF orientation to apply.
  ASSERT_TRUE(jpegTool({jpegtran, "-rotate", "90", dir_ + "/plain.jpg"}, dir_ + "/turned.jpg"));

  // 320 passes twice the budget, but the bin folder has no djpeg yet, so both files fall through
  // to the in-process decoder.
  auto six = decode("six.jpg", 100);
  auto turned = decode("turned.jpg", 100);
  ASSERT_TRUE(six) << six.error().Message();
  ASSERT_TRUE(turned) << turned.error().Message();
  EXPECT_EQ(six->W, 240);
  EXPECT_EQ(six->H, 320);
  ASSERT_TRUE(six->Img && turned->Img);
  ASSERT_EQ(six->Img->W, turned->Img->W);
  ASSERT_EQ(six->Img->H, turned->Img->H);
  // Fitted upright: 240 × 100 / 320 = 75.
  EXPECT_EQ(six->Img->W, 75);
  int worst = 0;
  for (size_t i = 0; i < six->Img->Pix.size(); ++i) worst = std::max(worst, std::abs(six->Img->Pix[i] - turned->Img->Pix[i]));
  // The two JPEGs are decoded separately from lossy data, so the pixels are compared with a
  // tolerance.
  EXPECT_LE(worst, 12);

  // Past twice the budget, djpeg reads it at the smallest eighth that covers the budget.
  stub("djpeg", "printf '%s\\n' \"$@\" > " + dir_ + "/dargs\nexec " + djpegPath + " \"$@\"\n");
  fresh();
  auto small = decode("six.jpg", 50);
  ASSERT_TRUE(small) << small.error().Message();
  // 8 × 50 / 320 is 1.25, rounded up to 2.
  EXPECT_EQ(slurp(dir_ + "/dargs"), "-scale\n2/8\n-ppm\n" + dir_ + "/six.jpg\n");
  ASSERT_TRUE(small->Img);
  // 2/8 gives 80 × 60, Fit makes it 50 × 37, and the turn exchanges the sides.
  EXPECT_EQ(small->Img->W, 37);
  EXPECT_EQ(small->Img->H, 50);
  EXPECT_EQ(small->W, 240);
}

TEST_F(Decode, AQuickFirstLookAtALargeJPEG) {
  auto jpeg = encodeJPEG(*gradient(3000, 2000), 90);
  ASSERT_TRUE(jpeg);
  writeFile(dir_ + "/wide.jpg", *jpeg);
  writeFile(dir_ + "/six.jpg", jpeg->substr(0, 2) + exifHead(6, false).substr(8) + jpeg->substr(2));
  auto quick = [&](const std::string& name, int64_t show, int64_t budget) {
    return DecodeQuick({}, dir_ + "/" + name, show, budget);
  };
  // The smallest eighth that covers the card: 2/8 for 512 of 3000, where the budget needs 3/8.
  auto wide = quick("wide.jpg", 512, 1024);
  ASSERT_TRUE(wide) << wide.error().Message();
  EXPECT_EQ(wide->Format, "jpeg");
  EXPECT_EQ(wide->W, 3000);
  EXPECT_EQ(wide->H, 2000);
  ASSERT_TRUE(wide->Img);
  // 3000 × 2 / 8 = 750. The quick look is not fitted further, so it may exceed the 512 asked for.
  EXPECT_EQ(wide->Img->W, 750);
  EXPECT_EQ(wide->Img->H, 500);
  // Row 100 stands for source rows near 400, whose green has wrapped to 144.
  EXPECT_NEAR(px(*wide->Img, 400, 100)[1], 100 * 4 % 256, 12) << "the picture itself, reduced";
  auto six = quick("six.jpg", 512, 1024);
  ASSERT_TRUE(six && six->Img);
  EXPECT_EQ(six->W, 2000) << "upright";
  EXPECT_EQ(six->Img->W, 500);
  EXPECT_EQ(six->Img->H, 750);

  // No look is cheaper than the decode itself: at the budget's own eighth, within the budget,
  // or not a JPEG.
  writeFile(dir_ + "/wide.png", pngOf(*gradient(3000, 20)));
  struct none {
    std::string name;
    // In turn: the same step as the budget's, a budget cut to 4096 that already holds all 3000
    // pixels, and a PNG.
    int64_t show, budget;
  } nones[] = {{"wide.jpg", 1024, 1024}, {"wide.jpg", 512, 4096 * 2}, {"wide.png", 512, 1024}};
  writeFile(dir_ + "/small.jpg", *encodeJPEG(*gradient(800, 600), 90));
  for (const none& n : nones) {
    auto got = quick(n.name, n.show, n.budget);
    ASSERT_FALSE(got) << n.name << " " << n.show;
    EXPECT_TRUE(got.error().Is(ErrNoQuick())) << n.name;
  }
  auto small = quick("small.jpg", 512, 1024);
  ASSERT_FALSE(small);
  EXPECT_TRUE(small.error().Is(ErrNoQuick()));
  // Only failure is checked: an error from opening the file is passed on and is not turned into
  // ErrNoQuick.
  EXPECT_FALSE(quick("missing.jpg", 512, 1024));
}

}  // namespace
}  // namespace dravo::preview
