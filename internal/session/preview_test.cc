/*
 * Checks the preview of local files by writing small fixtures to a temporary folder, asking for
 * their preview and reading keys from the answer. Pictures and archives are built in memory, by
 * libpng, libjpeg or the helpers, so a test can set sizes, frames and header fields exactly. PDF
 * and film tests put shell scripts on PATH in place of the real programs; the scripts must be
 * written before the preview that is to run them. Beside these end-to-end checks, some tests call
 * an inner function directly where its exact value or limit matters.
 */
#include "internal/session/preview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstring>

#include "base/base64.h"
#include "base/file.h"
#include "base/utf8.h"
#include "internal/childproc/gittest.h"
#include "internal/session/preview_internal.h"
#include "internal/session/preview_testutil.h"

namespace kelvo::session {
namespace {

using namespace previewtest;
using childproc::gittest::Sandbox;
using childproc::gittest::Sh;
using preview_internal::decodePNG;
using preview_internal::encodeJPEG;
using preview_internal::encodePNG;

// Fixture with a folder and a PATH guard of its own. GoogleTest builds a new fixture object for
// each test, so a name such as "plain.txt" written in one test does not meet the same name in
// another.
class Preview : public ::testing::Test {
 protected:
  // The name may hold a folder, as "in/ok.txt" does, but that folder must have been made first. A
  // failed write is recorded and the test goes on with the path.
  std::string write(const std::string& name, const std::string& data) {
    std::string p = dir_.path() + "/" + name;
    EXPECT_TRUE(base::WriteFile(p, data));
    return p;
  }
  // A failed preview is recorded with its message and answered with an empty result, so the
  // lookups after it give "<absent>", -1 or false instead of touching an error as a value. Tests
  // that expect a failure call PreviewLocalWant themselves.
  PreviewResult preview(const std::string& path, PreviewWant want = {}) {
    auto r = PreviewLocalWant({}, path, want);
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : PreviewResult();
  }
  // A missing key and a value of another type both read as "<absent>", which keeps them apart from
  // a key that is present with an empty string, as for the text of an empty file.
  static std::string str(const PreviewResult& r, const char* key) {
    const auto* v = r.Find(key);
    return v && v->IsString() ? v->string_value() : "<absent>";
  }
  // Gives -1 for a missing key, a value that is no number and a number that has no int64 form, so
  // -1 cannot serve as an expected value.
  static int64_t num(const PreviewResult& r, const char* key) {
    const auto* v = r.Find(key);
    return v && v->IsNumber() ? v->AsInt64().value_or(-1) : -1;
  }
  // False covers both a missing key and a stored false. Where the key itself must be missing,
  // tests ask Find instead.
  static bool flag(const PreviewResult& r, const char* key) {
    const auto* v = r.Find(key);
    return v && v->IsBool() && v->bool_value();
  }
  // A folder of fake programs put first on the search path (or alone, when only).
  std::string fakeTools(std::initializer_list<std::pair<std::string, std::string>> tools, bool only = false) {
    // The folder is the same for every call in a test, and scripts from earlier calls stay in it.
    // A later call replaces just the names it lists: after {pdfinfo, pdftoppm} are replaced, an
    // older pdftotext still answers.
    std::string bin = dir_.path() + "/bin";
    EXPECT_TRUE(base::MkdirAll(bin, 0755));
    for (auto& [name, script] : tools) {
      EXPECT_TRUE(base::WriteFile(bin + "/" + name, "#!/bin/sh\n" + script, 0755));
    }
    // Built from the saved path_ and not from the current PATH, so repeated calls do not stack the
    // folder, and a call without only brings the system's programs back after one with it. The
    // scripts need those for cat, head and tr.
    env_.Set("PATH", only ? bin : bin + ":" + path_);
    return bin;
  }

  base::testutil::TempDir dir_;
  base::testutil::ScopedEnv env_{"PATH"};
  // A copy taken when the fixture is built, before a test can change PATH; the pointer from getenv
  // may go stale once the variable is set again.
  std::string path_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
};

TEST_F(Preview, CommonKeysKindsAndErrors) {
  auto empty = preview(write("empty", ""));
  EXPECT_EQ(str(empty, "kind"), "text");
  EXPECT_EQ(str(empty, "text"), "");
  EXPECT_FALSE(flag(empty, "truncated"));
  EXPECT_EQ(str(empty, "name"), "empty");
  EXPECT_EQ(num(empty, "size"), 0);
  // The bound holds for milliseconds since the epoch; a time in seconds would be far below it and
  // fail.
  EXPECT_GT(num(empty, "mtime"), 1600000000000);

  auto dir = preview(dir_.path());
  EXPECT_EQ(str(dir, "kind"), "dir");
  EXPECT_EQ(str(dir, "path"), dir_.path());
  // The exact number of keys for a folder. A key added to the common set must be counted here too.
  EXPECT_EQ(dir.size(), 5u);

  std::string fifo = dir_.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto pipe = preview(fifo);  // no writer: must not wait
  EXPECT_EQ(str(pipe, "kind"), "binary");
  EXPECT_EQ(str(pipe, "note"), "This is a pipe, a device or a socket. It has no preview.");
  EXPECT_FALSE(pipe.Find("mime"));

  auto dev = preview("/dev/null");
  EXPECT_EQ(str(dev, "kind"), "binary");

  // Called without the helper, which would record the expected error as a test failure. The
  // message has to name the path that was asked for.
  auto missing = PreviewLocalWant({}, dir_.path() + "/nope", {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Message().find("/nope"), std::string::npos);

  // The literal is split after \x7f because a hex escape takes in all hex digits that follow, and
  // E is one. The length 7 is given since the data holds a zero byte, at which a plain C string
  // would end.
  auto bin = preview(write("blob.dat", std::string("\x7f" "ELF\x00\x01\x02", 7)));
  EXPECT_EQ(str(bin, "kind"), "binary");
  EXPECT_EQ(str(bin, "mime"), "application/octet-stream");
  EXPECT_EQ(base::base64::Decode(str(bin, "head")).value(), std::string("\x7f" "ELF\x00\x01\x02", 7));

  // Asking for details gives another shape of answer: the details flag and the file's facts, with
  // no kind. The git key stays out for a file that is not in a repository.
  PreviewWant d;
  d.Details = true;
  auto details = preview(write("plain.txt", "x"), d);
  EXPECT_FALSE(details.Find("kind"));
  EXPECT_TRUE(flag(details, "details"));
  EXPECT_EQ(str(details, "mode"), "rw-r--r--");
  EXPECT_NE(str(details, "owner"), "<absent>");
  EXPECT_FALSE(details.Find("git"));
}

TEST_F(Preview, TextCutOnCharacterBoundary) {
  std::string text;
  while (text.size() < 300 * 1024) text += "aé€😀";  // 1, 2, 3 and 4 byte characters
  // The shift moves the cut through the repeating 10-byte group. The limit of 262144 leaves 4 over
  // 10, so shifts 0 to 3 cut at offsets 4, 3, 2 and 1 of a group: inside the three-byte character,
  // before it, inside the two-byte one and before that. An incomplete character is dropped whole,
  // so shift 0 gives 262143 bytes and shift 1 the full 262144.
  for (int shift = 0; shift < 4; ++shift) {
    auto r = preview(write("t" + std::to_string(shift) + ".txt", std::string(static_cast<size_t>(shift), 'x') + text));
    std::string got = str(r, "text");
    EXPECT_LE(got.size(), 262144u);
    EXPECT_GE(got.size(), 262140u);
    EXPECT_TRUE(base::utf8::Valid(got));
    EXPECT_TRUE(flag(r, "truncated"));
    EXPECT_EQ(str(r, "mime"), "text/plain; charset=utf-8");
  }
  // The type comes from the content, not from the .txt name, and leading spaces do not hide the
  // tag.
  auto html = preview(write("page.txt", "  <html><body>x</body></html>"));
  EXPECT_EQ(str(html, "mime"), "text/html; charset=utf-8");
  // One zero byte among plain letters is enough to make the file binary.
  auto nul = preview(write("nul.txt", std::string("abc\0def", 7)));
  EXPECT_EQ(str(nul, "kind"), "binary");
}

// A cut that lands inside a four-byte character loses just that character's bytes.
TEST_F(Preview, TextCutInsideAFourByteCharacter) {
  for (size_t inside = 1; inside <= 3; ++inside) {
    SCOPED_TRACE(inside);
    // With inside = 1 there are 262143 letters and the character's first byte is the last one
    // before the cut; the text must then end at 262143 letters. With 3 it has 262141 letters and
    // loses three bytes.
    std::string text(262144 - inside, 'a');
    text += "😀";  // its first `inside` bytes fall before the cut
    text += std::string(100, 'b');
    auto r = preview(write("four" + std::to_string(inside) + ".txt", text));
    EXPECT_EQ(str(r, "text"), std::string(262144 - inside, 'a'));
    EXPECT_TRUE(flag(r, "truncated"));
  }
}

TEST_F(Preview, SVGUpToItsLimit) {
  std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  // The 6 is the length of "</svg>". Spaces fill the rest, so the drawing is exactly previewSVGMax
  // bytes long, the largest size still shown; one more space below takes it over.
  std::string atLimit = head + std::string(static_cast<size_t>(previewSVGMax) - head.size() - 6, ' ') + "</svg>";
  ASSERT_EQ(atLimit.size(), static_cast<size_t>(previewSVGMax));
  auto ok = preview(write("at.svg", atLimit));
  EXPECT_EQ(str(ok, "kind"), "svg");
  EXPECT_EQ(str(ok, "text").size(), atLimit.size());
  auto over = preview(write("over.svg", atLimit + " "));
  EXPECT_EQ(str(over, "kind"), "binary");
  EXPECT_EQ(str(over, "note"), "The drawing is too large to show.");
  EXPECT_FALSE(over.Find("text"));
}

TEST_F(Preview, SniffTable) {
  // Strings with zero bytes pass their length, or they would end at the first one. The MP4 head
  // states a box size of 0x18, 24, which is the length of the whole string. "<a href=x>" and
  // "<abbr>" form a pair: a tag name counts when a space or ">" ends it, so "<a" at the start of a
  // longer word stays plain text.
  struct Case {
    std::string head, want;
  } cases[] = {
      {"%PDF-1.7", "application/pdf"},
      {"\x89PNG\r\n\x1a\nxxxx", "image/png"},
      {"GIF89a...", "image/gif"},
      {"\xFF\xD8\xFFxx", "image/jpeg"},
      {"PK\x03\x04", "application/zip"},
      {"\x1f\x8b\x08", "application/x-gzip"},
      {"<?xml version", "text/xml; charset=utf-8"},
      {"\n<!-- c -->", "text/html; charset=utf-8"},
      {"<a href=x>", "text/html; charset=utf-8"},
      {"<abbr>", "text/plain; charset=utf-8"},
      {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {std::string("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24), "video/mp4"},
      {"plain words", "text/plain; charset=utf-8"},
      {std::string("\x01\x02", 2), "application/octet-stream"},
      {"", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(previewSniff(c.head), c.want) << c.head;
}

TEST_F(Preview, PictureLimitsAndScaling) {
  // The longer side is brought to 1600 and the other follows: 3000 * 1600 / 4000 = 1200. The width
  // key keeps the picture's own 4000, while image_width describes the picture that was sent.
  auto png = encodePNG(solid(4000, 3000, {10, 20, 30, 255}));
  ASSERT_TRUE(png);
  std::string big = write("big.png", *png);
  auto r = preview(big);
  EXPECT_EQ(str(r, "kind"), "image");
  EXPECT_EQ(str(r, "mime"), "image/png");
  EXPECT_EQ(num(r, "width"), 4000);
  EXPECT_EQ(num(r, "image_width"), 1600);
  EXPECT_EQ(num(r, "image_height"), 1200);
  std::string encoded = base::base64::Decode(str(r, "image")).value();
  auto back = decodePNG(encoded);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bounds.Dx(), 1600);
  // Written at the fastest level: the zlib header's level bits say "fastest".
  size_t idat = encoded.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // The four letters of IDAT are followed by the two-byte zlib header, so its second byte is at
  // idat + 5. The top two bits of that byte hold the level, 0 for the fastest.
  EXPECT_EQ(static_cast<unsigned char>(encoded[idat + 5]) >> 6, 0u);

  auto wide = encodePNG(solid(5000, 100, {1, 2, 3, 255}));
  std::string widep = write("wide.png", *wide);
  PreviewWant w;
  // A wish above the largest allowed size is held at 4096, and 0 stands for the default of 1600.
  w.MaxPx = 10000;
  EXPECT_EQ(num(preview(widep, w), "image_width"), 4096);
  w.MaxPx = 0;
  EXPECT_EQ(num(preview(widep, w), "image_width"), 1600);

  // Refused by its stated size alone; the file holds a header and no pixels, so a decoder would
  // have given the other note, that the image could not be read.
  auto tall = preview(write("tall.png", pngHeaderOnly(12000, 100, 8, 6, 0)));
  EXPECT_EQ(str(tall, "kind"), "binary");
  EXPECT_EQ(str(tall, "note"), "The image is too large to show.");

  // Interlacing doubles the estimate: this one is sent as it is, the plain one decoded
  // (and, having no data, found unreadable).
  auto inter = preview(write("inter.png", pngHeaderOnly(7000, 7000, 8, 6, 1)));
  // The missing image_width marks a picture sent as its own bytes. The width still comes from the
  // header. For both results to hold, the limit must lie between the plain estimate for 7000 x
  // 7000 and twice that.
  EXPECT_EQ(str(inter, "kind"), "image");
  EXPECT_EQ(str(inter, "mime"), "image/png");
  EXPECT_EQ(num(inter, "width"), 7000);
  EXPECT_FALSE(inter.Find("image_width"));
  auto plain = preview(write("plain.png", pngHeaderOnly(7000, 7000, 8, 6, 0)));
  EXPECT_EQ(str(plain, "kind"), "binary");
  EXPECT_EQ(str(plain, "note"), "The image could not be read.");

  // WebP is not among the formats whose header is read, so there is no width to report and the 16
  // bytes are passed through as they are.
  auto webp = preview(write("x.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16)));
  EXPECT_EQ(str(webp, "mime"), "image/webp");
  EXPECT_FALSE(webp.Find("width"));
  EXPECT_EQ(base::base64::Decode(str(webp, "image")).value().size(), 16u);

  // The name's ending sends the file down the picture path, so plain words end as an unreadable
  // image and not as text.
  auto junk = preview(write("junk.jpg", "not a picture"));
  EXPECT_EQ(str(junk, "note"), "The image could not be read.");
}

// A PNG from raw samples through libpng's simplified writer (colormap for a palette one).
std::string rawPNG(int w, int h, png_uint_32 format, const std::vector<uint8_t>& pix,
                   const std::vector<uint8_t>& colormap = {}) {
  png_image img;
  // The simplified API needs the struct zeroed and its version set before use.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = format;
  // Entries are counted in RGBA quadruples: the 12 bytes of the palette test make 3.
  img.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
  png_alloc_size_t size = 0;
  // With no buffer given, this call just works out the number of bytes needed; the second one
  // writes them. A row stride of 0 means rows lie packed one after another. The empty string
  // stands for failure, and both calls must get the same pixels and palette for the size to fit.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, pix.data(), 0,
                                 colormap.empty() ? nullptr : colormap.data())) {
    return {};
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, pix.data(), 0,
                                 colormap.empty() ? nullptr : colormap.data())) {
    return {};
  }
  out.resize(size);
  return out;
}

// Palette and grey pictures are held at one byte a pixel, as the decode-cost estimate
// counts them, and still come out in their colours.
TEST_F(Preview, DecodersKeepNarrowModels) {
  // Two rows of three indices: 0, 1, 1 and 0, 2, 2. Pixel (1, 0) is therefore entry 1, blue, and
  // pixel (1, 1) is entry 2, whose alpha is 0.
  std::vector<uint8_t> idx = {0, 1, 1, 0, 2, 2};
  std::string pal = rawPNG(3, 2, PNG_FORMAT_RGBA_COLORMAP, idx,
                           {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 0});
  ASSERT_FALSE(pal.empty());
  auto p = decodePNG(pal);
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->model, clix::Model::kPaletted);
  // One byte for each of the 3 x 2 pixels; expanded to RGBA it would be 24.
  EXPECT_EQ(p->pix.size(), 6u);
  // Channels are read back as 16 bits, so 255 becomes 0xffff. For the transparent entry just the
  // alpha is compared, as its colour cannot be seen.
  EXPECT_EQ(p->RGBA64At(0, 0), (std::array<uint32_t, 4>{0xffff, 0, 0, 0xffff}));
  EXPECT_EQ(p->RGBA64At(1, 0), (std::array<uint32_t, 4>{0, 0, 0xffff, 0xffff}));
  EXPECT_EQ(p->RGBA64At(1, 1)[3], 0u);

  std::string grey = rawPNG(2, 1, PNG_FORMAT_GRAY, {0x40, 0xc0});
  auto g = decodePNG(grey);
  ASSERT_TRUE(g) << g.error().Message();
  EXPECT_EQ(g->model, clix::Model::kGray);
  EXPECT_EQ(g->pix, (std::vector<uint8_t>{0x40, 0xc0}));

  auto gif = preview_internal::decodeGIF(makeGIF(4, 4, {{0, 0, 4, 4, 0, 1}}), false);
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->frames[0].image.model, clix::Model::kPaletted);
  EXPECT_EQ(gif->frames[0].image.pix.size(), 16u);

  // The same palette picture through the whole preview: colours and transparency must survive the
  // new encoding too.
  auto r = preview(write("pal.png", pal));
  EXPECT_EQ(str(r, "kind"), "image");
  auto back = decodePNG(base::base64::Decode(str(r, "image")).value());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->RGBA64At(1, 0), (std::array<uint32_t, 4>{0, 0, 0xffff, 0xffff}));
  EXPECT_EQ(back->RGBA64At(2, 1)[3], 0u);
}

// A progressive JPEG of 8 x 8 pixels written with one scan per coefficient and bit: many
// more scans than a real picture has.
std::string manyScanJPEG(bool many) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // jpeg_mem_dest allocates the buffer and sets buf and len when compression finishes. Destroying
  // the compressor does not free it, so the bytes are copied to a string first and the buffer is
  // then freed here.
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = 8;
  c.image_height = 8;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Must come before the scan script is set, since the defaults clear it. It also needs
  // in_color_space, from which it picks the stored components.
  jpeg_set_defaults(&c);
  std::vector<jpeg_scan_info> scans;
  // Three components, 64 coefficients and 11 bit positions give 3 * 64 * 11 = 2112 scans. For a
  // component the DC scans (k = 0) come before the AC ones, as progressive JPEG demands.
  if (many) {
    for (int comp = 0; comp < 3; ++comp) {
      for (int k = 0; k < 64; ++k) {
        for (int al = 10; al >= 0; --al) {
          jpeg_scan_info si{};
          si.comps_in_scan = 1;
          si.component_index[0] = comp;
          // Ss and Se being equal limits the scan to one coefficient. The first pass, al = 10, has
          // Ah = 0; a later one refines by a single bit, so Ah is one above Al: al = 9 gives Ah =
          // 10.
          si.Ss = k;
          si.Se = k;
          si.Ah = al == 10 ? 0 : al + 1;
          si.Al = al;
          scans.push_back(si);
        }
      }
    }
    // The compressor keeps this pointer, so the vector must outlive jpeg_finish_compress and must
    // not grow after this line.
    c.scan_info = scans.data();
    c.num_scans = static_cast<int>(scans.size());
  } else {
    // The library's own progressive script, with few scans: the picture that must still be shown.
    jpeg_simple_progression(&c);
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(8 * 3, 128);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), len);
  std::free(buf);
  return out;
}

// A baseline JPEG with a single component. With grey input the defaults store grey as well, which
// is what lets the decoder keep one byte a pixel.
std::string grayJPEG(int w, int h, unsigned char v) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w), v);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), len);
  std::free(buf);
  return out;
}

TEST_F(Preview, GrayJPEGStaysNarrow) {
  std::string g = grayJPEG(16, 8, 200);
  auto img = preview_internal::decodeJPEG(g);
  ASSERT_TRUE(img) << img.error().Message();
  EXPECT_EQ(img->model, clix::Model::kGray);
  // 16 x 8 pixels at one byte each; three channels would need 384.
  EXPECT_EQ(img->pix.size(), 128u);
  auto r = preview(write("gray.jpg", g));
  EXPECT_EQ(str(r, "kind"), "image");
  EXPECT_EQ(str(r, "mime"), "image/jpeg");
  EXPECT_EQ(num(r, "image_width"), 16);
}

// Both files hold the same 8 x 8 grey square, so the number of scans alone makes the difference.
// Size limits cannot catch the second one, as its picture is tiny.
TEST_F(Preview, JPEGScanLimit) {
  auto few = preview(write("few.jpg", manyScanJPEG(false)));
  EXPECT_EQ(str(few, "kind"), "image");
  EXPECT_EQ(num(few, "image_width"), 8);
  auto many = preview(write("many.jpg", manyScanJPEG(true)));
  EXPECT_EQ(str(many, "kind"), "binary");
  EXPECT_EQ(str(many, "note"), "The image could not be read.");
}

TEST_F(Preview, JPEGDecodeCost) {
  // Progressive, three components, 8000 x 8000 in a 5 MiB file: sent undecoded.
  auto prog = preview(write("prog.jpg", jpegHeaderOnly(8000, 8000, true, 5 * 1024 * 1024)));
  // The file is a header without a picture, so an attempt to decode it would end in the "could not
  // be read" note instead of this kind.
  EXPECT_EQ(str(prog, "kind"), "image");
  EXPECT_EQ(str(prog, "mime"), "image/jpeg");
  EXPECT_EQ(num(prog, "width"), 8000);
  EXPECT_EQ(num(prog, "height"), 8000);
  EXPECT_FALSE(prog.Find("image_width"));

  // Baseline of the same size: decoded and scaled.
  auto jpg = encodeJPEG(solid(8000, 8000, {200, 100, 50, 255}), 50);
  ASSERT_TRUE(jpg);
  auto base = preview(write("base.jpeg", *jpg));
  EXPECT_EQ(str(base, "kind"), "image");
  EXPECT_EQ(str(base, "mime"), "image/jpeg");
  // The same 8000 x 8000 pixels pass when the file is baseline: the choice rests on what decoding
  // costs for the kind of JPEG, not on the dimensions alone.
  EXPECT_EQ(num(base, "image_width"), 1600);
  EXPECT_EQ(num(base, "image_height"), 1600);
}

TEST_F(Preview, GIFFrames) {
  // A frame is x, y, width, height, colour index and disposal. Index 0 is red, 1 blue and 2 green.
  // Here red fills the canvas and stays, blue covers the top left 2 x 2 and is cleared afterwards
  // (disposal 2), and green is a single pixel at (3, 3).
  std::string three = makeGIF(4, 4, {{0, 0, 4, 4, 0, 1}, {0, 0, 2, 2, 1, 2}, {3, 3, 1, 1, 2, 1}});
  PreviewWant w;
  // A page past the end is held at the last frame, so 10 shows page 3 of 3.
  w.Page = 10;
  auto r = preview(write("anim.gif", three), w);
  EXPECT_EQ(str(r, "kind"), "image");
  EXPECT_EQ(num(r, "pages"), 3);
  EXPECT_EQ(num(r, "page"), 3);
  auto img = decodePNG(base::base64::Decode(str(r, "image")).value());
  ASSERT_TRUE(img);
  auto px = [&](int x, int y) { return img->RGBA64At(x, y); };
  EXPECT_EQ(px(0, 0)[3], 0u);                // cleared by frame 2's disposal
  EXPECT_EQ(px(2, 2), (std::array<uint32_t, 4>{0xffff, 0, 0, 0xffff}));  // frame 1 stays
  EXPECT_EQ(px(3, 3), (std::array<uint32_t, 4>{0, 0xffff, 0, 0xffff}));  // frame 3

  // A frame's disposal takes effect before the next frame, not when the frame itself is shown, so
  // blue is still there on page 2.
  w.Page = 2;
  auto second = decodePNG(base::base64::Decode(str(preview(write("anim2.gif", three), w), "image")).value());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->RGBA64At(0, 0), (std::array<uint32_t, 4>{0, 0, 0xffff, 0xffff}));

  // Restore-to-previous brings back the canvas from before the frame.
  std::string restore = makeGIF(2, 1, {{0, 0, 2, 1, 0, 1}, {0, 0, 1, 1, 1, 3}, {1, 0, 1, 1, 2, 1}});
  // Red fills both pixels, blue covers the left one with disposal 3, then green is drawn on the
  // right. Before green, the left pixel must go back to red; merely clearing it would leave it
  // transparent.
  w.Page = 3;
  auto rest = decodePNG(base::base64::Decode(str(preview(write("restore.gif", restore), w), "image")).value());
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->RGBA64At(0, 0), (std::array<uint32_t, 4>{0xffff, 0, 0, 0xffff}));
  EXPECT_EQ(rest->RGBA64At(1, 0), (std::array<uint32_t, 4>{0, 0xffff, 0, 0xffff}));

  // A single frame is treated as a still picture: the answer has no page count.
  auto one = preview(write("one.gif", makeGIF(3, 3, {{0, 0, 3, 3, 2, 0}})));
  EXPECT_EQ(str(one, "kind"), "image");
  EXPECT_FALSE(one.Find("pages"));
  EXPECT_EQ(num(one, "image_width"), 3);

  // A frame larger than its screen is refused rather than allocated.
  std::string over = makeGIF(40, 40, {{0, 0, 40, 40, 0, 0}});
  // Bytes 6 and 8 are the low bytes of the little-endian screen width and height. The high bytes
  // are already 0 for a size of 40, so changing these two is enough.
  over[6] = 2;  // the screen shrunk to 2 x 2 after the frame was written
  over[8] = 2;
  auto oversized = preview(write("over.gif", over));
  EXPECT_EQ(str(oversized, "note"), "The image could not be read.");

  // The cut copy holds the first two frames and ends with the trailer byte 0x3B, so it is a
  // complete GIF by itself. A limit above the number of frames gives the input back unchanged, and
  // a bare signature counts no frames.
  GIFCut cut = previewGIFCut(three, 2);
  EXPECT_EQ(cut.frames, 2);
  ASSERT_TRUE(cut.cut);
  EXPECT_EQ(cut.cut->back(), '\x3B');
  EXPECT_LT(cut.cut->size(), three.size());
  EXPECT_EQ(previewGIFCut(three, 64).cut, three);
  EXPECT_EQ(previewGIFCut("GIF89a", 64).frames, 0);
}

// Entry i is named "f" plus i and has size i, so a test can tell from either value that the order
// was kept.
std::vector<ZipEntrySpec> manyEntries(int n) {
  std::vector<ZipEntrySpec> v;
  for (int i = 0; i < n; ++i) v.push_back({"f" + std::to_string(i), static_cast<uint64_t>(i)});
  return v;
}

TEST_F(Preview, ZipListing) {
  // The cases cover the limit of 2000 entries from both sides, a stated count that the records do
  // not match, an end record pushed back by a short and a long comment, and a stub in front that
  // shifts the data. An archive without entries is still an archive.
  struct Case {
    std::string name;
    std::string data;
    bool archive;
    size_t entries;
    bool capped;
  } cases[] = {
      {"2000", makeZip(manyEntries(2000)), true, 2000, false},
      {"2001", makeZip(manyEntries(2001)), true, 2000, true},
      {"count5of4", makeZip(manyEntries(4), {.comment = "", .recordCount = 5, .zip64 = false, .prefix = ""}), false, 0, false},
      {"comment200", makeZip(manyEntries(3), {.comment = std::string(200, 'c'), .recordCount = -1, .zip64 = false, .prefix = ""}), true, 3, false},
      {"comment3000", makeZip(manyEntries(3), {.comment = std::string(3000, 'c'), .recordCount = -1, .zip64 = false, .prefix = ""}), true, 3, false},
      {"stub", makeZip(manyEntries(2), {.comment = "", .recordCount = -1, .zip64 = false, .prefix = std::string(777, 's')}), true, 2, false},
      {"empty", makeZip({}), true, 0, false},
      {"garbage", std::string(5000, 'g'), false, 0, false},
  };
  for (const auto& c : cases) {
    auto r = preview(write(c.name + ".zip", c.data));
    // Which kind a refused file falls back to is left open here; it just must not be a listing.
    if (!c.archive) {
      EXPECT_NE(str(r, "kind"), "archive") << c.name;
      continue;
    }
    ASSERT_EQ(str(r, "kind"), "archive") << c.name;
    EXPECT_EQ(r["entries"].size(), c.entries) << c.name;
    EXPECT_EQ(flag(r, "capped"), c.capped) << c.name;
  }
  auto r = preview(write("last.zip", makeZip(manyEntries(3))));
  EXPECT_EQ(r["entries"][2]["name"].string_value(), "f2");
  EXPECT_EQ(r["entries"][2]["size"].AsInt64().value(), 2);
  // The dir key is left out for a file, not set to false.
  EXPECT_FALSE(r["entries"][2].Find("dir"));

  // 5000000000 is above 4294967295, the most a 32-bit size field can hold, so the size has to come
  // from the zip64 data. The small entry beside it must not be disturbed.
  auto big = preview(write("z64.zip", makeZip({{"huge.bin", 5000000000ULL}, {"small", 7}},
                                               {.comment = "", .recordCount = -1, .zip64 = true, .prefix = ""})));
  ASSERT_EQ(str(big, "kind"), "archive");
  EXPECT_EQ(big["entries"][0]["size"].AsInt64().value(), 5000000000LL);
  EXPECT_EQ(big["entries"][1]["size"].AsInt64().value(), 7);

  // The last two numbers are the "made by" version and the external attributes. A high byte of 3
  // means Unix, with the mode in the upper 16 bits: 0x41ED is 040755, a folder. Host 0 is DOS,
  // where bit 0x10 marks a folder. The last entry has that bit too, but its Unix mode 0x81A4 is
  // 0100644, a regular file, and the mode wins. "a/" is a folder by its trailing slash.
  auto dirs = preview(write("dirs.zip", makeZip({{"a/", 0},
                                                 {"unixdir", 0, 0x0314, 0x41ED0000},
                                                 {"dosdir", 0, 0x0014, 0x10},
                                                 {"unixfile", 0, 0x0314, 0x81A40010}})));
  ASSERT_EQ(str(dirs, "kind"), "archive");
  EXPECT_TRUE(dirs["entries"][0]["dir"].bool_value());
  EXPECT_TRUE(dirs["entries"][1]["dir"].bool_value());
  EXPECT_TRUE(dirs["entries"][2]["dir"].bool_value());
  EXPECT_FALSE(dirs["entries"][3].Find("dir"));

  // The end record with a comment running past the block is not taken.
  std::string bad = makeZip(manyEntries(1));
  // An archive without a comment ends with the two-byte comment length, low byte first. This
  // claims 50 bytes that do not follow.
  bad[bad.size() - 2] = 50;
  EXPECT_EQ(previewZipFindEnd(bad), -1);
}

TEST_F(Preview, TarListing) {
  // Far longer than the 100-byte name field of a tar header, and above the 4096 bytes a shown name
  // may have: 4093 letters and "..." make up the limit.
  std::string longName(5000, 'n');
  std::string tar = makeTar({"dir/", "dir/a.txt", longName}, false);
  auto r = preview(write("t.tar", tar));
  ASSERT_EQ(str(r, "kind"), "archive");
  ASSERT_EQ(r["entries"].size(), 3u);
  EXPECT_TRUE(r["entries"][0]["dir"].bool_value());
  EXPECT_EQ(r["entries"][1]["size"].AsInt64().value(), 3);
  std::string cut = r["entries"][2]["name"].string_value();
  EXPECT_EQ(cut, std::string(4093, 'n') + "...");
  EXPECT_FALSE(flag(r, "capped"));

  auto gz = preview(write("t.tar.gz", makeTar({"x", "y"}, true)));
  ASSERT_EQ(str(gz, "kind"), "archive");
  EXPECT_EQ(gz["entries"].size(), 2u);
  // The ending is matched without regard to case.
  auto tgz = preview(write("t.TGZ", makeTar({"x"}, true)));
  EXPECT_EQ(str(tgz, "kind"), "archive");

  // A plain tar under a .tgz name: the name promises gzip, and data that is not gzip gives no
  // listing.
  auto notgz = preview(write("plain.tgz", tar));
  EXPECT_NE(str(notgz, "kind"), "archive");

  // A cut stream keeps what was read and says so.
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("e" + std::to_string(i));
  std::string full = makeTar(names, false);
  // Seven whole 512-byte blocks and part of an eighth, so the stream stops inside a block.
  auto part = preview(write("part.tar", full.substr(0, 512 * 7 + 100)));
  ASSERT_EQ(str(part, "kind"), "archive");
  EXPECT_TRUE(flag(part, "capped"));
  EXPECT_GE(part["entries"].size(), 1u);

  std::vector<std::string> lots;
  for (int i = 0; i < 2001; ++i) lots.push_back("n" + std::to_string(i));
  auto capped = preview(write("lots.tar", makeTar(lots, false)));
  ASSERT_EQ(str(capped, "kind"), "archive");
  EXPECT_EQ(capped["entries"].size(), 2000u);
  EXPECT_TRUE(flag(capped, "capped"));

  // An entry past the 1 GiB cut is never reached; the big entry's data is skipped, not read.
  auto ustar = [](const std::string& name, uint64_t size) {
    // A header is one 512-byte block of fields at fixed places. Starting from zeros gives the
    // number fields their closing NUL. The name must fit its 100 bytes.
    std::string h(512, '\0');
    std::memcpy(h.data(), name.data(), name.size());
    std::memcpy(h.data() + 100, "0000644", 7);
    std::memcpy(h.data() + 108, "0000000", 7);
    std::memcpy(h.data() + 116, "0000000", 7);
    // Eleven octal digits reach just under 8 GiB; the 2 GiB used below is 20000000000, which fits
    // exactly.
    std::string sz = fmt::format("{:011o}", size);
    std::memcpy(h.data() + 124, sz.data(), 11);
    std::memcpy(h.data() + 136, "00000000000", 11);
    h[156] = '0';
    // The literal is split so that "\0" is not read together with the two zeros as one octal
    // escape.
    std::memcpy(h.data() + 257, "ustar\0" "00", 8);
    // The checksum is summed with its own field filled with spaces, so this must come after the
    // other fields and before the sum. The result is then stored as six octal digits, a NUL and
    // the last of those spaces.
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::string cs = fmt::format("{:06o}", sum);
    std::memcpy(h.data() + 148, cs.data(), 6);
    h[154] = '\0';
    return h;
  };
  const uint64_t big = uint64_t{2} << 30;
  std::string bigPath = write("big.tar", ustar("big", big));
  {
    int fd = ::open(bigPath.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::string tail = ustar("after", 0) + std::string(1024, '\0');
    // Writing past the end leaves a hole, so the file is over 2 GiB long without its data being
    // written. The size is a multiple of 512, so the next header follows at 512 + big with no
    // padding. The 1024 zero bytes in the tail end the archive.
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(512 + big)),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  auto cutAt = preview(bigPath);
  ASSERT_EQ(str(cutAt, "kind"), "archive");
  // The big entry's own header lies before the cut, so it is listed with its full size; capped
  // tells that the listing stopped early.
  ASSERT_EQ(cutAt["entries"].size(), 1u);
  EXPECT_EQ(cutAt["entries"][0]["size"].AsInt64().value(), static_cast<int64_t>(big));
  EXPECT_TRUE(flag(cutAt, "capped"));
  // Below the cut the entry after the big one is listed.
  std::string smallPath = write("skip.tar", ustar("mid", 8 << 20));
  {
    int fd = ::open(smallPath.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::string tail = ustar("after", 0) + std::string(1024, '\0');
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), 512 + (8 << 20)), static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  auto skipped = preview(smallPath);
  ASSERT_EQ(str(skipped, "kind"), "archive");
  ASSERT_EQ(skipped["entries"].size(), 2u);
  // Finding this entry shows that skipping lands exactly on the next header, 8 MiB further on.
  EXPECT_EQ(skipped["entries"][1]["name"].string_value(), "after");
  EXPECT_FALSE(flag(skipped, "capped"));

  EXPECT_EQ(previewCutName(std::string(4096, 'a')), std::string(4096, 'a'));
  // Keeping 4093 bytes for the three dots would split the two-byte letter, so the cut moves back
  // to 4092.
  std::string multi = std::string(4092, 'a') + "é" + std::string(10, 'b');  // é at 4092..4093
  EXPECT_EQ(previewCutName(multi), std::string(4092, 'a') + "...");
}

TEST_F(Preview, JSONView) {
  PreviewWant f;
  f.Format = true;
  auto r = preview(write("a.json", "[1,2]"), f);
  EXPECT_EQ(str(r, "kind"), "text");
  EXPECT_EQ(str(r, "text"), "[\n  1,\n  2\n]");
  EXPECT_TRUE(flag(r, "formatted"));
  EXPECT_FALSE(flag(r, "truncated"));
  // Empty objects and arrays stay on one line, and a comma inside a string starts no new line.
  auto obj = preview(write("o.json", R"({"a":{},"b":[],"c":{"d":"x, y"}})"), f);
  EXPECT_EQ(str(obj, "text"), "{\n  \"a\": {},\n  \"b\": [],\n  \"c\": {\n    \"d\": \"x, y\"\n  }\n}");

  // Valid JSON of just over 2 MiB is left as it is, without the formatted key; so is the broken
  // one after it, whose text is shown unchanged.
  std::string large = "[" + std::string(2 * 1024 * 1024, ' ') + "1]";
  auto lr = preview(write("large.json", large), f);
  EXPECT_FALSE(lr.Find("formatted"));
  auto bad = preview(write("bad.json", "[1,"), f);
  EXPECT_EQ(str(bad, "text"), "[1,");
  EXPECT_FALSE(bad.Find("formatted"));
  auto unformatted = preview(write("u.json", "[1,2]"));
  EXPECT_EQ(str(unformatted, "text"), "[1,2]");

  // The size is the input's bytes plus the added white space. For [1,2] that is 5, then a newline
  // and two spaces before either element (3 + 3), then a newline before the bracket: 12. Empty
  // brackets add nothing, and neither does the comma inside a string.
  struct Case {
    std::string in;
    int64_t want;
  } cases[] = {{"[1,2]", 5 + 3 + 3 + 1}, {"{}", 2}, {"[[]]", 4 + 3 + 1}, {R"(["a,b"])", 7 + 3 + 1}};
  for (const auto& c : cases) EXPECT_EQ(previewJSONIndentSize(c.in), c.want) << c.in;
  // A deep nest is refused as soon as the estimate passes the limit.
  EXPECT_GT(previewJSONIndentSize(std::string(5000, '[')), previewJSONOutMax);
}

TEST_F(Preview, DetailsWithGit) {
  Sandbox sb;
  std::string repo = sb.Repo("r");
  // Leaves one file in each state: untracked.txt never added, tracked2 committed and then changed
  // in the work tree, a.txt changed and added to the index.
  Sh(repo, "echo new > untracked.txt && echo x > tracked2 && git add tracked2 && "
           "git commit -qm t2 && echo y >> tracked2 && echo more >> a.txt && git add a.txt");
  PreviewWant d;
  d.Details = true;
  auto un = PreviewLocalWant({}, repo + "/untracked.txt", d).value();
  EXPECT_EQ(str(un, "git"), "not in git on main");
  EXPECT_FALSE(un.Find("diff"));
  auto staged = PreviewLocalWant({}, repo + "/a.txt", d).value();
  EXPECT_EQ(str(staged, "git"), "changed on main, staged");
  EXPECT_NE(str(staged, "diff").find("+more"), std::string::npos);
  auto unstaged = PreviewLocalWant({}, repo + "/tracked2", d).value();
  EXPECT_EQ(str(unstaged, "git"), "changed on main, not staged");

  // A name that looks like pathspec magic is taken literally.
  Sh(repo, "echo m > ':(glob)*' && git add -- ':(glob)*' && git commit -qm magic");
  auto magic = PreviewLocalWant({}, repo + "/:(glob)*", d).value();
  EXPECT_EQ(str(magic, "git"), "no changes on main");

  // The status starts with two columns, the index and then the work tree. A change in the second
  // wins, so "MM" reads as not staged. With no branch name the "on" part is dropped, and an
  // ignored file does not mention the branch at all.
  struct Case {
    std::string status, branch, want;
  } cases[] = {{"", "main", "no changes on main"}, {"?? x", "", "not in git"}, {"!! x", "m", "ignored"},
               {"M  x", "b", "changed on b, staged"}, {" M x", "b", "changed on b, not staged"},
               {"MM x", "", "changed, not staged"}};
  for (const auto& c : cases) EXPECT_EQ(previewGitWords(c.status, c.branch), c.want);
}

TEST_F(Preview, PDFToolsMissingAndPresent) {
  std::string pdf = write("doc.pdf", "%PDF-1.4 fake");
  // PATH now holds just an empty folder, so the PDF programs are not found even on a machine that
  // has them.
  fakeTools({}, true);
  auto none = preview(pdf);
  EXPECT_EQ(str(none, "kind"), "pdf");
  EXPECT_EQ(str(none, "no_tool"), "pdftoppm");
  // Without the tool the file itself is sent, along with the name of what is missing. The page
  // number is still given, but no page count, as nothing could count them.
  EXPECT_EQ(base::base64::Decode(str(none, "pdf")).value(), "%PDF-1.4 fake");
  EXPECT_EQ(num(none, "page"), 1);
  EXPECT_FALSE(none.Find("pages"));
  PreviewWant words;
  words.Words = true;
  EXPECT_EQ(str(preview(pdf, words), "no_tool"), "pdftotext");
  // Above the size that may be sent, a note takes the place of the file's bytes.
  auto huge = preview(write("huge.pdf", "%PDF-1.4" + std::string(9 * 1024 * 1024, ' ')));
  EXPECT_EQ(str(huge, "no_tool"), "pdftoppm");
  EXPECT_EQ(str(huge, "note"), "This machine has no pdftoppm, and the file is too large to send for a preview.");
  EXPECT_FALSE(huge.Find("pdf"));

  std::string png = write("page.png", *encodePNG(solid(30, 40, {0, 0, 0, 255})));
  std::string seen = dir_.path() + "/seen";
  // The fake pdftoppm records what it reads from descriptor 3 and then its arguments, before it
  // prints the picture. This shows that the file reaches the tool as an open descriptor and not by
  // name. In pdftotext, \377 is a byte that is not valid UTF-8, and it must be gone from the
  // words.
  fakeTools({{"pdfinfo", "echo 'Title: x'\necho 'Pages:   7'\n"},
             {"pdftoppm", "cat /dev/fd/3 > " + seen + "\necho \"$@\" >> " + seen + "\ncat " + png + "\n"},
             {"pdftotext", "printf 'page \\377text'\n"}});
  PreviewWant page2;
  page2.Page = 2;
  page2.MaxPx = 500;
  auto with = preview(pdf, page2);
  EXPECT_EQ(num(with, "pages"), 7);
  EXPECT_EQ(num(with, "page"), 2);
  EXPECT_EQ(str(with, "mime"), "image/png");
  EXPECT_EQ(num(with, "image_width"), 30);
  // Taken from the picture the tool printed, not from the size asked for.
  EXPECT_EQ(num(with, "image_height"), 40);
  // The PDF has no newline at its end, so the first argument follows "fake" directly.
  EXPECT_EQ(base::ReadFile(seen).value(),
            "%PDF-1.4 fake-png -singlefile -f 2 -l 2 -scale-to 500 /dev/fd/3\n");
  auto w = preview(pdf, words);
  EXPECT_EQ(str(w, "words"), "page text");

  // A failed drawing has two outcomes: for page 2 a note, for the first page the file itself and
  // no note.
  fakeTools({{"pdfinfo", "exit 1\n"}, {"pdftoppm", "exit 1\n"}});
  auto failed = preview(pdf, page2);
  EXPECT_EQ(str(failed, "note"), "kelvo could not draw this page.");
  auto first = preview(pdf);
  EXPECT_FALSE(first.Find("note"));
  EXPECT_NE(str(first, "pdf"), "<absent>");
  // The asker knows the page count: the first page that fails to draw is a note, the pages
  // are not counted and the file is not sent instead.
  std::string counted = dir_.path() + "/counted";
  fakeTools({{"pdfinfo", "touch " + counted + "\necho 'Pages: 3'\n"}, {"pdftoppm", "exit 1\n"}});
  PreviewWant known;
  known.PagesKnown = true;
  auto knownFail = preview(pdf, known);
  EXPECT_EQ(str(knownFail, "note"), "kelvo could not draw this page.");
  EXPECT_FALSE(knownFail.Find("pages"));
  EXPECT_FALSE(knownFail.Find("pdf"));
  EXPECT_EQ(num(knownFail, "page"), 1);
  // The fake pdfinfo would have made this file, so its absence proves that the program was not
  // run.
  EXPECT_FALSE(base::ReadFile(counted));

  // Endless tool output is not held: page text is cut where the preview cuts it anyway, and
  // a page picture past the picture bound counts as a failed drawing.
  fakeTools({{"pdftotext", "head -c 1048576 /dev/zero | tr '\\0' a\n"},
             {"pdftoppm", "head -c 68000000 /dev/zero\n"}});
  // The tool prints 1048576 letters and the answer keeps exactly previewWordsMax. The drawing that
  // floods is dropped, and being the first page it falls back to sending the file.
  EXPECT_EQ(str(preview(pdf, words), "words").size(), static_cast<size_t>(previewWordsMax));
  auto flood = preview(pdf);
  EXPECT_FALSE(flood.Find("image"));
  EXPECT_EQ(base::base64::Decode(str(flood, "pdf")).value(), "%PDF-1.4 fake");
}

TEST_F(Preview, FilmTools) {
  std::string film = write("film.mp4", "not really a film");
  // With neither film program to be found, the kind is still video, and the note tells why there
  // is no frame.
  fakeTools({}, true);
  auto none = preview(film);
  EXPECT_EQ(str(none, "kind"), "video");
  EXPECT_EQ(str(none, "note"), "This machine has no ffmpeg, so no frame can be shown.");

  std::string jpg = write("frame.jpg", *encodeJPEG(solid(64, 36, {9, 9, 9, 255}), 80));
  std::string args = dir_.path() + "/args";
  // The audio stream comes first, so the streams must be told apart by codec_type and not by
  // position. The fake ffmpeg logs its arguments and fails whenever "nokey" is among them, which
  // forces a second try.
  fakeTools({{"ffprobe", "cat <<'E'\n{\"streams\":[{\"codec_type\":\"audio\",\"codec_name\":\"aac\"},"
                         "{\"codec_type\":\"video\",\"codec_name\":\"h264\",\"width\":1920,\"height\":1080,"
                         "\"avg_frame_rate\":\"30000/1001\"}],\"format\":{\"duration\":\"100.000\"}}\nE\n"},
             {"ffmpeg", "echo \"$@\" >> " + args + "\ncase \"$*\" in *nokey*) exit 1;; esac\ncat " + jpg + "\n"}});
  auto r = preview(film);
  EXPECT_EQ(str(r, "video_codec"), "h264");
  EXPECT_EQ(str(r, "audio_codec"), "aac");
  EXPECT_EQ(num(r, "width"), 1920);
  // 30000 / 1001 is 29.97002..., so the rate is rounded to two decimals.
  EXPECT_EQ(r["fps"].AsDouble().value(), 29.97);
  EXPECT_EQ(num(r, "duration_ms"), 100000);
  EXPECT_EQ(num(r, "at_ms"), 5000);
  EXPECT_EQ(str(r, "mime"), "image/jpeg");
  EXPECT_EQ(num(r, "image_width"), 64);
  std::string calls = base::ReadFile(args).value();
  // The quick try that skips to key frames comes with -skip_frame; after it fails, the same moment
  // is asked for without it. Both calls must be in the log.
  EXPECT_NE(calls.find("-ss 5.000 -skip_frame nokey -i /dev/fd/3"), std::string::npos) << calls;
  EXPECT_NE(calls.find("-ss 5.000 -i /dev/fd/3"), std::string::npos) << calls;

  PreviewWant seek;
  seek.Seek = true;
  seek.AtMs = 12345;
  // An asker that already has the length does not get it again, and the moment asked for is used
  // as given.
  seek.DurationKnown = true;
  auto s = preview(film, seek);
  EXPECT_EQ(num(s, "at_ms"), 12345);
  EXPECT_FALSE(s.Find("duration_ms"));
  PreviewWant facts;
  // Facts without a picture: the length is there, but no moment, since no frame was taken.
  facts.NoFrame = true;
  auto f = preview(film, facts);
  EXPECT_FALSE(f.Find("at_ms"));
  EXPECT_EQ(num(f, "duration_ms"), 100000);

  // A rate that overflows to infinity is no number for the answer.
  fakeTools({{"ffprobe", "cat <<'E'\n{\"streams\":[{\"codec_type\":\"video\",\"avg_frame_rate\":"
                         "\"1e309/1\"}],\"format\":{\"duration\":\"1\"}}\nE\n"}});
  // 1e309 is above the largest double, about 1.8e308, and JSON has no way to write infinity. The
  // rate is left out so that the answer can still be marshalled.
  auto inf = preview(film, facts);
  EXPECT_FALSE(inf.Find("fps"));
  EXPECT_TRUE(base::json::Marshal(inf));

  fakeTools({{"ffprobe", "exit 1\n"}, {"ffmpeg", "exit 1\n"}});
  EXPECT_EQ(str(preview(film), "note"), "No frame could be read from the film.");
}

TEST_F(Preview, ConfinedView) {
  std::string inside = dir_.path() + "/in";
  // Made before the files, as write does not create folders. The secret file lies beside this
  // folder, outside the root opened below.
  ASSERT_TRUE(base::MkdirAll(inside, 0755));
  write("in/ok.txt", "ok");
  write("secret.txt", "s");
  ASSERT_EQ(::symlink((dir_.path() + "/secret.txt").c_str(), (inside + "/link").c_str()), 0);
  int root = ::open(inside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  fileFS fsys{root, inside, false};
  auto ok = openRegularIn(fsys, inside + "/ok.txt");
  EXPECT_TRUE(ok.file.has_value());
  // Three ways out of the root are tried: a full path elsewhere, a path with "..", and a symbolic
  // link. The first two give no status at all; the link gives an error and no file.
  EXPECT_FALSE(openRegularIn(fsys, dir_.path() + "/secret.txt").status);
  EXPECT_FALSE(openRegularIn(fsys, inside + "/../secret.txt").status);
  auto viaLink = openRegularIn(fsys, inside + "/link");
  EXPECT_FALSE(viaLink.file.has_value());
  ASSERT_TRUE(viaLink.err);
  ::close(root);

  // The file is one byte long, so a limit of 1 is just enough and 0 is passed. The second call
  // uses the same descriptor and must still see that byte, although the first has already read it.
  int fd = ::open((dir_.path() + "/secret.txt").c_str(), O_RDONLY | O_CLOEXEC);
  auto all = readAllOf(fd, 1);
  EXPECT_TRUE(all);
  auto over = readAllOf(fd, 0);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), "the file grew past the limit");
  ::close(fd);
}

}  // namespace
}  // namespace kelvo::session
